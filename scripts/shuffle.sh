#!/usr/bin/env bash
# Runs every test program of a build whole, its cases in a shuffled order, once for each seed
# given (1, 2 and 3 by default), in the environment ctest gives it, so that a case that leans
# on what another left behind, or a process-wide hook a case does not put back, fails where it
# is written. The gate shuffles each program once with a fresh seed; this runs fixed ones, and
# prints each failing program with the command that runs its order again.
#
#   scripts/shuffle.sh [SEEDS...]          (the ci build, build/ci, made beforehand)
#   BUILD=build/tsan scripts/shuffle.sh 1  (the ThreadSanitizer build: its "threads" programs)
#   JOBS=N   programs run at once (all processors by default). Each run's output and its
#   cases' times (gtest JSON) go to $BUILD/shuffle/PROGRAM.SEED.{log,json}.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build/ci}
jobs=${JOBS:-$(nproc)}
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)
for seed in "${seeds[@]}"; do
  [[ $seed =~ ^[0-9]+$ ]] || { echo "usage: scripts/shuffle.sh [SEEDS...]" >&2; exit 2; }
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "no build in $build" >&2; exit 2; }

logs=$build/shuffle
rm -rf "$logs"
mkdir -p "$logs"
# One line per program that is built: its environment (NAME=VALUE, space separated), a tab,
# its command as ctest runs it (tab separated), read from ctest's own description of the
# tests labelled "program".
ctest --test-dir "$build" -N -L '^program$' --show-only=json-v1 > "$logs/tests.json"
python3 - "$logs/tests.json" > "$logs/programs" <<'PY'
import json, os, sys
for test in json.load(open(sys.argv[1]))["tests"]:
    command = test.get("command") or []
    if not command or not os.path.exists(command[0]):
        continue
    env = []
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            env = prop["value"]
    print(" ".join(env) + "\t" + "\t".join(command))
PY
[ -s "$logs/programs" ] || { echo "no test program built in $build" >&2; exit 2; }

# Runs one program with one seed; prints "ok" or "FAILED" with the command to run it again.
run_one() {
  local seed=$1 line=$2 env command name status
  env=${line%%$'\t'*}
  IFS=$'\t' read -r -a command <<< "${line#*$'\t'}"
  name=$(basename "${command[0]}")
  local log="$logs/$name.$seed.log"
  status=0
  # shellcheck disable=SC2086 # the environment is a list of words
  env $env "${command[@]}" --gtest_shuffle --gtest_random_seed="$seed" \
    --gtest_output="json:$logs/$name.$seed.json" > "$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    printf 'ok      seed %-5s %s\n' "$seed" "$name"
  else
    printf 'FAILED  seed %-5s %s (exit %d, log %s)\n        %s %s --gtest_shuffle --gtest_random_seed=%s\n' \
      "$seed" "$name" "$status" "$log" "$env" "${command[0]}" "$seed"
  fi
}
export -f run_one
export logs

for seed in "${seeds[@]}"; do
  while IFS= read -r line; do printf '%s\0%s\0' "$seed" "$line"; done < "$logs/programs"
done | xargs -0 -n 2 -P "$jobs" bash -c 'run_one "$1" "$2"' _ | tee "$logs/summary"

failed=$(grep -c '^FAILED' "$logs/summary" || true)
echo "$(grep -c '^ok' "$logs/summary" || true) runs passed, $failed failed" \
     "(seeds ${seeds[*]}, $(wc -l < "$logs/programs") programs)"
[ "$failed" -eq 0 ]
