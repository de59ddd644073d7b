#!/usr/bin/env bash
# Runs one fuzz target over its seed corpus (fuzz/corpus/NAME, with fuzz/dict/NAME.dict when there is
# one), keeping what it finds under WORK/NAME: run_target.sh BINARY NAME WORK [libFuzzer options...]
set -euo pipefail
binary=$1 name=$2 work=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work/$name/found" "$work/$name/artifacts"
options=(-artifact_prefix="$work/$name/artifacts/" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10)
[ -f "$here/dict/$name.dict" ] && options+=(-dict="$here/dict/$name.dict")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$binary" "${options[@]}" "$@" "$work/$name/found" "$here/corpus/$name"
