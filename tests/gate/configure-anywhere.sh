#!/usr/bin/env bash
# The tree configures wherever it is checked out: a copy of the source tree in a folder
# named "src" whose path also holds a blank ("WORK_DIR/my checkouts/src/trevo") configures
# (configure only, nothing is built), and the checks there still refuse what they exist to
# refuse: a scratch include of a platform part's src/ added to another module fails the
# configure with exactly that one layer finding, and an include that runs up from the
# platform's lowest part to its highest with exactly that one part order finding.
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

# The findings of one check in a refused configure's log, one a line.
findings() {
  sed -n "/$1:/,/^Call Stack/p" "$2" | sed -n 's/^ *\([^ ].*\)$/\1/p' |
    grep -v -e "^$1:" -e '^Call Stack' || true
}

# refused WHAT CHECK EXPECTED: the configure of the copy as it now stands fails with exactly
# the one finding EXPECTED of CHECK.
refused() {
  if cmake -S "$copy" -B "$copy/build" >"$work/refused.log" 2>&1; then
    echo "configure-anywhere: $1 was not refused" >&2
    exit 1
  fi
  local found
  found=$(findings "$2" "$work/refused.log")
  if [ "$found" != "$3" ]; then
    cat "$work/refused.log" >&2
    echo "configure-anywhere: expected the one finding" >&2
    echo "$3" >&2
    exit 1
  fi
}

winmon="$copy/outside/winmon/CMakeLists.txt"
cp "$winmon" "$work/winmon.txt"
echo "target_include_directories(trevo_winmon PRIVATE \${PROJECT_SOURCE_DIR}/platform/base/src)" \
  >>"$winmon"
refused "an include of platform/base/src in trevo_winmon" "Layer check" \
  "trevo_winmon names $copy/platform/base/src, another module's src/, in INCLUDE_DIRECTORIES"
cp "$work/winmon.txt" "$winmon"

echo '#include "platform/Socket.h"' >>"$copy/platform/base/src/Path.cpp"
refused "an include of the io part's header in the base part" "Part order check" \
  "platform/base/src/Path.cpp includes \"platform/Socket.h\" of the later part platform/io"
echo "configure-anywhere: configures in \"$copy\" and refuses a foreign src/ and an upward include there"
