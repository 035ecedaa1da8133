#!/usr/bin/env bash
# Runs one network test program of the Windows build under Wine inside a private network and
# mount namespace of its own, with the test servers it talks to:
#   run_in_private_network.sh SOURCE_DIR WINE_RUN BASE_PREFIX TEST.exe [gtest options...]
# SOURCE_DIR is the project's root (for tests/fixtures), WINE_RUN is scripts/wine-run, and
# BASE_PREFIX the build tree's template Wine prefix (build-windows/wine-template, made here at its
# first use; no program runs in it, so it never changes while it is copied). It is copied for
# the run, so that a wineserver of its own starts inside the namespace (Wine's sockets are the
# wineserver's). The servers' ports and folders reach the program in environment variables.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
  src=$1 wine_run=$2 base=$3
  shift 3
  # The template prefix, made once (the first test to need it makes it, under a lock).
  "$src/scripts/wine-prefix" "$base"
  exec unshare -n -m "$0" --inside "$src" "$wine_run" "$base" "$@"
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

# The same service over https. The test's own authority is the system's only trusted one here
# (mounted over /etc/ssl/certs, where Wine takes the trusted root certificates from); its
# certificate for localhost holds that name only, so that 127.0.0.1 does not match. Beside it a
# server with a certificate of its own that nobody trusts, and one that redirects from https to
# http.
tls=$work/tls
mkdir -p "$tls/trusted"
ossl() { openssl "$@" >/dev/null 2>&1; }
ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
ossl req -x509 "${ec[@]}" -days 30 -subj "/CN=Netvira Test CA" -keyout "$tls/ca-key.pem" \
  -out "$tls/ca.pem" -addext basicConstraints=critical,CA:TRUE \
  -addext keyUsage=critical,keyCertSign,cRLSign
ossl req "${ec[@]}" -subj /CN=localhost -keyout "$tls/localhost-key.pem" -out "$tls/localhost.csr"
printf 'subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n' >"$tls/localhost.ext"
ossl x509 -req -in "$tls/localhost.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca-key.pem" \
  -CAcreateserial -out "$tls/localhost.pem" -extfile "$tls/localhost.ext" -days 30
ossl req -x509 "${ec[@]}" -days 30 -subj /CN=localhost -keyout "$tls/self-key.pem" \
  -out "$tls/self.pem" -addext subjectAltName=DNS:localhost
cp "$tls/ca.pem" "$tls/trusted/ca-certificates.crt"
mount --make-rprivate /
mount --bind "$tls/trusted" /etc/ssl/certs
export ECHO_TLS_LOG=$work/echo-tls.log ECHO_TLS_SELF_LOG=$work/echo-tls-self.log
start ECHO_TLS_PORT echo_server.py --tls-cert "$tls/localhost.pem" \
  --tls-key "$tls/localhost-key.pem" --request-log "$ECHO_TLS_LOG"
start ECHO_TLS_SELF_PORT echo_server.py --tls-cert "$tls/self.pem" --tls-key "$tls/self-key.pem" \
  --request-log "$ECHO_TLS_SELF_LOG"
start ECHO_TLS_DOWNGRADE_PORT echo_server.py --tls-cert "$tls/localhost.pem" \
  --tls-key "$tls/localhost-key.pem" \
  --redirect-to "http://127.0.0.1:$ECHO_PORT/cgi-bin/tlv_tell_ip.pl?tlv2"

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
