#!/usr/bin/env bash
# Fuzzes every target of a fuzz build for SECONDS each, one after the other: run_all.sh BUILD SECONDS
set -euo pipefail
build=$1 seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
for binary in "$build"/fuzz/fuzz_*; do
  [ -x "$binary" ] || continue
  name=${binary##*/fuzz_}
  echo "== $name: ${seconds}s"
  "$here/run_target.sh" "$binary" "$name" "$build/fuzz/work" -max_total_time="$seconds"
done
