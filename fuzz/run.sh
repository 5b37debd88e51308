#!/bin/sh
# One libFuzzer target on its corpus, summed up in one line: inputs run, inputs per second,
# coverage and the corpus entries it added. The target's own output goes to <log>; the exit
# status is the target's, non-zero on a crash, a leak, a hang, running out of memory or a
# broken property (the input is then in the artifact prefix's directory).
# usage: fuzz/run.sh <target binary> <corpus dir> <log> [libFuzzer options...]
set -u
bin=$1 corpus=$2 log=$3
shift 3
name=$(basename "$bin")
mkdir -p "$corpus"
before=$(find "$corpus" -type f | wc -l)
start=$(date +%s)
"$bin" -print_final_stats=1 "$@" "$corpus" >"$log" 2>&1
status=$?
seconds=$(($(date +%s) - start))
after=$(find "$corpus" -type f | wc -l)
stat() { sed -n "s/^stat::$1: *//p" "$log" | tail -n 1; }
runs=$(stat number_of_executed_units)
rate=$(stat average_exec_per_sec)
# The last status line libFuzzer printed carries the coverage: edges (cov) and features (ft).
cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 | awk '{print $2 " edges, " $4 " features"}')
printf '%-13s %10s inputs  %7s/s  %6s s  coverage %s  corpus %s -> %s (+%s)' \
    "$name" "${runs:-?}" "${rate:-?}" "$seconds" "${cov:-?}" "$before" "$after" "$((after - before))"
if [ "$status" -ne 0 ]; then
    echo "  FAILED (exit $status):"
    grep -E 'ERROR: |property broken|parameter [0-9]+ holds|Test unit written' "$log" | head -n 5 | sed 's/^/    /'
else
    echo
fi
exit "$status"
