#!/usr/bin/env bash
# Hostorix end to end under Wine, in a private network namespace with a Wine prefix of its own:
#   hostorix_e2e.sh <program folder> <win_drive.exe> <source dir> <Wine prefix>
# The program starts as the autostart starts it (its Run value present, "/AUTOSTART"), hidden,
# logging at once; it probes a loopback listener that goes away and comes back; its autostart
# box removes and writes the Run value; the end of the session (wineboot --end-session) makes it
# save its log, a valid RTF document "Protokoll vom <date time>.rtf" in its current folder with
# every line it logged.
set -euo pipefail
if [ -z "${ZK_HOSTORIX_NETNS:-}" ]; then
  exec unshare -n env ZK_HOSTORIX_NETNS=1 "$0" "$@"
fi
program=$(cd "$1" && pwd)
drive=$2
source=$3
export WINEPREFIX=$4
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
python=/usr/bin/python3
port=8080
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  # The wineserver of this test's own prefix (and every Wine process of it).
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- trace" >&2
  cat "$work/trace.txt" >&2 || true
  echo "--- messages" >&2
  cat "$work/messages.log" >&2 2>/dev/null || true
  exit 1
}
# Waits until the trace holds the log line (count times), at most 60 s.
wait_trace() {
  local text=$1 count=${2:-1} found
  for _ in $(seq 600); do
    found=$(awk -F '\t' -v text="$text" '$2 == "log" && index($0, text) { n++ } END { print n + 0 }' \
      "$work/trace.txt" 2> /dev/null || echo 0)
    [ "$found" -ge "$count" ] && return 0
    sleep 0.1
  done
  fail "no log line \"$text\" (${count}x) in the trace"
}
start_listener() {
  "$python" "$source/tests/windows/hostorix/listener.py" $port > "$work/listener.txt" &
  listener=$!
  pids+=("$listener")
  for _ in $(seq 100); do grep -q listening "$work/listener.txt" && return 0; sleep 0.05; done
  fail "the listener did not start"
}
run_value() {
  "$wine" reg query "$run_key" /v Hostorix 2>/dev/null | tr -d '\r' | grep -F Hostorix || true
}

# A display of its own, with a window manager.
Xvfb -displayfd 5 -nolisten tcp -screen 0 1024x768x24 5> "$work/display" 2>/dev/null &
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
# A window manager: without one, Wine waits two seconds for every window it hides.
openbox > /dev/null 2>&1 &
pids+=("$!")

# A user without journals or logs of earlier runs (this prefix is the test's own).
rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Local/hostorix "$WINEPREFIX"/drive_c/users/*/Protokoll\ vom\ *

# The program in a folder of its own (it keeps Hostorix.ini beside itself), started in another.
mkdir -p "$work/program" "$work/run"
cp -r "$program"/. "$work/program/"
exe_windows=$("$wine" winepath -w "$work/program/hostorix.exe" 2>/dev/null | tr -d '\r')
"$wine" reg add "$run_key" /v Hostorix /t REG_SZ /d "\"$exe_windows\" /AUTOSTART" /f > /dev/null 2>&1

start_listener
cd "$work/run"
HOSTORIX_TICK_MS=20 HOSTORIX_TRACE=1 HOSTORIX_PROBE_PORT=$port \
  HOSTORIX_TEST_MESSAGE_LOG="$work/messages.log" \
  "$wine" "$work/program/hostorix.exe" --host 127.0.0.1 /AUTOSTART > "$work/trace.txt" 2>&1 &
hostorix=$!
pids+=("$hostorix")

wait_trace "Protokollierung per Autostart gestartet."
wait_trace "OK: 127.0.0.1 ist online."
[ "$("$wine" "$drive" find 101 '&Start / Stopp' | tr -d '\r')" = hidden ] ||
  fail "the window is shown at an automatic start"
[ "$("$wine" "$drive" check 102 '&Autostart' | tr -d '\r')" = 1 ] ||
  fail "the autostart box is not ticked although the Run value is there"
[ "$("$wine" "$drive" check 101 '&Start / Stopp' | tr -d '\r')" = 1 ] ||
  fail "the start switch is not on"

# The server goes away and comes back.
kill "$listener"
wait "$listener" 2>/dev/null || true
wait_trace "ERROR: 127.0.0.1 ist nicht erreichbar!"
start_listener
wait_trace "OK: 127.0.0.1 ist online." 2

# The autostart box removes the Run value and writes it again.
"$wine" "$drive" click 102 '&Autostart' > /dev/null
[ -z "$(run_value)" ] || fail "the Run value is still there: $(run_value)"
"$wine" "$drive" click 102 '&Autostart' > /dev/null
value=$(run_value)
case "$value" in
  *hostorix.exe*/AUTOSTART*) ;;
  *) fail "the Run value is not written back: '$value'" ;;
esac

# The session ends.
"$wine" wineboot --end-session > /dev/null 2>&1 || true
for _ in $(seq 200); do kill -0 "$hostorix" 2>/dev/null || break; sleep 0.1; done
kill -0 "$hostorix" 2>/dev/null && fail "Hostorix still runs after the end of the session"
wait "$hostorix" || fail "Hostorix ended with code $?"

shopt -s nullglob
logs=("$work"/run/Protokoll\ vom\ *.rtf)
[ "${#logs[@]}" -eq 1 ] || fail "expected one saved log, found: $(ls "$work/run")"
[[ "$(basename "${logs[0]}")" =~ ^Protokoll\ vom\ [0-9]{2}\.[0-9]{2}\.[0-9]{4}\ [0-9]{2}-[0-9]{2}-[0-9]{2}\.rtf$ ]] ||
  fail "the log's name: ${logs[0]}"
grep -q "beendet\." "$work/trace.txt" || fail "no last line"
"$python" "$source/tests/windows/hostorix/check_rtf.py" "${logs[0]}" "$work/trace.txt" ||
  fail "the saved log is not the run's"
echo "hostorix end to end: ok"
