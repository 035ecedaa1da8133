#!/usr/bin/env bash
# Telvira for Windows end to end under Wine:
#   telvira_e2e.sh TELVIRA_EXE HELPER_EXE WINE_PREFIX SOURCE_DIR
#
# In a private network namespace (its own loopback, the FTP server on port 21) with a display of
# its own (Xvfb, openbox) and its own copy of the build tree's template Wine prefix (so that its wineserver
# runs inside the namespace):
#  1. Behind a router: the settings in the prefix's registry (HKCU\Software\VB and VBA Program
#     Settings\Telvira\Common: router mode, the echo service, the scrambled login),
#     telvira.exe /AUTOSTART --update timer --ftp-password-file ... goes to the notification area
#     at once, asks the echo service and publishes the call-link document with its address on the FTP server. The end
#     of the session (wineboot --end-session) stores the settings: the timer mode and
#     the password of the options (the password from a file whose folder has letters beyond
#     ASCII) are in the registry afterwards. A wrong option value ends the start with code 2.
#  2. Autostart: a click on the "&AutoStart" box writes the run entry (HKCU\...\Run, "Telvira" =
#     the program's path and /AUTOSTART); the next start finds the box ticked, and a click removes
#     the entry again.
# Exit code 77 (a skip) where no private network namespace can be made.
set -euo pipefail

if [ "${TELVIRA_E2E_INSIDE:-}" != 1 ]; then
  exe=$(realpath "$1")
  helper=$(realpath "$2")
  template=$3
  source=$(realpath "$4")
  if ! unshare -n true 2>/dev/null; then
    echo "SKIP: no private network namespace here (unshare -n needs root)"
    exit 77
  fi
  # The template prefix is made on its first use; once it is there it is only copied.
  "$source/scripts/wine-prefix" "$template"
  export TELVIRA_E2E_INSIDE=1
  exec unshare -n -- "$source/tests/windows/with-display" \
    bash "$0" "$exe" "$helper" "$template" "$source"
fi

exe=$1
helper=$2
template=$3
source=$4
ip link set lo up

work=$(mktemp -d /tmp/telvira-e2e.XXXXXX)
servers=()
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A window manager: without one Wine waits two seconds for every window it hides.
openbox >/dev/null 2>&1 &
servers+=($!)
for ((i = 0; i < 50; i++)); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

cp -a "$template" "$work/prefix"
export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine reads the command line's words in the locale's character set.
export LC_ALL=C.UTF-8
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)

title="Telvira (V2 Beta 1)"
autostart_box=1070 # IDC_AUTOSTARTCHK (publisher/win/TelviraResources.h)
key='HKCU\Software\VB and VBA Program Settings\Telvira\Common'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

fail() {
  echo "FAIL: $*"
  echo "--- telvira output"
  cat "$work"/telvira*.out 2>/dev/null || true
  echo "--- FTP commands"
  cat "$work/ftp.log" 2>/dev/null || true
  echo "--- echo requests"
  cat "$work/echo.log" 2>/dev/null || true
  echo "--- settings"
  "$wine" reg query "$key" 2>/dev/null | tr -d '\r' || true
  exit 1
}

# Runs the helper under Wine; its output without CR.
helper() { "$wine" "$helper" "$@" | tr -d '\r'; }

# The data of a registry value of type REG_SZ ("" and exit code 1 when there is none).
reg_value() {
  local out
  out=$("$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r') || return 1
  sed -n "s/^ *$2 \+REG_SZ \+//p" <<<"$out" | head -n 1
}

# Waits up to 60 s for a condition (a command).
wait_for() {
  local i
  for ((i = 0; i < 300; i++)); do
    if "$@"; then return 0; fi
    sleep 0.2
  done
  return 1
}

# The first line "PORT <n>" of a server's output file.
server_port() {
  local i
  for ((i = 0; i < 100; i++)); do
    if grep -q '^PORT ' "$1" 2>/dev/null; then
      sed -n 's/^PORT //p' "$1" | head -n 1
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Ends the Wine session as a log-off does (every program gets WM_QUERYENDSESSION and
# WM_ENDSESSION from Wine's own shutdown) and waits for Telvira's Wine process to end.
end_wine_session() {
  local i
  "$wine" wineboot --end-session >/dev/null 2>&1 || true
  for ((i = 0; i < 150; i++)); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.2
  done
  ! kill -0 "$1" 2>/dev/null || fail "Telvira did not end with the session"
  wait "$1" || true
}

# Ends the session for the running Telvira, with the messages sent to its windows by the
# test's helper, and waits for its Wine process.
end_session() {
  local answer
  answer=$(helper end-session "$title") || fail "end of the session: $answer"
  [ "$answer" = ended ] || fail "Telvira did not end with the session ($answer)"
  wait "$1" || true
}

mkdir -p "$work/ftp"
/usr/bin/python3 "$source/tests/fixtures/ftp_server.py" --root "$work/ftp" --port 21 \
  --user tester --password geheim --command-log "$work/ftp.log" >"$work/ftp.out" 2>&1 &
servers+=($!)
/usr/bin/python3 "$source/tests/fixtures/echo_server.py" --body 80.4.5.6 \
  --request-log "$work/echo.log" >"$work/echo.out" 2>&1 &
servers+=($!)
server_port "$work/ftp.out" >/dev/null || fail "the FTP server did not start: $(cat "$work/ftp.out")"
echo_port=$(server_port "$work/echo.out") || fail "the echo service did not start"

# ---- 1. Publishing behind a router; the settings stored at the end of the session ----------
# The stored login has an old password; the right one comes from a password file in a folder
# with letters beyond ASCII (the option's path crosses to Windows as UTF-8).
login=$(helper scramble 127.0.0.1 "" tester veraltet)
[ -n "$login" ] || fail "no scrambled login"
"$wine" reg add "$key" /v FTP /t REG_SZ /d "$login" /f >/dev/null
"$wine" reg add "$key" /v AccessType /t REG_SZ /d 1 /f >/dev/null
"$wine" reg add "$key" /v UpdateType /t REG_SZ /d 0 /f >/dev/null
"$wine" reg add "$key" /v LinkType /t REG_SZ /d 0 /f >/dev/null
"$wine" reg add "$key" /v EchoHost /t REG_SZ /d 127.0.0.1 /f >/dev/null
echo_url="http://127.0.0.1:$echo_port/cgi-bin/tlv_tell_ip.pl?tlv2"
"$wine" reg add "$key" /v EchoUrl /t REG_SZ /d "$echo_url" /f >/dev/null
"$wine" reg delete "$run_key" /v Telvira /f >/dev/null 2>&1 || true

printf '[ConferenceShortcut]\r\nConfName = 80.4.5.6\r\nAddress = 80.4.5.6\r\nCallFlags = 65551\r\nTransport = 1\r\nComment1 = Made with Telvira 1.99\r\nComment2 = Visit www.brisolde.example - Your Freeware Source' >"$work/expected.cnf"
published() { cmp -s "$work/ftp/netmeeting.cnf" "$work/expected.cnf"; }

mkdir -p "$work/Paßwörter"
printf 'geheim\r\n' >"$work/Paßwörter/ftp.txt"
password_file=$("$wine" winepath -w "$work/Paßwörter/ftp.txt" | tr -d '\r')

# A wrong option value: the program says so (exit code 2) and runs nothing.
code=0
"$wine" "$exe" --update manchmal >"$work/telvira0.out" 2>&1 || code=$?
[ "$code" = 2 ] || fail "--update manchmal ended with $code, not 2"
[ "$(reg_value "$key" UpdateType)" = 0 ] || fail "a refused start changed the settings"

TELVIRA_TICK_MS=20 "$wine" "$exe" /AUTOSTART --update timer --ftp-password-file "$password_file" \
  >"$work/telvira1.out" 2>&1 &
telvira=$!
wait_for published || fail "no call-link document with the echoed address on the FTP server"
grep -q '^GET /cgi-bin/tlv_tell_ip.pl?tlv2' "$work/echo.log" || fail "the echo service was not asked"
grep -q '^RNTO netmeeting.cnf' "$work/ftp.log" || fail "the document did not replace the published one in one step"
[ "$(helper visible "$title")" = 0 ] || fail "started with /AUTOSTART and a complete login, the window is shown"
end_wine_session "$telvira"
# The document was written briefly into the program's folder and is gone after the upload; only
# an upload that the end of the session cut off (its STOR not followed by the RNTO) may leave it.
cut_off() { [ "$(grep -E '^(STOR|RNTO) ' "$work/ftp.log" | tail -n 1 | cut -d' ' -f1)" = STOR ]; }
[ ! -e "$(dirname "$exe")/netmeeting.cnf" ] || cut_off ||
  fail "the local copy of the document is left in the program's folder"

[ "$(reg_value "$key" UpdateType)" = 1 ] || fail "the timer mode of --update was not stored"
[ "$(reg_value "$key" AccessType)" = 1 ] || fail "the router mode was not kept"
stored=$(helper unscramble "$(reg_value "$key" FTP)")
[ "$stored" = $'127.0.0.1\t\ttester\tgeheim\t' ] || fail "the stored login is \"$stored\""
[ "$(reg_value "$key" EchoUrl)" = "$echo_url" ] || fail "the echo address was not kept"
echo "ok: published 80.4.5.6 behind the router; the settings were stored at the end of the session"

# ---- 2. The autostart box writes and removes the run entry ----------------------------------
program_path=$("$wine" winepath -w "$exe" | tr -d '\r')
"$wine" "$exe" >"$work/telvira2.out" 2>&1 &
telvira=$!
[ "$(helper checked "$title" $autostart_box)" = 0 ] || fail "the autostart box is ticked without a run entry"
[ "$(helper click "$title" $autostart_box)" = 1 ] || fail "a click did not tick the autostart box"
wait_for reg_value "$run_key" Telvira >/dev/null || fail "ticking the box wrote no run entry"
# The path in quotes where it holds a blank (else Windows would start the path's first word).
run_entry="$program_path /AUTOSTART"
[[ "$program_path" == *" "* ]] && run_entry="\"$program_path\" /AUTOSTART"
[ "$(reg_value "$run_key" Telvira)" = "$run_entry" ] ||
  fail "the run entry is \"$(reg_value "$run_key" Telvira)\", not \"$run_entry\""
end_session "$telvira"

"$wine" "$exe" >"$work/telvira3.out" 2>&1 &
telvira=$!
[ "$(helper checked "$title" $autostart_box)" = 1 ] || fail "with the run entry the box is not ticked at the start"
[ "$(helper click "$title" $autostart_box)" = 0 ] || fail "a click did not clear the autostart box"
gone() { ! reg_value "$run_key" Telvira >/dev/null; }
wait_for gone || fail "clearing the box did not remove the run entry"
end_session "$telvira"
echo "ok: the autostart box wrote and removed the run entry"
