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
  # `text` with every `from` replaced by `to`, taken as they stand (a path may hold "+" or "[").
  function replace(text, from, to,   at, done) {
    done = ""
    while ((at = index(text, from)) > 0) {
      done = done substr(text, 1, at - 1) to
      text = substr(text, at + length(from))
    }
    return done text
  }
  /^\{$/ { entry = ""; batch = ""; next }
  /^\},?$/ {
    if (batch == "") { emit("{\n" entry "}"); next }
    sources = 0
    while ((got = (getline line < batch)) > 0) {
      if (line !~ /^#include "/) continue
      source = line; sub(/^#include "/, "", source); sub(/"$/, "", source)
      emit("{\n" replace(entry, batch, source) "}")
      sources++
    }
    close(batch)
    # A batch left out would leave its sources unchecked without a word.
    if (got < 0 || sources == 0) {
      print "unbatch-commands: cannot read the sources of " batch > "/dev/stderr"
      exit 1
    }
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
