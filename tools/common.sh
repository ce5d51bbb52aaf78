# Sourced by every script in tools/ and .ci/: finds the repository, installs
# packages, configures, builds and tests a build tree, each step with one
# progress line on the terminal and its full output in a log file. Those
# scripts run in bash with `set -euo pipefail`, so that a failing command
# stops them wherever it stands in a pipe.
# shellcheck shell=bash

# The repository is the nearest directory above the script that holds tools/common.sh.
repo="$(cd "$(dirname "$0")" && while [ ! -f tools/common.sh ]; do
    [ "$PWD" != / ] || { echo "no repository above $0" >&2; exit 1; }
    cd ..
done && pwd)"
logs="${LUMENO_LOGS:-$repo/build/logs}"
jobs="$(nproc)"
heartbeat_seconds="${LUMENO_HEARTBEAT:-15}"

# say MESSAGE: a progress line on standard error, so standard output stays the job's.
say() {
    echo "$*" >&2
}

# tell MESSAGE: a progress line on the terminal, also from inside a test
# stage, whose own output goes to its log (run-stages.sh names the
# terminal's file descriptor in LUMENO_TERMINAL_FD); in the log too.
tell() {
    say "$*"
    if [ -n "${LUMENO_TERMINAL_FD:-}" ]; then
        echo "  $*" >&"$LUMENO_TERMINAL_FD"
    fi
}

# last_line LOG: the log's last line that is not blank, without its indent,
# shortened at a word boundary to fit beside a progress line.
last_line() {
    sed -n 's/^[[:space:]]*//; /./h; $ { x; p; }' "$1" | awk -v width=90 '
        length($0) <= width { print; next }
        {
            line = substr($0, 1, width - 2)
            if (!sub(/[[:space:]]+[^[:space:]]*$/, "", line)) line = substr($0, 1, width - 3)
            print line "..."
        }'
}

# The log path as the user can type it from the repository.
shown() {
    case "$1" in
        "$repo"/*) echo "${1#"$repo"/}" ;;
        *) echo "$1" ;;
    esac
}

# logged LOG WHAT COMMAND...: runs COMMAND with its output appended to LOG.
# A long step reports its time and the last line of its log now and then; on
# failure the end of the log is shown and the log named. Inside a test stage
# (LUMENO_TERMINAL_FD set) these reports go to the stage's log, whose last
# line the stage driver shows beside the stage's own time: they leave their
# time out, which the driver would show up to a report late, or twice.
logged() {
    log="$1" what="$2"
    shift 2
    mkdir -p "$(dirname "$log")"
    "$@" >>"$log" 2>&1 &
    pid=$! status=0
    log_started="$(date +%s)"
    log_reported="$log_started"
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.2
        log_now="$(date +%s)"
        if [ $((log_now - log_reported)) -ge "$heartbeat_seconds" ]; then
            log_reported="$log_now"
            if [ -n "${LUMENO_TERMINAL_FD:-}" ]; then
                say "  $what: $(last_line "$log")"
            else
                say "  $what: $((log_now - log_started))s, $(last_line "$log")"
            fi
        fi
    done
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        tail -n 25 "$log" >&2
        say "$what failed (status $status); full log: $(shown "$log")"
    fi
    return "$status"
}

# install_packages LIST...: installs the Debian packages named in the given
# files of tools/ that are not installed yet; touches nothing when all are.
install_packages() {
    missing=""
    packages="$(cd "$repo/tools" && sort -u "$@")"
    for package in $packages; do
        # dpkg-query fails for a package it has never seen: that one is missing too.
        installed="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
        if [ "$installed" != "install ok installed" ]; then
            missing="$missing $package"
        fi
    done
    [ -n "$missing" ] || return 0
    as_root=""
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { needs_packages "$missing"; return 1; }
        as_root="sudo"
    fi
    tell "installing Debian packages:$missing (log: $(shown "$logs/packages.log"))"
    mkdir -p "$repo/build"
    # One installer at a time; apt would refuse a second one outright.
    logged "$logs/packages.log" "installing packages" locked "$repo/build/packages.lock" \
        $as_root env DEBIAN_FRONTEND=noninteractive sh -c \
        "apt-get update -qq && apt-get install -y -q --no-install-recommends $missing" || {
        [ -z "$as_root" ] || needs_packages "$missing"
        return 1
    }
}

# needs_packages PACKAGES: says which packages are missing, to the terminal
# and, inside a test stage, as the stage's failure, so that the stage does not
# blame its tests.
needs_packages() {
    message="needs Debian packages$1; run as root or with sudo"
    tell "$message"
    if [ -n "${STAGE_RESULTS:-}" ]; then
        echo "failing $message" >>"$STAGE_RESULTS"
    fi
}

# locked LOCKFILE COMMAND...: runs COMMAND holding an exclusive lock on LOCKFILE.
locked() {
    lockfile="$1"
    shift
    flock "$lockfile" "$@"
}

# The packages and CMake settings of each build tree, defined once.
tree_packages() {
    case "$1" in
        release) echo main-packages.txt ;;
        host | sanitize) echo main-packages.txt host-packages.txt ;;
        arm64 | armhf | i386) echo main-packages.txt host-packages.txt "$1-packages.txt" ;;
        fuzz) echo main-packages.txt fuzz-packages.txt ;;
        clang) echo main-packages.txt host-packages.txt fuzz-packages.txt ;;
    esac
}

tree_settings() {
    case "$1" in
        # The main job: the library, the binding and detect; no test or benchmark.
        release) echo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DLUMENO_BENCHMARKS=OFF ;;
        host) echo -DCMAKE_BUILD_TYPE=Release ;;
        sanitize) echo -DCMAKE_BUILD_TYPE=Debug -DLUMENO_SANITIZE=ON ;;
        # Google Benchmark has no cross build here; the benchmarks are measured on the host.
        arm64 | armhf | i386) echo -DCMAKE_TOOLCHAIN_FILE="cmake/$(cross_triple "$1").cmake" \
            -DCMAKE_BUILD_TYPE=Release -DLUMENO_BENCHMARKS=OFF ;;
        fuzz) echo -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENO_FUZZ=ON \
            -DBUILD_TESTING=OFF -DLUMENO_BENCHMARKS=OFF ;;
        # The benchmarks again, built with the compiler Android builds use.
        clang) echo -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF ;;
        *) say "unknown build tree '$1'"; return 1 ;;
    esac
}

# The Debian triple of a cross build tree, which names its toolchain file in cmake/.
cross_triple() {
    case "$1" in
        arm64) echo aarch64-linux-gnu ;;
        armhf) echo arm-linux-gnueabihf ;;
        i386) echo i686-linux-gnu ;;
    esac
}

# build_tree TREE [TARGET...]: installs the tree's packages, then configures
# and builds build/TREE (every target when none is given). Concurrent builds
# of one tree wait for each other instead of writing the same files.
build_tree() {
    tree="$1"
    shift
    # shellcheck disable=SC2046 # one file name a word
    install_packages $(tree_packages "$tree")
    dir="$repo/build/$tree"
    mkdir -p "$dir"
    targets=""
    for target in "$@"; do
        targets="$targets --target $target"
    done
    # Announced the first time; a rebuild is short, and a long one shows its progress anyway.
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        say "building build/$tree${1:+ ($*)} (log: $(shown "$logs/build-$tree.log"))"
    fi
    # The log starts afresh once the lock is held, so a waiting run does not clear it.
    # shellcheck disable=SC2016
    logged "$logs/build-$tree.log" "building build/$tree" locked "$dir.lock" sh -c \
        ': >"$6" && cd "$1" && shift && cmake -S . -B "build/$1" $2 && cmake --build "build/$1" -j "$3" $4' \
        sh "$repo" "$tree" "$(tree_settings "$tree")" "$jobs" "$targets" "$logs/build-$tree.log"
}

# cross_stage TREE: a cross stage's work: builds the tree, runs its suite
# under qemu and notes the size of the library, stripped and not.
cross_stage() {
    tree="$1"
    build_tree "$tree"
    status=0
    test_tree "$tree" "$STAGE_RESULTS" || status=$?
    library="$repo/build/$tree/src/libnative-lib-lumeno.so"
    stripped="$repo/build/$tree/libnative-lib-lumeno.stripped.so"
    "$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$repo/build/$tree/CMakeCache.txt")" -o "$stripped" "$library"
    echo "note library $(stat -c %s "$library") bytes, $(stat -c %s "$stripped") stripped" >>"$STAGE_RESULTS"
    return "$status"
}

# test_tree TREE RESULTS [CTEST OPTION...]: runs the tree's CTest tests and
# writes what the stage driver reads into RESULTS: "passed N", "failed N" and
# one "failing NAME" line per failed test.
test_tree() {
    tree="$1" results="$2"
    shift 2
    output="$repo/build/$tree/ctest.out"
    status=0
    say "testing build/$tree"
    : >"$output"
    logged "$output" "testing build/$tree" locked "$repo/build/$tree.lock" \
        ctest --test-dir "$repo/build/$tree" --output-on-failure -j "$jobs" "$@" || status=$?
    cat "$output"
    ctest_results "$output" >"$results"
    return "$status"
}

# ctest_results OUTPUT: the counts of CTest's summary and the names it lists as failed.
ctest_results() {
    awk '
        / tests passed, [0-9]+ tests? failed out of [0-9]+$/ { failed = $4; total = $NF }
        /^The following tests FAILED:/ { listing = 1; next }
        listing && /^[[:space:]]+[0-9]+ - / {
            sub(/^[[:space:]]+[0-9]+ - /, "")
            sub(/ \([^)]*\).*$/, "")
            print "failing " $0
            next
        }
        { listing = 0 }
        END { printf "passed %d\nfailed %d\n", total - failed, failed }' "$1"
}

# compiler_of TREE: the name and version of the C++ compiler a built tree uses.
compiler_of() {
    compiler="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$repo/build/$1/CMakeCache.txt")"
    "$compiler" --version |
        sed -n '1 { s/^Debian clang version \([0-9.]*\).*/clang \1/; s/^[cg]++ ([^)]*) \([0-9.]*\)$/GCC \1/; p; }'
}

# measured_by SCRIPT: the line that heads a benchmark's figures in the docs.
measured_by() {
    cpu="$(lscpu | sed -n 's/^Model name: *//p')"
    load="$(cut -d ' ' -f 1 /proc/loadavg)"
    echo "Measured on $(date -u +%Y-%m-%d) by \`$1\`: $cpu, $(nproc) cores, load average $load at the start."
}

# write_docs_section PAGE NAME CONTENT: replaces the lines between
# "<!-- NAME: begin -->" and "<!-- NAME: end -->" in the docs page PAGE with
# the lines of the file CONTENT.
write_docs_section() {
    page="$repo/docs/$1" begin="<!-- $2: begin -->" end="<!-- $2: end -->"
    if ! grep -qxF "$begin" "$page" || ! grep -qxF "$end" "$page"; then
        say "$(shown "$page") has no lines $begin and $end"
        return 1
    fi
    awk -v begin="$begin" -v end="$end" -v content="$3" '
        $0 == end { skipping = 0 }
        !skipping { print }
        $0 == begin { while ((getline line < content) > 0) print line; skipping = 1 }' "$page" >"$page.new"
    mv "$page.new" "$page"
    say "figures written to $(shown "$page")"
}
