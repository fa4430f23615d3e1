# Sourced by the picture scripts: a machine root of their own ($home) and a virtual display
# (Xvfb) of their own ($display), both gone when the script exits. $tool is the picture
# program the script runs, and the target that builds it is named when it is missing.
start_shot_display() {
  [ -x "$tool" ] || { echo "no $tool: build the target $(basename "$tool") first" >&2; exit 1; }
  command -v Xvfb >/dev/null || { echo "Xvfb is missing (scripts/deps.sh installs it)" >&2; exit 1; }

  home=$(mktemp -d)
  xvfb=""
  trap stop_shot_display EXIT

  # The server picks a free display number and writes it to the pipe once it listens.
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
  xvfb=$!
  read -r -t 20 -u "$fd" display || { echo "Xvfb did not start" >&2; cat "$home/xvfb.log" >&2; exit 1; }
  exec {fd}<&-
}
stop_shot_display() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$home"
}
