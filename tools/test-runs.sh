# The counting runs of tools/test: ctest over a tree, each GoogleTest binary whole, and the closing
# summary. Sourced; uses $jobs, and keeps the counts in status, passed, failed and failures.
# A failed case or binary is a failure. It runs once more alone afterwards only to tell which
# kind: one that passes then fails under load (a race or a wait on wall-clock time), and is named
# as such in the summary; either way the run fails.

status=0
passed=0
failed=0
failures=()

# count NAME RC: one more passed or failed check beside the ctest cases
count() {
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); status=1; failures+=("$1"); echo "tools/test: $1 FAILED"
  fi
}

# failed_cases LOG: the lines "N - NAME (WHY)" of ctest's closing list of failed tests
failed_cases() {
  sed -n '/The following tests FAILED:/,/^[^[:space:]]/p' "$1" | grep -E '^[[:space:]]+[0-9]+ - ' |
    sed -E 's/^[[:space:]]+//' || true
}

# run_ctest BUILD_DIR CTEST_ARGS...: runs ctest there and adds its cases to the counts
run_ctest() {
  local dir="$1"; shift
  local log="$dir/ctest-output.log" rerun="$dir/ctest-rerun.log" rc summary c_failed c_total
  set +e
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 "$@") 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  [ "$rc" -eq 0 ] || status=1
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$summary" ]; then
    count "ctest in $dir" 1
    return
  fi
  c_failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  c_total=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
  passed=$((passed + c_total - c_failed))
  failed=$((failed + c_failed))
  local cases again="" line name
  cases=$(failed_cases "$log")
  if [ -z "$cases" ]; then
    [ "$rc" -eq 0 ] || count "ctest in $dir (exit $rc)" 1
    return
  fi
  # The diagnosis: the failed cases once more, one at a time.
  set +e
  (cd "$dir" && ctest --output-on-failure -j 1 --timeout 300 --rerun-failed "$@") > "$rerun" 2>&1
  set -e
  again=$(failed_cases "$rerun" | sed -E 's/^[0-9]+ - ([^ ]+).*/\1/')
  # the names of the failed cases, for the closing lines (the log's head scrolls away)
  while IFS= read -r line; do
    name=$(echo "$line" | sed -E 's/^[0-9]+ - ([^ ]+).*/\1/')
    if grep -qxF "$name" <<< "$again"; then
      failures+=("$dir: $line, failed again alone")
    else
      echo "tools/test: $dir: $name failed under load and passed alone: a fault, not a pass (see $rerun)"
      failures+=("$dir: $line, failed under load and passed alone")
    fi
  done <<< "$cases"
}

# run_whole BUILD_DIR: each GoogleTest binary of the tree's ctest list once more, whole (no
# filter, every case in one process), $jobs at a time, each in its ctest working directory and
# environment and under a time limit: a case that passes alone can still fail after the others
# have run. A binary that fails counts as one failure, named with its failed cases.
run_whole() {
  # absolute: each binary runs in a folder of its own
  local dir out limit="${QX_WHOLE_SECONDS:-900}"
  dir="$(cd "$1" && pwd)"
  out="$dir/whole-binary"
  rm -rf "$out"
  mkdir -p "$out"
  set +e
  (cd "$dir" && ctest --show-only=json-v1) > "$out/tests.json" &&
    python3 - "$out/tests.json" > "$out/binaries" <<'PY'
import json, sys
seen = {}
for t in json.load(open(sys.argv[1])).get("tests", []):
    cmd = t.get("command") or []
    if len(cmd) < 2 or not any(a.startswith("--gtest_filter=") for a in cmd[1:]):
        continue
    if cmd[0] in seen:
        continue
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    if isinstance(env, str):
        env = [env]
    seen[cmd[0]] = [cmd[0], props.get("WORKING_DIRECTORY", ".")] + env
for fields in seen.values():
    print("\t".join(fields))
PY
  local rc=$?
  set -e
  if [ "$rc" -ne 0 ] || [ ! -s "$out/binaries" ]; then
    count "whole-binary list of $dir" 1
    return
  fi
  # whole_one FIELDS LOG: one binary whole, its exit status in LOG.rc
  whole_one() {
    local log="${*: -1}"
    local fields=("${@:1:$#-1}")
    (
      set +e
      cd "${fields[1]}" && env "${fields[@]:2}" timeout -k 10 "$limit" "${fields[0]}" < /dev/null > "$log" 2>&1
      echo $? > "$log.rc"
    )
  }
  local running=0 name
  while IFS=$'\t' read -r -a fields <&3; do
    whole_one "${fields[@]}" "$out/$(basename "${fields[0]}").log" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done 3< "$out/binaries"
  wait || true
  local cases alone
  while IFS=$'\t' read -r -a fields; do
    name="$(basename "${fields[0]}")"
    rc="$(cat "$out/$name.log.rc" 2>/dev/null || echo 1)"
    cases=""
    if [ "$rc" -ne 0 ]; then
      # A crash or a timeout leaves no FAILED line: no match is not an error here.
      cases="$(grep -E '^\[  FAILED  \] [A-Za-z0-9_/.]+' "$out/$name.log" | grep -v ' listed below:' |
        sed -E 's/^\[  FAILED  \] ([^ ,]+).*/\1/' | sort -u | tr '\n' ' ' || true)"
      cases="${cases% }"
      [ "$rc" -eq 124 ] && cases="timed out after ${limit} s${cases:+; $cases}"
      echo "tools/test: $name whole (exit $rc): ${cases:-see $out/$name.log}"
      tail -n 30 "$out/$name.log" || true
      # The diagnosis: once more with nothing else running.
      whole_one "${fields[@]}" "$out/$name.alone.log"
      if [ "$(cat "$out/$name.alone.log.rc" 2>/dev/null || echo 1)" -eq 0 ]; then
        alone="failed under load and passed alone"
        echo "tools/test: $name whole $alone: a fault, not a pass (see $out/$name.log)"
      else
        alone="failed again alone"
      fi
      cases="${cases:+$cases; }$alone"
    fi
    count "$name whole in one process${cases:+ ($cases)}" "$rc"
  done < "$out/binaries"
}

# summarise: the closing lines over every count; returns the run's status
summarise() {
  local f
  for f in "${failures[@]}"; do echo "tools/test: failed: $f"; done
  echo "tools/test: $passed passed, $failed failed"
  return "$status"
}
