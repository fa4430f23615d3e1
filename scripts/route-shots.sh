#!/usr/bin/env bash
# Pictures of the providers' route dialogs as the wizard's route page opens them ("Configure
# Connection..." loads the provider's module), on a virtual display (Xvfb) of their own and in a
# machine root of their own: scripts/route-shots.sh OUTDIR [BUILD_DIR] [PROVIDER...].
# Writes OUTDIR/route-dialog-<provider>.png, the ARLO and ZEL dialogs unless providers are named.
set -euo pipefail

out=${1:?usage: scripts/route-shots.sh OUTDIR [BUILD_DIR] [PROVIDER...]}
build=${2:-build/ci}
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- ARLO ZEL
tool="$build/bin/routeshot"
. "$(dirname "$0")/shot-display.sh"
start_shot_display

mkdir -p "$out"
# A sanitizer build: what the platform libraries keep at exit is not the tool's to report.
DISPLAY=":$display" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 TREVO_HOME="$home" \
  "$tool" "$out" "$@"
