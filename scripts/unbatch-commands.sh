#!/usr/bin/env bash
# Writes a compilation database in which every source compiled in a unity batch has an entry
# of its own, with its batch's command: clang-tidy looks a source up by its own name.
#
#   scripts/unbatch-commands.sh BUILD_DIR OUT_DIR
set -euo pipefail
in=${1:?the build folder}/compile_commands.json
out=${2:?the folder of the new database}
mkdir -p "$out"
awk '
  function emit(text) { printf "%s%s", (n++ ? ",\n" : "[\n"), text }
  /^\{$/ { entry = ""; batch = ""; next }
  /^\},?$/ {
    if (batch == "") { emit("{\n" entry "}"); next }
    while ((getline line < batch) > 0) {
      if (line !~ /^#include "/) continue
      source = line; sub(/^#include "/, "", source); sub(/"$/, "", source)
      one = entry; gsub(batch, source, one)
      emit("{\n" one "}")
    }
    close(batch)
    next
  }
  /^\[$/ || /^\]$/ { next }
  {
    entry = entry $0 "\n"
    if ($0 ~ /^ *"file": ".*\/Unity\/unity_[0-9]+_cxx\.cxx"/) {
      batch = $0; sub(/^ *"file": "/, "", batch); sub(/",?$/, "", batch)
    }
  }
  END { print (n ? "\n]" : "[]") }' "$in" >"$out/compile_commands.json"
