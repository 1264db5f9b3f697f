#!/bin/bash
# Load runs of the stack (SipLoadPeer, one thread pinned to one core) against sipp on loopback,
# and of PJSIP's pjsip-perf beside it in the same run: OPTIONS transactions and
# INVITE/180/200/ACK/BYE calls at rising rates, each rate run against our peer and then against
# pjsip-perf on the same core with the same sipp scenario. A run counts when sipp had no failed
# call and no retransmission either way, and reached at least 95% of the rate asked. Prints every
# run with the peer's CPU (percent of one core, from /proc over the sipp run), then for each
# side the highest rate that counted, the CPU at the lowest rate, and the ratio ours/PJSIP.
# Not a test: run by hand, several times; compare figures only within one run.
#   bench/SipApi/sipp_load.sh [build dir] [udp|tcp]
# The build dir holds a Release build with tests on (bin/SipLoadPeer); default build-rel.
# PJPROJECT names a built pjproject tree; without it (or without its pjsip-perf) PJSIP is skipped.
# PEER_CORE and SIPP_CORE pin the peers and sipp; by default the two most idle cores.
# BASELINE names another SipLoadPeer (an older build) to run as a third side, "baseline".
set -u
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-rel}
TRANSPORT=${2:-udp}
SECONDS_PER_RUN=${SECONDS_PER_RUN:-5}
OPTIONS_RATES=${OPTIONS_RATES:-"5000 8000 10000 12000 15000 20000"}
CALL_RATES=${CALL_RATES:-"1000 2000 3000 4000 5000 6000"}
PEER=$BUILD/bin/SipLoadPeer
SCENARIOS=$ROOT/tests/2_Library/04_0_ZIDAziz/SipApi/sipp
PJPERF=""
if [ -n "${PJPROJECT:-}" ]; then
  PJPERF=$(ls "$PJPROJECT"/pjsip-apps/bin/samples/*/pjsip-perf 2>/dev/null | head -1)
  [ -x "$PJPERF" ] || { echo "no pjsip-perf under $PJPROJECT: PJSIP skipped"; PJPERF=""; }
fi
[ -x "$PEER" ] || { echo "no $PEER (configure a Release build with -DQX_BUILD_TESTS=ON)"; exit 2; }
command -v sipp >/dev/null || { echo "sipp is needed"; exit 2; }
SIPP_T=u1
PJ_T=""
if [ "$TRANSPORT" = tcp ]; then SIPP_T=t1; PJ_T=--use-tcp; fi
WORK=$(mktemp -d /tmp/sipload.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# The two cores with the most idle time over one second.
idle_cores() {
  { grep '^cpu[0-9]' /proc/stat; sleep 1; grep '^cpu[0-9]' /proc/stat; } |
    awk '{ id = $5 + $6; t = 0; for (i = 2; i <= NF; i++) t += $i
           if ($1 in t0) printf "%d %s\n", 1000 * (id - i0[$1]) / (t - t0[$1] + 1), substr($1, 4)
           else { t0[$1] = t; i0[$1] = id } }' | sort -rn | head -2 | awk '{print $2}'
}
if [ -z "${PEER_CORE:-}" ] || [ -z "${SIPP_CORE:-}" ]; then
  set -- $(idle_cores)
  PEER_CORE=${PEER_CORE:-$1}
  SIPP_CORE=${SIPP_CORE:-$2}
fi
echo "peer on core $PEER_CORE, sipp on core $SIPP_CORE, $SECONDS_PER_RUN s a run, $TRANSPORT"

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }

# Starts one side on PEER_CORE: sets PORT and PID (the peer's own process).
start_side() {
  PORT=$(free_port)
  if [ "$1" != pjsip ]; then
    local binary=$PEER
    [ "$1" = baseline ] && binary=$BASELINE
    taskset -c "$PEER_CORE" "$binary" --port "$PORT" --transport "$TRANSPORT" > "$WORK/peer.log" 2>&1 &
    PID=$!
    READY=listening
  else
    # pjsip-perf quits on a line of input: a fifo held open here keeps its input quiet.
    rm -f "$WORK/fifo"; mkfifo "$WORK/fifo"; exec 3<>"$WORK/fifo"
    taskset -c "$PEER_CORE" "$PJPERF" --local-port="$PORT" --thread-count=1 --ringing $PJ_T \
      < "$WORK/fifo" > "$WORK/peer.log" 2>&1 &
    PID=$!
    READY="Press <ENTER>"
  fi
  for _ in $(seq 50); do grep -q "$READY" "$WORK/peer.log" 2>/dev/null && return 0; sleep 0.1; done
  echo "$1 did not start"; cat "$WORK/peer.log"; exit 2
}
stop_side() {
  sleep 0.5
  kill "$PID" 2>/dev/null
  wait "$PID" 2>/dev/null
  [ "$1" = pjsip ] && exec 3>&-
}
# Clock ticks the process has used, user and system.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# One sipp run at a rate against PORT; sets VERDICT, REACHED, CPU and prints one line.
run_sipp() {
  local side=$1 rate=$2; shift 2
  local total=$((rate * SECONDS_PER_RUN))
  local limit=$((rate / 2 > 200 ? rate / 2 : 200))
  local t0 t1 began ended
  t0=$(ticks "$PID"); began=$(date +%s.%N)
  taskset -c "$SIPP_CORE" sipp "127.0.0.1:$PORT" -i 127.0.0.1 -p "$(free_port)" -t "$SIPP_T" \
    "$@" -m "$total" -r "$rate" -l "$limit" -timeout 120s -timeout_error -nostdin > "$WORK/sipp.log" 2>&1
  local status=$?
  t1=$(ticks "$PID"); ended=$(date +%s.%N)
  local log=$WORK/sipp.log ok failed retrans
  ok=$(grep -a "Successful call" "$log" | tail -1 | awk -F'|' '{print $3}' | tr -d ' ')
  failed=$(grep -a "Failed call" "$log" | tail -1 | awk -F'|' '{print $3}' | tr -d ' ')
  REACHED=$(grep -a "Call Rate" "$log" | tail -1 | awk -F'|' '{print $3}' | awk '{printf "%d", $1}')
  # Retransmissions sent and received, summed over the last message table sipp printed.
  retrans=$(awk '/Messages  Retrans/ { sum = 0; table = 1; next }
                 table && /(---------->|<----------)/ {
                   for (i = 1; i <= NF; i++) if ($i ~ /^(---------->|<----------)$/) k = i
                   k++; if ($k !~ /^[0-9]+$/) k++
                   sum += $(k + 1) }
                 /Test Terminated/ { table = 0 } END { print sum + 0 }' "$log")
  CPU=$(python3 -c "import os;print(round(100.0*($t1-$t0)/os.sysconf('SC_CLK_TCK')/($ended-$began),1))")
  VERDICT=counted
  if [ "$status" != 0 ] || [ "${failed:-1}" != 0 ] || [ "$retrans" != 0 ] || [ "${ok:-0}" != "$total" ] ||
     [ "${REACHED:-0}" -lt $((rate * 95 / 100)) ]; then
    VERDICT="not counted"
  fi
  printf "  %-6s asked %6d/s: reached %6s/s, successful %s, failed %s, retransmissions %s, peer CPU %5.1f%% (%s)\n" \
    "$side" "$rate" "${REACHED:-?}" "${ok:-?}" "${failed:-?}" "$retrans" "$CPU" "$VERDICT"
}

# A sweep: each rate against ours, then PJSIP; a side stops after two runs in a row that failed.
sweep() {
  local name=$1 rates=$2; shift 2
  local sides="ours"
  [ -n "${BASELINE:-}" ] && sides="baseline $sides"
  [ -n "$PJPERF" ] && sides="$sides pjsip"
  declare -A best misses cpu
  local first=${rates%% *}
  echo "== $name over $TRANSPORT =="
  for side in $sides; do best[$side]=0; misses[$side]=0; cpu[$side]="-"; done
  for rate in $rates; do
    for side in $sides; do
      [ "${misses[$side]}" -ge 2 ] && continue
      start_side "$side"
      run_sipp "$side" "$rate" "$@"
      stop_side "$side"
      [ "$rate" = "$first" ] && cpu[$side]=$CPU
      if [ "$VERDICT" = counted ]; then
        misses[$side]=0
        [ "$rate" -gt "${best[$side]}" ] && best[$side]=$rate
      else
        misses[$side]=$((misses[$side] + 1))
      fi
    done
  done
  for side in $sides; do
    echo "== $name over $TRANSPORT, $side: highest rate with 0 failed and 0 retransmissions ${best[$side]}/s; CPU at $first/s ${cpu[$side]}%"
  done
  if [ -n "$PJPERF" ]; then
    python3 -c "
b0, b1, c0, c1 = ${best[ours]}, ${best[pjsip]}, '${cpu[ours]}', '${cpu[pjsip]}'
rate = '%.2f' % (b0 / b1) if b1 else 'n/a'
try: cpu = '%.2f' % (float(c0) / float(c1))
except (ValueError, ZeroDivisionError): cpu = 'n/a'
print('== $name over $TRANSPORT, ours/PJSIP: highest rate %s, CPU at $first/s %s' % (rate, cpu))"
  fi
}

sweep OPTIONS "$OPTIONS_RATES" -sf "$SCENARIOS/options.xml" -s 1
sweep "calls (INVITE 180 200 ACK BYE)" "$CALL_RATES" -sn uac

# Our calls against sipp's uas: 1,000 calls.
SIPP_PORT=$(free_port)
taskset -c "$SIPP_CORE" sipp -sn uas -i 127.0.0.1 -p "$SIPP_PORT" -t "$SIPP_T" -m 1000 -nostdin \
  > "$WORK/uas.log" 2>&1 &
UAS_PID=$!
sleep 0.5
TARGET="127.0.0.1:$SIPP_PORT"
[ "$TRANSPORT" = tcp ] && TARGET="$TARGET;transport=tcp"
echo "== our 1,000 calls against sipp uas over $TRANSPORT =="
taskset -c "$PEER_CORE" "$PEER" --port "$(free_port)" --transport "$TRANSPORT" --call "$TARGET" \
  --calls 1000 --rate "${UAC_RATE:-500}" --open 200 | tail -1
wait "$UAS_PID"; echo "sipp uas exit status $?"
