#!/bin/sh
# The library check on the real library with its real tools, and with a tool
# missing, failing, silent, or showing an instruction the check must refuse:
# a check that cannot run must fail, never pass.
# usage: check_library_test.sh CHECK READELF NM OBJDUMP LIBRARY EXPECTED_EXPORTS
set -eu
check="$1" readelf="$2" nm="$3" objdump="$4" library="$5" expected="$6"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# fake NAME BODY: an executable script in the scratch directory.
fake() {
    printf '#!/bin/sh\n%s\n' "$2" >"$scratch/$1"
    chmod +x "$scratch/$1"
}
fake failing 'echo "partial output"; exit 1'
fake silent 'exit 0'
fake with-fma "\"$objdump\" \"\$@\"; printf '  1000:\tc4 e2 79 a9 c2\tvfmadd213ss %%xmm2,%%xmm0,%%xmm1\n'"
fake with-x87 "\"$objdump\" \"\$@\"; printf '  1000:\td8 c1\tfadd   %%st(1),%%st\n'"
fake as-i386 "\"$readelf\" \"\$@\" | sed 's/Machine: .*/Machine: Intel 80386/'"
fake with-neon "\"$objdump\" \"\$@\"; printf '  1000:\tef00 0d02\tvadd.f32\td0, d0, d2\n'"
fake as-arm "\"$readelf\" \"\$@\" | sed 's/Machine: .*/Machine: ARM/'"

# case WHAT STATUS READELF NM OBJDUMP: the check's exit status with these tools.
case_() {
    what="$1" want="$2"
    shift 2
    status=0
    "$check" "$@" "$library" "$expected" >"$scratch/out" 2>&1 || status=$?
    if [ "$status" -eq "$want" ]; then
        echo "ok   $what"
    else
        echo "FAIL $what: status $status (want $want); the check said:"
        cat "$scratch/out"
        failures=$((failures + 1))
    fi
}

case_ "the real tools pass" 0 "$readelf" "$nm" "$objdump"
case_ "a missing readelf stops the check" 2 "$scratch/no-readelf" "$nm" "$objdump"
case_ "a failing readelf stops the check" 2 "$scratch/failing" "$nm" "$objdump"
case_ "a failing nm stops the check" 2 "$readelf" "$scratch/failing" "$objdump"
case_ "a failing objdump stops the check" 2 "$readelf" "$nm" "$scratch/failing"
case_ "a silent objdump stops the check" 2 "$readelf" "$nm" "$scratch/silent"
case_ "a fused multiply-add fails the check" 1 "$readelf" "$nm" "$scratch/with-fma"
case_ "x87 arithmetic fails the 32-bit x86 check" 1 "$scratch/as-i386" "$nm" "$scratch/with-x87"
case_ "NEON float arithmetic fails the 32-bit Arm check" 1 "$scratch/as-arm" "$nm" "$scratch/with-neon"
[ "$failures" -eq 0 ]
