#!/bin/sh
# run_fuzzers.sh BUILD_DIR SECONDS: runs every fuzz program of BUILD_DIR/bin
# for SECONDS over its seeds (corpus/<target>/ beside this script), one after
# the other. New corpus entries go to BUILD_DIR/corpus/<target>/, inputs that
# break a program to BUILD_DIR/findings/<target>/, each run's log to
# BUILD_DIR/logs/<target>.log. Prints each target's executions per second and
# fails if any target found something.
set -u
build=$1
seconds=$2
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
failed=""
printf '%-16s %10s %12s  %s\n' target exec/s executions result
for dir in "$seeds"/*/; do
    target=$(basename "$dir")
    mkdir -p "$build/corpus/$target" "$build/findings/$target" "$build/logs"
    log="$build/logs/$target.log"
    # -timeout: an input that takes this long is a hang, and a finding.
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "$dir" >"$log" 2>&1
    status=$?
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    if [ "$status" -eq 0 ]; then
        result="nothing found"
    else
        result="FOUND: $(ls "$build/findings/$target" | tr '\n' ' ')(see $log)"
        failed="$failed $target"
    fi
    printf '%-16s %10s %12s  %s\n' "$target" "${speed:-?}" "${runs:-?}" "$result"
done
if [ -n "$failed" ]; then
    echo "findings in:$failed"
    exit 1
fi
