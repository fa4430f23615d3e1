#!/usr/bin/env bash
# The installed tree on its own: installs the build into a prefix under the work folder and
# runs the main road (scripts/run.sh) on the installed programs, which find their modules and
# libraries relative to themselves (no TREVO_PLUGIN_DIR), headless, in a machine root of the
# work folder. Fails when an installed file still names the build tree, when the road fails,
# or when the host control was registered from anywhere but the installed tree.
#
#   tests/gate/install-road.sh BUILD_DIR WORK_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:?the build folder}" && pwd)
work=${2:?a work folder}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
for file in "$prefix"/bin/* "$prefix"/lib/*.so "$prefix"/lib/trevo/*.so; do
  # grep reads the whole listing (a grep -q that left early would end readelf with SIGPIPE,
  # which pipefail would take for no match).
  if readelf -d "$file" | grep -F "$build" >/dev/null; then
    echo "install-road: $file names the build tree: $(readelf -d "$file" | grep -F "$build")" >&2
    exit 1
  fi
done

env -u TREVO_PLUGIN_DIR -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  TREVO_HOME="$work/root" scripts/run.sh --bin "$prefix/bin"

if ! grep -qF "@=\"$prefix/lib/trevo/BRXAPI.so\"" "$work/root/registry/HKEY_CLASSES_ROOT.reg"; then
  echo "install-road: the host control was not registered from $prefix/lib/trevo" >&2
  exit 1
fi
echo "install-road: the installed tree in $prefix ran the main road"
