#!/bin/sh
# Builds the library and the JVM benchmark, then times per call, in one run,
# postprocess, the JNI floor, the pure-Java pipeline, postprocessBuffer, the
# array copied into a buffer and postprocessInto on a typical and a worst-case
# tensor, and the pure-Java pipeline and postprocessInto on other geometries;
# then postprocessInto with an OutputFormat, plain Java and a straightforward
# native loop on rows of float32 and uint8 and columns of float32 and int8;
# prints wall and thread CPU time, Java bytes a call and the ratios. An
# optional argument scales the number of rounds (default 1; 0.2 for a quick look).
set -eu
. "$(dirname "$0")/common.sh"
build_tree host native-lib-lumeno lumeno-jni-floor lumeno-jvm-benchmark
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
build="$repo/build/host"
jars="$build/jars"
exec java -Djava.library.path="$build/src:$build/benchmarks/jvm" \
    -cp "$jars/lumeno-jvm-benchmark.jar:$jars/lumeno-tensors.jar:$jars/lumeno-binding.jar" \
    com.tovu.ai.lumeno.bench.JvmBenchmark "$@"
