#!/bin/sh
# Checks the built library's ELF shape: every LOAD segment aligned to 16 KB,
# no text relocations, the dynamic exports exactly the public API, and no
# fused multiply-add instruction (each product is rounded on its own).
# usage: check-library.sh READELF NM OBJDUMP LIBRARY EXPECTED_EXPORTS
set -eu
readelf="$1" nm="$2" objdump="$3" library="$4" expected="$5"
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

fused="$("$objdump" -d "$library" | grep -E '\s(v?fn?m(add|sub)|fml[as])[0-9a-z]*\s' || true)"
if [ -n "$fused" ]; then
    echo "fused multiply-add instructions:"; echo "$fused"; status=1
fi

[ "$status" -eq 0 ] && echo "library shape ok: 16 KB LOAD alignment, no TEXTREL, exports as expected, no FMA"
exit "$status"
