#!/bin/sh
# Builds the library and lists the functions it exports.
set -eu
cd "$(dirname "$0")/.."

tools/install-packages.sh $(cat tools/host-packages.txt)
cmake -S . -B build/host -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/host -j "$(nproc)" --target native-lib-lumeno >/dev/null
nm -D --defined-only -C build/host/src/libnative-lib-lumeno.so | cut -d' ' -f3-
