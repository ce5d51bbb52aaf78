#!/bin/bash
# The JUnit 5 suites in a real JVM with -Xcheck:jni, on the host build; counts
# test methods from the launcher's XML reports.
set -euo pipefail
. "$(dirname "$0")/../common.sh"
build_tree host
find "$repo/build/host" -path '*/junit-reports/*' -name '*.xml' -delete
status=0
test_tree host "$repo/build/host/junit.results" -L junit || status=$?
find "$repo/build/host" -path '*/junit-reports/*' -name '*.xml' -exec cat {} + | awk '
    function attribute(name,    found) {
        if (!match($0, " " name "=\"[^\"]*\"")) return ""
        found = substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
        return found
    }
    /<testsuite / { tests += attribute("tests"); failed += attribute("failures") + attribute("errors") }
    /<testcase / { test = attribute("classname") "." attribute("name") }
    /<failure|<error/ { print "failing " test }
    END { printf "passed %d\nfailed %d\n", tests - failed, failed }' >"$STAGE_RESULTS"
# A class that failed without a failed method (a JNI warning, a launcher error)
# counts once, by its name.
sed -n 's/^failing //p' "$repo/build/host/junit.results" | while read -r class; do
    if ! grep -q "^failing .*\.$class\." "$STAGE_RESULTS"; then
        echo "failing $class (see the log)"
    fi
done >"$STAGE_RESULTS.extra"
extra="$(grep -c . "$STAGE_RESULTS.extra" || true)"
if [ "$extra" -gt 0 ]; then
    failed="$(sed -n 's/^failed //p' "$STAGE_RESULTS")"
    sed -i "s/^failed .*/failed $((failed + extra))/" "$STAGE_RESULTS"
    cat "$STAGE_RESULTS.extra" >>"$STAGE_RESULTS"
fi
rm -f "$STAGE_RESULTS.extra"
exit "$status"
