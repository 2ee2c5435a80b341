#!/usr/bin/env bash
# Runs the tests that start X servers, session buses, browsers or the companion itself, several
# copies of them at once, round after round, while busy loops keep the processors occupied, and
# prints how often each test ran and failed. A test that passes alone but fails here waits on
# something it does not wait for; the failures' output is kept for finding out what.
# Usage: tools/load-test.sh [-l] [-c COPIES] [-r ROUNDS] [-H HOGS] [-j JOBS] [-b BUILD] [PATTERN]
#   -l  lists the tests it would run, and runs nothing
#   -c  copies of the selection run at once in each round (3)
#   -r  rounds (1)
#   -H  busy loops beside them (one per processor)
#   -j  tests each copy runs at once (2)
#   -b  the build folder to test (build)
#   PATTERN narrows the selection to the tests whose names it matches (a ctest -R pattern).
# The tests are those of the test sources that use the desktop, bus, browser or program
# fixtures, plus the ctest tests that run a browser or the companion from a script. Nothing is
# built here: build first (tools/build.sh plain). Bound the whole run with `timeout`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

copies=3
rounds=1
hogs="$(nproc)"
jobs=2
build="$root/build"
listOnly=0
while getopts "lc:r:H:j:b:" option; do
  case "$option" in
    l) listOnly=1 ;;
    c) copies="$OPTARG" ;;
    r) rounds="$OPTARG" ;;
    H) hogs="$OPTARG" ;;
    j) jobs="$OPTARG" ;;
    b) build="$OPTARG" ;;
    *) sed -n '2,17p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
narrowing="${1:-}"

# What starts an X server, a bus, a browser or the companion; a header that includes one of
# these starts them too.
starters=(Support/DesktopSession.h Support/DesktopSessionTest.h Support/PrivateBus.h Support/PrivateBusTest.h
  Support/RunningProgram.h Support/DesktopOperatorRig.h Support/StandInAccessibilityBus.h
  TarvoCompanion/CompanionHome.h Platform/Chromium/)
# The include lines that name a starter, by its path or, from beside it, by its file name.
includes() {
  local starter
  for starter in "${starters[@]}"; do
    printf '#include "%s\n' "$starter"
    [[ "$starter" == */ ]] || printf '#include "%s"\n' "${starter##*/}"
  done
}
cd "$root/tests"
while :; do
  pattern="$(includes)"
  added=0
  while IFS= read -r header; do
    name="${header#./}"
    if [[ " ${starters[*]} " != *" $name "* ]]; then
      starters+=("$name")
      added=1
    fi
  done < <(grep -rlF --include='*.h' -f <(printf '%s\n' "$pattern") . || true)
  [ "$added" -eq 1 ] || break
done
pattern="$(includes)"
fixtures="$(grep -rlF --include='*.cpp' -f <(printf '%s\n' "$pattern") . |
  xargs grep -hoE '^(TYPED_)?TEST(_F|_P)?\(\s*[A-Za-z0-9_]+' | sed -E 's/.*\(\s*//' | sort -u | paste -sd'|')"
cd "$root"
chosen="(^|/)($fixtures)\\.|^(try_run_log_carries_no_token|page_scripts)\$"
names="$(ctest --test-dir "$build" -N -R "$chosen" | sed -nE 's/^ *Test +#[0-9]+: //p' | grep -E "${narrowing:-.}" || true)"
if [ -z "$names" ]; then
  echo "load-test: no tests selected in $build (is it built?)" >&2
  exit 2
fi
listed="$(wc -l <<<"$names")"
if [ "$listOnly" -eq 1 ]; then
  echo "$names"
  exit 0
fi
selection="^($(sed -E 's#[][\\.^$*+?(){}|]#\\&#g' <<<"$names" | paste -sd'|'))\$"

out="$(mktemp -d)"
hogPids=()
stopHogs() {
  for pid in "${hogPids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${hogPids[@]}"; do wait "$pid" 2>/dev/null || true; done
  hogPids=()
}
trap stopHogs EXIT
for ((i = 0; i < hogs; i++)); do
  (while :; do :; done) &
  hogPids+=($!)
done
echo "load-test: $listed tests, $copies copies at once, $jobs tests each, $rounds round(s), $hogs busy loops; output in $out"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for ((round = 1; round <= rounds; round++)); do
  copyPids=()
  for ((copy = 1; copy <= copies; copy++)); do
    ctest --test-dir "$build" -R "$selection" -j "$jobs" --timeout 300 \
      --output-on-failure >"$out/round$round-copy$copy.log" 2>&1 &
    copyPids+=($!)
  done
  for pid in "${copyPids[@]}"; do wait "$pid" || true; done
  failed="$(cat "$out"/round"$round"-copy*.log | grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*' || true)"
  echo "load-test: round $round of $rounds done, $failed failure(s)"
done
stopHogs

# One line a test: runs, failures, and how they failed. A parameterised test's name may carry the
# parameter as GoogleTest prints it ("  # GetParam() = ..."), blanks and all: it is left out.
grep -hE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$out"/*.log |
  sed -E 's/ +# GetParam\(\) = .* [.]+ *(\**[A-Za-z]+ .*)$/ . \1/' |
  sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [. ]*\**([A-Za-z]+).*/\1 \2/' |
  awk '{ runs[$1]++; if ($2 != "Passed") { failed[$1]++; how[$1] = how[$1] " " $2 } }
       END { for (t in runs) printf "%-100s %4d runs %4d failed%s\n", t, runs[t], failed[t], how[t] }' |
  sort -k4,4nr -k1,1 | tee "$out/summary.txt" | awk '$4 > 0'
total="$(awk '{ r += $2; f += $4 } END { printf "%d runs, %d failed", r, f }' "$out/summary.txt")"
echo "load-test: $total ($(wc -l <"$out/summary.txt") tests); every test in $out/summary.txt"
awk '$4 > 0 { failed = 1 } END { exit failed }' "$out/summary.txt"
