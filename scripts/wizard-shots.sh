#!/usr/bin/env bash
# Pictures of the add-device wizard, page by page, on a virtual display (Xvfb) of their own and
# in a machine root of their own: scripts/wizard-shots.sh OUTDIR [TYPE] [BUILD_DIR].
# Writes OUTDIR/<page>.png (the page's dialog id); the README's come from here. A TYPE that
# the wizard does not offer saves nothing: the known types are named and the status is 2.
set -euo pipefail

out=${1:?usage: scripts/wizard-shots.sh OUTDIR [TYPE] [BUILD_DIR]}
type=${2:-Printer (ATB2)}
build=${3:-build/ci}
tool="$build/bin/wizardshot"
. "$(dirname "$0")/shot-display.sh"
start_shot_display

mkdir -p "$out"
# A sanitizer build: what the platform libraries keep at exit is not the tool's to report.
status=0
DISPLAY=":$display" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 TREVO_HOME="$home" \
  TREVO_PORTMAP="COM1=/dev/null;COM2=/dev/null;LPT1=/dev/null" "$tool" "$out" "$type" ||
  status=$?
if [ "$status" -eq 2 ]; then
  echo "no pictures: the wizard offers no device type \"$type\" (the known types are above)" >&2
elif [ "$status" -ne 0 ]; then
  echo "no pictures or not all of them: wizardshot ended with status $status" >&2
fi
exit "$status"
