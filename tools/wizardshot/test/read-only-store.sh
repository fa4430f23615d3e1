#!/bin/sh
# wizardshot on a machine whose store may not be written: it says so, ends with status 1 and
# saves no picture. read-only-store.sh TOOL OUTDIR
tool=${1:?usage: read-only-store.sh TOOL OUTDIR}
out=${2:?usage: read-only-store.sh TOOL OUTDIR}
home=$(mktemp -d)
trap 'chmod -R u+w "$home"; rm -rf "$home"' EXIT
mkdir -p "$home/registry" "$out"
rm -f "$out"/*.png
: >"$home/registry/HKEY_LOCAL_MACHINE.reg"
chmod a-w "$home/registry/HKEY_LOCAL_MACHINE.reg"
status=0
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 TREVO_HOME="$home" \
  "$tool" "$out" 2>"$home/stderr" || status=$?
cat "$home/stderr" >&2
[ "$status" -eq 1 ] || { echo "status $status, not 1" >&2; exit 1; }
grep -q "the store refused" "$home/stderr" || { echo "the refusal was not told" >&2; exit 1; }
if ls "$out"/*.png >/dev/null 2>&1; then echo "pictures were saved" >&2; exit 1; fi
