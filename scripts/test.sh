#!/usr/bin/env bash
# The gate. Checks that every source is formatted as .clang-format says (clang-format -i mends
# one); builds the project once with the ci preset (g++ -O1 -g1 with AddressSanitizer,
# UndefinedBehaviorSanitizer and the standard library's assertions, every warning an error;
# the test code unoptimised, reading one precompiled header), runs clang-tidy with
# .clang-tidy over the sources recent commits changed (below) and runs every test once in
# that build (each test program whole, its cases shuffled), each benchmark among them
# briefly; runs the soak for two minutes on release programs, where its memory rule applies;
# then builds every test program labelled "threads" (code that starts or serves threads) with
# the tsan preset (clang ThreadSanitizer, which also checks the lock annotations, every
# warning an error) and runs those programs there. At its end it prints the wall time of
# each phase.
set -euo pipefail
cd "$(dirname "$0")/.."

phases=()
phase_start=$SECONDS
# Ends the phase that ran since the last call, under the given name.
phase() {
  phases+=("$(printf '%-22s %5d s' "$1" $((SECONDS - phase_start)))")
  phase_start=$SECONDS
}
report() {
  echo "Phase times:"
  local p
  for p in "${phases[@]}"; do echo "  $p"; done
}
trap report EXIT

scripts/deps.sh --clang
phase dependencies
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 -n 64 -P "$(nproc)" clang-format --dry-run --Werror
phase format
jobs=$(nproc)
# clang-tidy and the check that each public header compiles alone look at what the last 30
# commits changed, or what changed since TIDY_BASE (a revision), or everything with
# TIDY_BASE=all. `cmake --build --preset ci --target header_check` checks every header.
tidy_base=${TIDY_BASE:-HEAD~30}
git rev-parse -q --verify "$tidy_base^{commit}" > /dev/null || tidy_base=all
if [ "$tidy_base" = all ]; then
  cmake --preset ci -DTREVO_HEADER_CHECK=ON
else
  cmake --preset ci -DTREVO_HEADER_CHECK=CHANGED \
        "-DTREVO_HEADER_CHECK_FILES=$(git diff --name-only "$tidy_base" -- '*.h' | paste -sd';')"
fi
cmake --build --preset ci -j "$jobs"
phase build
# clang-tidy over the project's own sources (no tests or benchmarks). Test programs live in
# folders whose names end in "test" (test/, qttest/, sessiontest/), and a source that test
# programs also compile (a helper of theirs) is built with their code: it reads the g++ build's
# precompiled header, which clang cannot read. The build compiles most sources in unity
# batches; clang-tidy reads a database in which each has an entry of its own.
scripts/unbatch-commands.sh build/ci build/ci/tidy
sources=$(awk -v top="$PWD/" '
            /^ *"command":/ { pch = /cmake_pch/ }
            /^ *"file":/ {
              file = $0; sub(/^ *"file": "/, "", file); sub(/",?$/, "", file)
              if (index(file, top) != 1) next
              file = substr(file, length(top) + 1)
              seen[file] = 1
              if (pch) tests[file] = 1
            }
            END { for (file in seen) if (!(file in tests)) print file }' \
            build/ci/tidy/compile_commands.json |
          grep -v -e '^build/' -e 'test/' -e '^tests/' -e '^bench/' | sort -u)
if [ "$tidy_base" != all ]; then
  sources=$(comm -12 <(echo "$sources") <(git diff --name-only "$tidy_base" -- '*.cpp' | sort -u))
fi
if [ -n "$sources" ]; then
  # clang reads the g++ build's commands: a g++-only warning option is not an error there.
  echo "$sources" | xargs -n 4 -P "$jobs" clang-tidy -p build/ci/tidy --quiet \
    --extra-arg=-Wno-unknown-warning-option 2>&1 |
    { grep -v ' warnings\{0,1\} generated\.$' || true; }
fi
phase tidy
# Not the test presets: they leave out the whole programs (label "program"), which a person
# seldom wants beside the cases, and a label given here does not replace theirs.
ctest_options=(--output-on-failure --no-tests=error --timeout 300)
# Each test program as one whole process, its cases in a shuffled order (the seed is in its
# output), and every other test: each case runs once, and a case that leans on what another
# left behind fails where it is written.
ctest --test-dir build/ci "${ctest_options[@]}" -j "$jobs" -LE case
phase tests
# The soak's memory rule needs an allocator that gives memory back as the program's own does:
# a sanitizer's holds it, so the rule is checked on release programs, built for it alone.
scripts/soak.sh 120
phase "soak (release)"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs" --target threads_programs
phase "ThreadSanitizer build"
ctest --test-dir build/tsan "${ctest_options[@]}" -j "$jobs" -L threads -LE '^(case|fuzz)$'
phase "ThreadSanitizer tests"
