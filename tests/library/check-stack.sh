#!/bin/sh
# Checks that no function of the library takes more than LIMIT bytes of stack,
# by the compiler's -fstack-usage reports (.su files) under the given object
# directories. A function of unbounded (dynamic) size fails too, and so does
# finding no report at all: then nothing was checked.
# usage: check-stack.sh LIMIT OBJECT_DIRECTORY...
set -eu
limit="$1"
shift
reports="$(find "$@" -name '*.su' -type f)"
if [ -z "$reports" ]; then
    echo "no stack usage reports (.su) under $*: was the library built with -fstack-usage?"
    exit 1
fi
# Each line: location and function, a tab, bytes, a tab, static / dynamic / dynamic,bounded.
# shellcheck disable=SC2086 # one file name a word
report="$(awk -F '\t' -v limit="$limit" '
    { functions++ }
    $2 > limit || $3 == "dynamic" { print "  " $2 " bytes (" $3 "): " $1; over++ }
    $2 > largest { largest = $2; name = $1 }
    END {
        if (functions == 0) { print "the stack usage reports list no function"; exit 1 }
        if (over > 0) { print over " function(s) over " limit " bytes of stack"; exit 1 }
        print "stack ok: " functions " functions, the largest " largest " bytes (" name ")"
    }' $reports)" || { echo "$report"; exit 1; }
echo "$report"
