#!/usr/bin/env bash
# The tree configures wherever it is checked out: a copy of the source tree in a folder
# named "src" whose path also holds a blank ("WORK_DIR/my checkouts/src/trevo") configures
# (configure only, nothing is built), and the boundary check there still refuses a real
# edge into another module's src/: a scratch include of platform/src added to one module
# fails the configure with exactly that one finding.
#
#   tests/gate/configure-anywhere.sh WORK_DIR [CMAKE-OPTION...]
set -euo pipefail
source=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:?a work folder}
shift
rm -rf "$work"
copy="$work/my checkouts/src/trevo"
mkdir -p "$copy"

# The project's own files, as a checkout has them (no build folders).
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -C "$copy" -xf -
else
  tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
fi

if ! cmake -S "$copy" -B "$copy/build" -G Ninja "$@" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  echo "configure-anywhere: the tree in \"$copy\" does not configure" >&2
  exit 1
fi

echo "target_include_directories(trevo_winmon PRIVATE \${PROJECT_SOURCE_DIR}/platform/src)" \
  >>"$copy/outside/winmon/CMakeLists.txt"
if cmake -S "$copy" -B "$copy/build" >"$work/refused.log" 2>&1; then
  echo "configure-anywhere: an include of platform/src in trevo_winmon was not refused" >&2
  exit 1
fi
expected="trevo_winmon names $copy/platform/src, another module's src/, in INCLUDE_DIRECTORIES"
findings=$(sed -n '/Layer check:/,/^Call Stack/p' "$work/refused.log" |
  sed -n 's/^ *\([^ ].*\)$/\1/p' | grep -v -e '^Layer check:' -e '^Call Stack' || true)
if [ "$findings" != "$expected" ]; then
  cat "$work/refused.log" >&2
  echo "configure-anywhere: expected the one finding" >&2
  echo "$expected" >&2
  exit 1
fi
echo "configure-anywhere: configures in \"$copy\" and refuses a foreign src/ include there"
