#!/usr/bin/env bash
# Soak: sixteen devices (fifteen File devices and a named pipe device) on sixteen QUILSP
# routes, each with a host simulator of its own sending protected messages in steady batches
# for the time given. At the end: no descriptor or thread leaked, every message was written
# once and acknowledged, and veka's resident memory grew by at most 1 % (or 256 kB, what a
# moment's buffers and stacks may hold) after the warm-up (a minute, or half of a shorter
# run), the pages of its trace log aside, which stay within the log's 32 MiB chunk and a
# little ahead (a veka built with a sanitizer, whose allocator holds freed memory back for a
# while, is spared that rule); a termination signal then ends veka, leaving no process,
# socket or lock file behind.
#
#   scripts/soak.sh [SECONDS] [--bin DIR]      (30 seconds by default; a person runs 3600)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=30
bin=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=${2:?--bin needs a folder}; shift ;;
    [0-9]*) seconds=$1 ;;
    *) echo "usage: scripts/soak.sh [SECONDS] [--bin DIR]" >&2; exit 2 ;;
  esac
  shift
done

. scripts/road.sh
# A command that fails ends the soak (set -e) with a word of where, not silently.
trap 'echo "soak: stopped by a failed command at line $LINENO" >&2' ERR
build_programs
make_root "$(dirname "$bin")/soak"
# The traffic loops too: one left running after an early end would hold the caller's output
# (ctest waits for it) and write on to the hosts' pipes.
traffic_pids=()
end_all() {
  local p
  for p in "${traffic_pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  stop_all
}
trap end_all EXIT
devices=16
declare -A port
batch=8 # messages a host sends before it waits for their acknowledgements

for n in $(seq -w 1 $devices); do
  cat >"$out/host-$n.qhs" <<'EOF'
wait session 1 60000
wait acks 1 30000
send 1 "CR" 4E
wait acks 2 30000
EOF
  start_host "host-$n" 127.0.0.1 0
  port[$n]=$host_port
done
{
  store_header $devices
  for n in $(seq -w 1 $devices); do
    store_route "Device $n" "${port[$n]}" "1A2B$n"
    if [ "$n" = "$devices" ]; then
      store_pipe_device "Device $n" SOAKPIPE
    else
      store_file_device "Device $n" "D$n" 1
    fi
  done
} >"$root/registry/HKEY_LOCAL_MACHINE.reg"
"$bin/registrar" BRXAPI >/dev/null
setsid "$bin/pipereader" SOAKPIPE >"$out/pipe.log" 2>&1 &
pids+=($!)
start_veka

for n in $(seq -w 1 $devices); do
  wait_for "$out/host-$n.log" 'script ended \((ok|failed)\)' 120 || true
  grep -q 'script ended (ok)' "$out/host-$n.log" || {
    echo "soak: device $n did not begin"
    exit 1
  }
done

acks() { grep -c 'ack tsn=' "$out/host-$1.log" || true; }
wait_for_count() { # device count seconds
  local deadline=$((SECONDS + $3))
  until [ "$(acks "$1")" -ge "$2" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# The messages in a File device's files go to its list of written messages, and the files
# away: the folder stays small however long the run.
harvest() {
  local files=("$root"/drive_c/OUT/D"$1"*)
  [ -e "${files[0]}" ] || return 0
  cat "${files[@]}" | grep -o "SOAK $1 [0-9]* END" >>"$out/written-$1" || true
  rm -f "${files[@]}"
}
# Steady traffic: a batch of protected messages, their acknowledgements, a pause.
letters=(A B C D E F G H I J K L M N O P)
traffic() { # device end-time
  local n=$1 sent=0 expected i
  expected=$(acks "$n")
  while [ "$SECONDS" -lt "$2" ]; do
    for ((i = 0; i < batch; i++)); do
      echo "send 1 \"B${letters[sent % 16]}\" \"SOAK $n $sent END\" 4E"
      sent=$((sent + 1))
      expected=$((expected + 1))
      echo "wait acks $expected 30000"
    done >"$out/host-$n.in"
    wait_for_count "$n" "$expected" 60 || break
    [ "$n" = "$devices" ] || harvest "$n"
    sleep 0.5
  done
  echo "$sent" >"$out/host-$n.sent"
}

# veka's resident kB (counted page by page), and of them those of its mappings of the trace log,
# which follow the log's chunk, not a leak. Both come from one reading of the mappings: the
# log's pages change by hundreds of kB within moments (pages readied ahead of the lines,
# chunks let go behind them), so a total read apart from them is off by as much.
memory() {
  awk -v path="$(realpath -m "$root/log/veka.log")" '
    /^[0-9a-f]+-[0-9a-f]+ / { mine = substr($0, length($0) - length(path) + 1) == path }
    /^Rss:/ { all += $2; if (mine) inlog += $2 }
    END { print all + 0, inlog + 0 }' "/proc/$veka_pid/smaps"
}
sample() { # resident kB, of them the log's, descriptors, threads of veka
  echo "$(memory)" "$(ls "/proc/$veka_pid/fd" | wc -l)" "$(ls "/proc/$veka_pid/task" | wc -l)"
}
# What each of veka's descriptors is (a file's path, "socket:[inode]", "anon_inode:[eventfd]"),
# one a line, to show what a growing count holds: those find could read (one closed between
# its reading of the folder and of the link makes find fail).
descriptors() { # file
  { find "/proc/$veka_pid/fd" -mindepth 1 -printf '%l\n' 2>/dev/null || true; } |
    sed 's/\[[0-9]*\]$//' | sort >"$1"
}
read -r _ _ _ thr0 < <(sample)
end=$((SECONDS + seconds))
warm=$((seconds >= 120 ? 60 : seconds / 2))
for n in $(seq -w 1 $devices); do
  traffic "$n" "$end" &
  traffic_pids+=($!)
done
sleep "$warm" # the warm-up's length, not a synchronisation
# Descriptors are counted from the end of the warm-up, as memory is: what a connection makes at
# its first message (the named-pipe client's watch for its reads) lives as long as the
# connection, and only what still grows after that is a leak.
read -r rss0 log0 fd0 _ < <(sample)
descriptors "$out/fd-warm"
# The listing is a second reading, a moment after the count: a descriptor that was being made
# (or let go and made again) as the count was read is in it, and the larger of the two is the
# warm-up's. A leak grows with the traffic that follows, past any such one.
listed=$(wc -l <"$out/fd-warm")
[ "$listed" -le "$fd0" ] || fd0=$listed
failed=0
# A traffic loop that ended early (its host's pipe gone) fails the soak; what its device missed
# is counted below.
for p in "${traffic_pids[@]}"; do
  wait "$p" || { echo "soak: a traffic loop ended with status $?"; failed=1; }
done
read -r rss1 log1 fd1 thr1 < <(sample)
# A descriptor in use at the moment of a reading (a message's file, a client's connection) is
# no leak: while the count is above the warm-up's, it is read again, for up to ten seconds.
settle=$((SECONDS + 10))
while [ "$fd1" -gt "$fd0" ] && [ "$SECONDS" -lt "$settle" ]; do
  sleep 0.2
  read -r _ _ fd1 _ < <(sample)
done
descriptors "$out/fd-end"

total=0
for n in $(seq -w 1 $devices); do
  sent=$(cat "$out/host-$n.sent" 2>/dev/null || echo 0)
  total=$((total + sent))
  good=$(grep -c "ack tsn=. 2 status=0" "$out/host-$n.log" || true)
  # Two more: the status the device reports as its session begins, and the reset's.
  if [ "$good" -ne $((sent + 2)) ] || grep -q '^quilhost: ' "$out/host-$n.log"; then
    echo "device $n: $sent sent, $((good - 2)) acknowledged as written"
    failed=1
  fi
  if [ "$n" = "$devices" ]; then
    grep -o "^SOAKPIPE: SOAK $n [0-9]* END" "$out/pipe.log" | sed 's/^SOAKPIPE: //' \
      >"$out/written-$n" || true
  fi
  written=$(sort -u "$out/written-$n" 2>/dev/null | wc -l)
  dup=$(sort "$out/written-$n" 2>/dev/null | uniq -d | wc -l)
  [ "$dup" -eq 0 ] || { echo "device $n: $dup messages written twice"; failed=1; }
  [ "$written" -eq "$sent" ] || { echo "device $n: $sent sent, $written written"; failed=1; }
done
echo "soak: $seconds s, $devices devices, $total messages; descriptors $fd0 after $warm s -> $fd1," \
  "threads $thr0 -> $thr1, resident ${rss0} kB after $warm s -> ${rss1} kB at the end" \
  "(of them the log's ${log0} kB -> ${log1} kB)"
rest0=$((rss0 - log0))
rest1=$((rss1 - log1))
slack=$((rest0 / 100 > 256 ? rest0 / 100 : 256))
# grep reads the whole list: under pipefail, a grep -q that left early would end ldd with
# SIGPIPE and make a match look like none.
if ldd "$bin/veka" | grep -E 'lib(a|t|ub)san' >/dev/null; then
  echo "soak: memory rule left out: veka is built with a sanitizer"
elif [ "$rest1" -gt $((rest0 + slack)) ]; then
  echo "soak: memory grew more than 1 % or 256 kB (${rest0} kB -> ${rest1} kB besides the log)"
  failed=1
fi
if [ "$log1" -gt 33792 ]; then
  echo "soak: the trace log keeps ${log1} kB resident, more than its chunk and a little ahead"
  failed=1
fi
if [ "$fd1" -gt "$fd0" ]; then
  echo "soak: descriptors leaked; kinds that grew: $(comm -13 "$out/fd-warm" "$out/fd-end" |
    uniq -c | awk '{ n = $1; $1 = ""; printf "%s%s x%d", sep, substr($0, 2), n; sep = ", " }')"
  failed=1
fi
if [ "$thr1" -gt "$thr0" ]; then echo "soak: threads leaked"; failed=1; fi

# A termination signal ends veka with nothing left behind.
kill -TERM "$veka_pid"
if ! timeout 90 tail --pid="$veka_pid" -f /dev/null; then
  echo "soak: veka did not end on a termination signal"
  failed=1
fi
if pgrep -g "$veka_pid" >/dev/null; then
  echo "soak: processes left: $(pgrep -g "$veka_pid" | tr '\n' ' ')"
  failed=1
fi
left=$(find "$root/run" \( -type s -o -type f \) 2>/dev/null | head -n 5)
if [ -n "$left" ]; then
  echo "soak: left behind: $left"
  failed=1
fi
stop_all
trap - EXIT
if [ "$failed" -ne 0 ]; then
  echo "soak FAILED: see $out and $root/log/veka.log"
  exit 1
fi
echo "soak passed"
