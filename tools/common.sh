# Sourced by every script in tools/ and .ci/: finds the repository, installs
# packages, configures, builds and tests a build tree, each step with one
# progress line on the terminal and its full output in a log file.
# shellcheck shell=sh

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

# The log path as the user can type it from the repository.
shown() {
    case "$1" in
        "$repo"/*) echo "${1#"$repo"/}" ;;
        *) echo "$1" ;;
    esac
}

# logged LOG WHAT COMMAND...: runs COMMAND with its output appended to LOG.
# A long step reports its time and the last line of its log now and then; on
# failure the end of the log is shown and the log named.
logged() {
    log="$1" what="$2"
    shift 2
    mkdir -p "$(dirname "$log")"
    "$@" >>"$log" 2>&1 &
    pid=$! ticks=0 status=0
    while kill -0 "$pid" 2>/dev/null; do
        sleep 0.2
        ticks=$((ticks + 1))
        if [ $((ticks % (5 * heartbeat_seconds))) -eq 0 ]; then
            say "  $what: $((ticks / 5))s, $(sed -n 's/^[[:space:]]*//; /./h; $ { x; p; }' "$log" | cut -c 1-90)"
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
    for package in $(cd "$repo/tools" && cat "$@"); do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing="$missing $package"
        fi
    done
    [ -n "$missing" ] || return 0
    as_root=""
    [ "$(id -u)" -eq 0 ] || as_root="sudo"
    say "installing Debian packages:$missing (log: $(shown "$logs/packages.log"))"
    mkdir -p "$repo/build"
    # One installer at a time; apt would refuse a second one outright.
    logged "$logs/packages.log" "installing packages" locked "$repo/build/packages.lock" \
        $as_root env DEBIAN_FRONTEND=noninteractive sh -c \
        "apt-get update -qq && apt-get install -y -q --no-install-recommends $missing"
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
        arm64) echo main-packages.txt host-packages.txt arm64-packages.txt ;;
        fuzz) echo main-packages.txt fuzz-packages.txt ;;
    esac
}

tree_settings() {
    case "$1" in
        # The main job: the library, the binding and detect; no test or benchmark.
        release) echo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DLUMENO_BENCHMARKS=OFF ;;
        host) echo -DCMAKE_BUILD_TYPE=Release ;;
        sanitize) echo -DCMAKE_BUILD_TYPE=Debug -DLUMENO_SANITIZE=ON ;;
        # Google Benchmark has no arm64 build here; the benchmarks are measured on the host.
        arm64) echo -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
            -DLUMENO_BENCHMARKS=OFF ;;
        fuzz) echo -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENO_FUZZ=ON \
            -DBUILD_TESTING=OFF -DLUMENO_BENCHMARKS=OFF ;;
        *) say "unknown build tree '$1'"; return 1 ;;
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
