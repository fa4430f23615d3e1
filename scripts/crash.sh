#!/usr/bin/env bash
# Crash road: veka is killed (SIGKILL, as a power cut would end it) right after the host got
# the acknowledgement of a protected message, and started again, round after round. An
# acknowledged message is on disk however soon the kill follows: the File device writes and
# flushes a message before it acknowledges it, and the host never sends an acknowledged
# message again. (A kill between the write and the acknowledgement makes the host send the
# message again after its reset, which prints it twice: at least once, never lost.)
#
#   scripts/crash.sh [ROUNDS] [--bin DIR]      (3 rounds by default)
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=3
bin=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=${2:?--bin needs a folder}; shift ;;
    [0-9]*) rounds=$1 ;;
    *) echo "usage: scripts/crash.sh [ROUNDS] [--bin DIR]" >&2; exit 2 ;;
  esac
  shift
done

. scripts/road.sh
build_programs
make_root "$(dirname "$bin")/crash"
trap stop_all EXIT

# The host only listens; each round's commands come through its pipe.
echo "# commands come from the pipe" >"$out/host-a.qhs"
start_host host-a 127.0.0.1 0
{
  store_header 1
  store_route "Device 01" "$host_port" 1A2B01
  store_file_device "Device 01" MSG
} >"$root/registry/HKEY_LOCAL_MACHINE.reg"
"$bin/registrar" BRXAPI >/dev/null

acks() { grep -c 'ack tsn=' "$out/host-a.log" || true; }
wait_for_acks() { # count seconds
  local deadline=$((SECONDS + $2))
  until [ "$(acks)" -ge "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.01
  done
}
fail() {
  echo "crash road FAILED: $1 (see $out and $root/log/veka.log)"
  exit 1
}

expected=0
for round in $(seq 1 "$rounds"); do
  start_veka
  # Each start is a session of its own: its status acknowledgement, then the reset's.
  expected=$((expected + 2))
  {
    echo "wait session $round 60000"
    echo "wait acks $((expected - 1)) 30000"
    echo "send $round \"CR\" 4E"
    echo "wait acks $expected 30000"
  } >"$out/host-a.in"
  wait_for_acks "$expected" 90 || fail "round $round: the device's session did not begin"
  expected=$((expected + 1))
  echo "send $round \"BA\" \"CRASH $round END\" 4E" >"$out/host-a.in"
  wait_for_acks "$expected" 30 || fail "round $round: the message was not acknowledged"
  kill -KILL "$veka_pid"
  wait "$veka_pid" 2>/dev/null || true
  grep -rqF "CRASH $round END" "$root/drive_c/OUT" ||
    fail "round $round: an acknowledged message is not on disk after the kill"
done
good=$(grep -c 'ack tsn=. 2 status=0' "$out/host-a.log" || true)
[ "$good" -eq "$expected" ] || fail "$good good acknowledgements of $expected"
if grep -q '^quilhost: ' "$out/host-a.log"; then
  grep '^quilhost: ' "$out/host-a.log"
  fail "the host's script failed"
fi
echo "crash road passed: $rounds kills right after an acknowledgement, no message lost"
