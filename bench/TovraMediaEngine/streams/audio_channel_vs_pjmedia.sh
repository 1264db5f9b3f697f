#!/bin/bash
# One PCMU channel's CPU per 20 ms frame sent and received, ours (TmeAudioChannelBench, process
# CPU) beside PJSIP's pjmedia (mips_test, its "8KHz stream TX/RX - G.711" row: microseconds per
# second of audio, /50 for one frame), alternating on the same core, ROUNDS times; prints every
# round with its ratio, the medians with their ratio ours/PJSIP, and the median of the rounds'
# ratios (the machine's state changes between rounds, and both sides of a round share it).
# Not a test: run by hand, compare within a run.
#   bench/TovraMediaEngine/streams/audio_channel_vs_pjmedia.sh [build dir]
# The build dir holds a Release build with tests on; default build-rel. PJPROJECT names a built
# pjproject tree (without it only our figure is printed). CORE pins both (default: the most idle).
set -u
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
BUILD=${1:-$ROOT/build-rel}
ROUNDS=${ROUNDS:-5}
OURS=$BUILD/bin/TmeAudioChannelBench
[ -x "$OURS" ] || { echo "no $OURS (configure a Release build with -DQX_BUILD_TESTS=ON)"; exit 2; }
PJTEST=""
if [ -n "${PJPROJECT:-}" ]; then
  PJTEST=$(ls "$PJPROJECT"/pjmedia/bin/pjmedia-test-* 2>/dev/null | head -1)
  [ -x "$PJTEST" ] || { echo "no pjmedia-test under $PJPROJECT: PJSIP skipped"; PJTEST=""; }
fi
if [ -z "${CORE:-}" ]; then
  CORE=$({ grep '^cpu[0-9]' /proc/stat; sleep 1; grep '^cpu[0-9]' /proc/stat; } |
    awk '{ id = $5 + $6; t = 0; for (i = 2; i <= NF; i++) t += $i
           if ($1 in t0) printf "%d %s\n", 1000 * (id - i0[$1]) / (t - t0[$1] + 1), substr($1, 4)
           else { t0[$1] = t; i0[$1] = id } }' | sort -rn | head -1 | awk '{print $2}')
fi
echo "core $CORE, $ROUNDS rounds"
ours=() pj=() ratios=()
for r in $(seq "$ROUNDS"); do
  o=$(taskset -c "$CORE" "$OURS" --benchmark_format=csv 2>/dev/null |
      awk -F, '/BM_PcmuChannelSendReceiveFrame/ {printf "%.3f", $4 / 1000}')
  ours+=("$o")
  line="round $r: ours ${o:-?} us/frame"
  if [ -n "$PJTEST" ]; then
    p=$( (cd /tmp && taskset -c "$CORE" "$PJTEST" -w 0 --log-no-cache mips_test 2>&1) |
        awk '/8KHz stream TX\/RX - G.711 *[0-9]/ {printf "%.3f", $(NF - 2) / 50; exit}')
    pj+=("$p")
    line="$line, PJSIP ${p:-?} us/frame"
    if [ -n "$o" ] && [ -n "$p" ]; then
      q=$(python3 -c "print('%.2f' % ($o / $p))" 2>/dev/null)
      [ -n "$q" ] && ratios+=("$q") && line="$line, ours/PJSIP $q"
    fi
  fi
  echo "$line"
done
median() { printf "%s\n" "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
mo=$(median "${ours[@]}")
if [ -n "$PJTEST" ]; then
  mp=$(median "${pj[@]}")
  echo "== one G.711 channel, median: ours $mo us/frame, PJSIP $mp us/frame, ours/PJSIP $(python3 -c "print('%.2f' % ($mo / $mp))")"
  [ ${#ratios[@]} -gt 0 ] && echo "== median of the rounds' ratios ours/PJSIP: $(median "${ratios[@]}")"
else
  echo "== one G.711 channel, median: ours $mo us/frame"
fi
