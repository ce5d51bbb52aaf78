#!/bin/sh
# Builds the library and the JVM benchmark, then times postprocess, the JNI
# floor, the pure-Java pipeline and postprocessBuffer per call in one run, on
# a typical and a worst-case tensor, and prints the ratios. An optional
# argument scales the number of rounds (default 1; 0.2 for a quick look).
# Build output goes to build/host/build.log and is shown only when it fails.
set -eu
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$repo/build/host"

"$repo/tools/install-packages.sh" $(cat "$repo/tools/host-packages.txt")
mkdir -p "$build"
if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
       cmake --build "$build" -j "$(nproc)" \
           --target native-lib-lumeno lumeno-jni-floor lumeno-jvm-benchmark; } >"$build/build.log" 2>&1; then
    cat "$build/build.log" >&2
    exit 1
fi

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
jars="$build/jars"
exec java -Djava.library.path="$build/src:$build/benchmarks/jvm" \
    -cp "$jars/lumeno-jvm-benchmark.jar:$jars/lumeno-tensors.jar:$jars/lumeno-binding.jar" \
    com.tovu.ai.lumeno.bench.JvmBenchmark "$@"
