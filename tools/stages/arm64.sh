#!/bin/bash
# The C++ suite cross-built for 64-bit Arm Linux and run under qemu user-mode
# emulation; notes the size of the stripped library.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
cross_stage arm64
