#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz", clang's libFuzzer under ASan and
# UBSan) and runs them one after another, each for SECONDS (default 60),
# starting from its starting inputs in fuzz/corpus/<target>/ and its dictionary in
# fuzz/dict/. New inputs are kept in build/fuzz/corpus/<target>/, findings in
# build/fuzz/findings/<target>/. Prints executions, executions per second and
# findings per target; exits non-zero when any target found something.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vorlo_install_missing "${VORLO_BUILD_PACKAGES[@]}" clang libclang-rt-dev

seconds="${1:-60}"
shift || true
if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in fuzz/fuzz_*.cpp; do
        targets+=("$(basename "$source" .cpp)")
    done
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers

# A smaller quarantine than ASan's 256 MB: the code-page converter allocates
# and frees large buffers on every call, and recycling them through a large
# quarantine makes each conversion ten times slower. Memory freed within one
# input is still caught.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

out=build/fuzz
summary=()
total_findings=0
for name in "${targets[@]}"; do
    work="$out/corpus/$name"
    findings="$out/findings/$name"
    log="$out/$name.log"
    mkdir -p "$work" "$findings"
    args=(-max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2560
        -artifact_prefix="$findings/")
    if [ -f "fuzz/dict/$name.dict" ]; then
        args+=(-dict="fuzz/dict/$name.dict")
    fi
    before=$(find "$findings" -type f | wc -l)
    echo "== $name: ${seconds} s"
    start=$(date +%s.%N)
    set +e
    "$out/bin/$name" "${args[@]}" "$work" "fuzz/corpus/$name" >"$log" 2>&1
    status=$?
    set -e
    end=$(date +%s.%N)
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
    if [ -z "$runs" ]; then
        runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
    fi
    runs=${runs:-0}
    found=$(($(find "$findings" -type f | wc -l) - before))
    if [ "$status" -ne 0 ] && [ "$found" -eq 0 ]; then
        found=1
    fi
    if [ "$found" -gt 0 ]; then
        echo "   finding: see $log"
        grep -E 'ERROR:|property failed|^   |Test unit written|SUMMARY' "$log" | head -12 | sed 's/^/   /'
    fi
    rate=$(awk -v r="$runs" -v s="$start" -v e="$end" 'BEGIN { printf "%d", r / (e - s) }')
    summary+=("$(printf '%-22s %12s %9s %9s' "$name" "$runs" "$rate" "$found")")
    total_findings=$((total_findings + found))
done

echo
printf '%-22s %12s %9s %9s\n' target executions exec/s findings
printf '%s\n' "${summary[@]}"
echo "fuzz: ${#targets[@]} targets, $total_findings findings"
[ "$total_findings" -eq 0 ]
