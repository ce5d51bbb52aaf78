#!/bin/bash
# Builds the library and the JVM benchmark with GCC (build/host) and with
# clang (build/clang, the compiler Android builds use) and times per call,
# in one run for each: postprocess, the JNI floor, the pure-Java pipeline,
# postprocessBuffer, the array copied into a buffer and postprocessInto on a
# typical and a worst-case tensor, the pure-Java pipeline and postprocessInto
# on other geometries, then each output format against plain Java, a
# straightforward native loop and the read floor on a dense and a sparse
# scene, then the masks of segmentation outputs against
# the same two and the keypoints of pose outputs against no details. Prints
# wall and thread CPU time, Java bytes a call and the ratios as Markdown. An
# optional argument scales the number of rounds (0.2 for a quick look); only
# a full run (no argument) writes its
# tables into docs/performance.md, and only when every check of the
# benchmark's agreed: a failing one stops the script before the page is
# touched.
# usage: tools/bench-jvm.sh [ROUNDS_FACTOR]
set -euo pipefail
. "$(dirname "$0")/common.sh"
tables="$(mktemp)" output="$(mktemp)"
trap 'rm -f "$tables" "$output"' EXIT
measured_by tools/bench-jvm.sh >"$tables"
settings="$(java -XshowSettings:properties -version 2>&1)"
vm="$(sed -n 's/^ *java.vm.name = //p' <<<"$settings")"
vm_version="$(sed -n 's/^ *java.vm.version = //p' <<<"$settings")"
echo "$vm $vm_version." >>"$tables"
for tree in host clang; do
    build_tree "$tree" native-lib-lumeno lumeno-jni-floor lumeno-jvm-benchmark
    say "running the JVM benchmark against build/$tree"
    build="$repo/build/$tree"
    jars="$build/jars"
    if ! java -Djava.library.path="$build/src:$build/benchmarks/jvm" \
        -cp "$jars/lumeno-jvm-benchmark.jar:$jars/lumeno-tensors.jar:$jars/lumeno-binding.jar" \
        com.tovu.ai.lumeno.bench.JvmBenchmark "$@" | tee "$output"; then
        say "the JVM benchmark against build/$tree failed; docs/performance.md is left as it was"
        exit 1
    fi
    compiler="$(compiler_of "$tree")"
    printf '\n### The library built by %s\n\n' "$compiler" >>"$tables"
    sed -n '/^#### /,$p' "$output" >>"$tables"
done
[ "$#" -gt 0 ] || write_docs_section performance.md tools/bench-jvm.sh "$tables"
