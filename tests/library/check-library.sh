#!/bin/sh
# Checks the built library's ELF shape: every LOAD segment aligned to 16 KB,
# no text relocations, the dynamic exports exactly the public API, and float
# arithmetic that rounds each operation to single precision: no fused
# multiply-add, and by architecture no NEON float arithmetic (32-bit Arm) and
# no x87 arithmetic (32-bit x86). A tool that is missing, fails or prints
# nothing stops the check: then nothing would have been checked.
# usage: check-library.sh READELF NM OBJDUMP LIBRARY EXPECTED_EXPORTS
set -eu
[ "$#" -eq 5 ] || { echo "usage: check-library.sh READELF NM OBJDUMP LIBRARY EXPECTED_EXPORTS (got $# arguments)"; exit 2; }
readelf="$1" nm="$2" objdump="$3" library="$4" expected="$5"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0

# output FILE COMMAND...: COMMAND's standard output into FILE.
output() {
    file="$1"
    shift
    if ! "$@" >"$file" 2>"$scratch/errors"; then
        echo "cannot check the library: $* failed:"; cat "$scratch/errors"; exit 2
    fi
    if [ ! -s "$file" ]; then
        echo "cannot check the library: $* printed nothing"; exit 2
    fi
}

output "$scratch/header" "$readelf" -hW "$library"
output "$scratch/segments" "$readelf" -lW "$library"
output "$scratch/dynamic" "$readelf" -dW "$library"
output "$scratch/exports" "$nm" -D --defined-only -C "$library"
output "$scratch/code" "$objdump" -d "$library"

if ! grep -q '^ *LOAD ' "$scratch/segments"; then
    echo "no LOAD segment in the program headers"; exit 2
fi
misaligned="$(awk '$1 == "LOAD" && $NF != "0x4000"' "$scratch/segments")"
if [ -n "$misaligned" ]; then
    echo "LOAD segments not aligned to 0x4000:"; echo "$misaligned"; status=1
fi

if grep -qE 'TEXTREL|FLAGS.*TEXTREL' "$scratch/dynamic"; then
    echo "library has text relocations"; status=1
fi

actual="$(cut -d' ' -f3- "$scratch/exports" | LC_ALL=C sort)"
if ! echo "$actual" | diff -u "$expected" - ; then
    echo "exported symbols differ from $expected (- expected, + actual)"; status=1
fi

if ! grep -q '<Java_com_tovu_ai_lumeno_od_TfliteRunner_postprocess>:' "$scratch/code"; then
    echo "the disassembly holds no postprocess entry point"; exit 2
fi
# Instructions that round differently from single-precision operations one by
# one, as extended regular expressions over objdump's mnemonics.
machine="$(sed -n 's/^ *Machine: *//p' "$scratch/header")"
case "$machine" in
    AArch64 | *X86-64) wrong='\s(v?fn?m(add|sub)|fml[as])[0-9a-z]*\s' what="fused multiply-add" ;;
    ARM) wrong='\svfn?m[as]\.|\sv[a-z0-9]+\.f32\s+[dq][0-9]' what="fused multiply-add or NEON float" ;;
    "Intel 80386") wrong='\s(v?fn?m(add|sub)[0-9a-z]*|fi?(add|sub|subr|mul|div|divr)[lsp]?|fsqrt)\s'
        what="fused multiply-add or x87 arithmetic" ;;
    *) echo "no float instruction check for the machine '$machine'"; exit 2 ;;
esac
wrong_instructions="$(grep -E "$wrong" "$scratch/code" || true)"
if [ -n "$wrong_instructions" ]; then
    echo "$what instructions:"; echo "$wrong_instructions"; status=1
fi

[ "$status" -eq 0 ] && echo "library shape ok: 16 KB LOAD alignment, no TEXTREL, exports as expected, no $what"
exit "$status"
