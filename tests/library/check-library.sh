#!/bin/sh
# Checks the built library's ELF shape: every LOAD segment aligned to 16 KB,
# no text relocations, and the dynamic exports exactly the public API.
# usage: check-library.sh READELF NM LIBRARY EXPECTED_EXPORTS
set -eu
readelf="$1" nm="$2" library="$3" expected="$4"
status=0

misaligned="$("$readelf" -lW "$library" | awk '$1 == "LOAD" && $NF != "0x4000"')"
if [ -n "$misaligned" ]; then
    echo "LOAD segments not aligned to 0x4000:"; echo "$misaligned"; status=1
fi

if "$readelf" -dW "$library" | grep -qE 'TEXTREL|FLAGS.*TEXTREL'; then
    echo "library has text relocations"; status=1
fi

actual="$("$nm" -D --defined-only -C "$library" | cut -d' ' -f3- | LC_ALL=C sort)"
if ! echo "$actual" | diff -u "$expected" - ; then
    echo "exported symbols differ from $expected (- expected, + actual)"; status=1
fi

[ "$status" -eq 0 ] && echo "library shape ok: 16 KB LOAD alignment, no TEXTREL, exports as expected"
exit "$status"
