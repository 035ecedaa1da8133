#!/usr/bin/env bash
# Runs one network test program of the Windows build under Wine inside a private network
# namespace of its own, with the test servers it talks to:
#   run_in_private_network.sh SOURCE_DIR WINE_RUN BASE_PREFIX TEST.exe [gtest options...]
# SOURCE_DIR is the project's root (for tests/fixtures), WINE_RUN is scripts/wine-run, and
# BASE_PREFIX the build tree's Wine prefix (made here at its first use). The prefix is copied for
# the run, so that a wineserver of its own starts inside the namespace (Wine's sockets are the
# wineserver's). The servers' ports and folders reach the program in environment variables.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  src=$1 wine_run=$2 base=$3
  shift 3
  # The build tree's prefix, made once (the first test to need it makes it, under a lock).
  (
    flock 9
    if [ ! -f "$base/system.reg" ]; then
      WINEPREFIX=$base WINEDEBUG=-all /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
      WINEPREFIX=$base /usr/lib/wine/wineserver -w || true
    fi
  ) 9>"$base.lock"
  exec unshare -n "$0" --inside "$src" "$wine_run" "$base" "$@"
fi
shift
src=$1 wine_run=$2 base=$3 exe=$4
shift 4
ip link set lo up

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX=$work/wine /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a fixture server; its port (the "PORT <n>" line it prints first) goes into the variable.
start() {
  local var=$1 script=$2
  shift 2
  local out=$work/$var.out
  /usr/bin/python3 "$src/tests/fixtures/$script" "$@" >"$out" 2>"$work/$var.err" &
  pids+=($!)
  local i
  for i in $(seq 1 200); do
    if grep -q '^PORT ' "$out" 2>/dev/null; then
      export "$var=$(sed -n 's/^PORT \([0-9]*\).*/\1/p' "$out" | head -n1)"
      return
    fi
    sleep 0.05
  done
  echo "$script did not start: $(cat "$work/$var.err")" >&2
  exit 1
}

# The IP-echo service: answering, answering with an HTTP error, never answering, redirecting.
export ECHO_LOG=$work/echo.log
start ECHO_PORT echo_server.py --body 203.0.113.5 --request-log "$ECHO_LOG" --log-host
start ECHO_404_PORT echo_server.py --status 404
start ECHO_STALL_PORT echo_server.py --mode stall
start ECHO_REDIRECT_PORT echo_server.py \
  --redirect-to "http://127.0.0.1:$ECHO_PORT/cgi-bin/tlv_tell_ip.pl?tlv2"
start ECHO_LONG_PORT echo_server.py --body-length 3000

# The FTP server (user tester, password geheim) with the folder htdocs, and one that stops
# answering after the login.
export FTP_ROOT=$work/ftp FTP_LOG=$work/ftp.log FTP_STALL_LOG=$work/ftp-stall.log
mkdir -p "$FTP_ROOT/htdocs" "$work/ftp-stall"
start FTP_PORT ftp_server.py --root "$FTP_ROOT" --command-log "$FTP_LOG"
start FTP_STALL_PORT ftp_server.py --root "$work/ftp-stall" --command-log "$FTP_STALL_LOG" \
  --stall-after-login

# Two adapters (the ends of a veth pair), one with a private and one with a public address,
# beside the loopback, for the address list (Wine lists one address per adapter).
export PRIVATE_ADDRESS=192.168.7.10 PUBLIC_ADDRESS=198.51.100.7
if ip link add netTest0 type veth peer name netTest1 2>/dev/null; then
  ip addr add "$PRIVATE_ADDRESS/24" dev netTest0
  ip addr add "$PUBLIC_ADDRESS/24" dev netTest1
  ip link set netTest1 up
  ip link set netTest0 up
else
  export PRIVATE_ADDRESS= PUBLIC_ADDRESS=
fi
export EXPECTED_HOST_NAME=$(hostname)

cp -a "$base" "$work/wine"
export WINEPREFIX=$work/wine
set +e
"$wine_run" "$exe" "$@"
rc=$?
set -e
exit $rc
