#!/bin/sh
# The C++ suite cross-built for 64-bit Arm Linux and run under qemu user-mode
# emulation; notes the size of the stripped library.
set -eu
. "$(dirname "$0")/../common.sh"
cross_stage arm64
