#!/bin/sh
# Builds the library and the JVM benchmark, then times postprocess, the JNI
# floor, the pure-Java pipeline and postprocessBuffer per call in one run, on
# a typical and a worst-case tensor, and prints the ratios. An optional
# argument scales the number of rounds (default 1; 0.2 for a quick look).
set -eu
. "$(dirname "$0")/common.sh"
build_tree host native-lib-lumeno lumeno-jni-floor lumeno-jvm-benchmark
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
build="$repo/build/host"
jars="$build/jars"
exec java -Djava.library.path="$build/src:$build/benchmarks/jvm" \
    -cp "$jars/lumeno-jvm-benchmark.jar:$jars/lumeno-tensors.jar:$jars/lumeno-binding.jar" \
    com.tovu.ai.lumeno.bench.JvmBenchmark "$@"
