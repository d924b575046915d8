#!/bin/sh
# CI's quick pass of the benchmark (1,000 books, a few seconds), so that it cannot rot. It
# asserts no time: it fails when the benchmark cannot run, when what it prints is wider than
# 100 columns, or when it gives a verdict at a size where no target applies.
# Usage: quick-check.sh SHELVEX_BENCH JSON
set -eu
out=$("$1" --quick --json "$2")
printf '%s\n' "$out"
wide=$(printf '%s\n' "$out" | awk 'length > 100')
if [ -n "$wide" ]; then
    echo "FAIL: lines wider than 100 columns:" >&2
    printf '%s\n' "$wide" >&2
    exit 1
fi
if printf '%s\n' "$out" | grep -wE 'PASS|MISS|pass|miss' >&2; then
    echo "FAIL: a verdict at 1,000 books, where no target applies" >&2
    exit 1
fi
