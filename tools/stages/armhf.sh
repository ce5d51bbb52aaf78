#!/bin/bash
# The C++ suite cross-built for 32-bit Arm Linux (VFP float arithmetic)
# and run under qemu user-mode emulation; notes the size of the stripped
# library.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
cross_stage armhf
