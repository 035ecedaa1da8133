#!/usr/bin/env bash
# Installs this build into a temporary prefix and checks the layout; builds the Debian package,
# checks its control fields and that its dependencies are met here; unpacks it into a temporary
# root and starts both programs from <root>/usr/bin, through their links: --version, --help
# (which must name the help page in the unpacked program folder) and --headless, ended by
# SIGTERM as systemd ends a service.
#
# install_test.sh <build dir> <layout.txt> <cmake> <cpack> <project version>
# Exit code 77 (skipped): cpack or dpkg-deb is missing.
set -euo pipefail

build=$1
layout=$2
cmake=$3
cpack=$4
version=$5

if [ ! -x "$cpack" ] && ! command -v "$cpack" >/dev/null; then
  echo "SKIP: cpack ($cpack) is missing, so no package can be built"
  exit 77
fi
if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: dpkg-deb is missing, so no Debian package can be built or unpacked"
  exit 77
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
die() {
  echo "FAIL: $*"
  exit 1
}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/install_test.XXXXXX")
tmp=$(cd -P "$tmp" && pwd)
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  chmod -R u+w "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

programs=(telvira hostorix)
declare -A title=([telvira]=Telvira [hostorix]=Hostorix)

# The unit's value of a key, first occurrence ("" when there is none).
unit_value() {
  sed -n "s/^$2=//p" "$1" | head -n 1
}

# Checks an installed tree against layout.txt: every entry there, nothing else.
check_tree() {
  local prefix=$1 exec_prefix=$2
  local kind path arg expected=()
  while IFS=$'\t' read -r kind path arg; do
    expected+=("$path")
    local file=$prefix/$path
    case $kind in
      program)
        if [ -L "$file" ] || [ ! -f "$file" ] || [ ! -x "$file" ]; then
          fail "$file is not an executable file"
        fi
        ;;
      data)
        if [ -L "$file" ] || [ ! -f "$file" ]; then
          fail "$file is missing or not a plain file"
        elif ! cmp -s "$file" "$arg"; then
          fail "$file differs from its source $arg"
        fi
        ;;
      link)
        if [ ! -L "$file" ]; then
          fail "$file is not a symbolic link"
        else
          [ "$(readlink "$file")" = "$arg" ] ||
            fail "$file links to '$(readlink "$file")', not to '$arg'"
          local resolved wanted
          resolved=$(readlink -e "$file" || true)
          wanted=$(cd -P "$(dirname "$file")" && readlink -m "$arg")
          if [ -z "$resolved" ] || [ "$resolved" != "$wanted" ]; then
            fail "$file does not resolve to $wanted"
          fi
        fi
        ;;
      unit)
        check_unit "$file" "$arg" "$exec_prefix"
        ;;
      *)
        die "unknown entry '$kind' in $layout"
        ;;
    esac
  done <"$layout"

  local want have
  want=$(printf '%s\n' "${expected[@]}" | sort)
  have=$(cd "$prefix" && find . \( -type f -o -type l \) -printf '%P\n' | sort)
  if [ "$want" != "$have" ]; then
    fail "$prefix holds other files than it should:"
    diff <(echo "$want") <(echo "$have") | sed -n 's/^[<>]/  &/p' || true
  fi

  local program
  for program in "${programs[@]}"; do
    local desktop=$prefix/share/applications/$program.desktop
    if ! command -v desktop-file-validate >/dev/null; then
      fail "desktop-file-validate is missing (package desktop-file-utils, see scripts/setup)"
    elif ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
      fail "desktop-file-validate $desktop: $out"
    fi
    grep -qx "Exec=$program" "$desktop" || fail "$desktop: no line Exec=$program"
    grep -qx "Icon=$program" "$desktop" || fail "$desktop: no line Icon=$program"
    grep -qx "Name=${title[$program]}" "$desktop" || fail "$desktop: no line Name=${title[$program]}"
    grep -q "^Categories=Network;" "$desktop" || fail "$desktop: not in the category Network"
  done
}

# A systemd user unit that starts <exec_prefix>/bin/<program> --headless.
check_unit() {
  local unit=$1 program=$2 exec_prefix=$3
  [ -f "$unit" ] || {
    fail "$unit is missing"
    return
  }
  local key want
  declare -A wants=(
    [ExecStart]="$exec_prefix/bin/$program --headless"
    [Restart]=on-failure
    [TimeoutStopSec]=70
    [WantedBy]=default.target
  )
  if [ "$program" = hostorix ]; then
    wants[StateDirectory]=hostorix
    wants[WorkingDirectory]=%S/hostorix
  fi
  for key in "${!wants[@]}"; do
    want=${wants[$key]}
    [ "$(unit_value "$unit" "$key")" = "$want" ] || fail "$unit: $key is not '$want'"
  done
  [ -n "$(unit_value "$unit" Description)" ] || fail "$unit: no Description"
}

# systemd's own check of the unit files, where systemd-analyze is there: the units' programs
# must exist, so this runs on the installed prefix.
verify_units() {
  local prefix=$1
  if ! command -v systemd-analyze >/dev/null; then
    echo "note: systemd-analyze is missing; the unit files were checked by their keys only"
    return
  fi
  local runtime=$tmp/systemd-runtime out
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  if ! out=$(XDG_RUNTIME_DIR=$runtime systemd-analyze --user verify \
    "$prefix"/lib/systemd/user/*.service 2>&1) || [ -n "$out" ]; then
    fail "systemd-analyze --user verify: $out"
  fi
}

echo "== cmake --install into a temporary prefix"
prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  die "cmake --install failed: $(cat "$tmp/install.log")"
check_tree "$prefix" "$prefix"
verify_units "$prefix"
# The programs in the install are those of the build, with the build's copies of their files.
for program in "${programs[@]}"; do
  for file in "$prefix/lib/$program"/*; do
    name=$(basename "$file")
    [ "$name" = "$program" ] && continue
    cmp -s "$file" "$build/lib/$program/$name" ||
      fail "$file differs from the build's copy $build/lib/$program/$name"
  done
done

echo "== cpack -G DEB"
pkgdir=$tmp/package
(cd "$tmp" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$pkgdir") \
  >"$tmp/cpack.log" 2>&1 || die "cpack failed: $(cat "$tmp/cpack.log")"
debs=("$pkgdir"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  die "cpack made no single .deb: ${debs[*]}"
fi
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "telvira-hostorix_${version}_${arch}.deb" ] ||
  fail "the package is called $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = telvira-hostorix ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = net ] || fail "Section: $(field Section)"
[ "$(field Maintainer)" = "Brisolde <info@brisolde.example>" ] ||
  fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Recommends)" = xdg-utils ] || fail "Recommends: $(field Recommends)"
depends=$(field Depends)
echo "Depends: $depends"
for needed in 'libqt6core6' 'libqt6widgets6' 'libqt6network6' 'libcurl' 'qt6-qpa-plugins'; do
  grep -Eq "(^|[ ,|])$needed" <<<"$depends" || fail "Depends names no $needed*"
done

# Every dependency (one alternative of each group) is installed here in a fitting version, so
# `apt-get install ./<deb>` has what it needs on a machine set up like this one.
IFS=',' read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
  met=no
  IFS='|' read -ra alternatives <<<"$group"
  for alternative in "${alternatives[@]}"; do
    if [[ $alternative =~ ^[[:space:]]*([^[:space:]:(]+)(:[a-z0-9]+)?[[:space:]]*(\(([<>=]+)[[:space:]]*([^)[:space:]]+)\))?[[:space:]]*$ ]]; then
      name=${BASH_REMATCH[1]} op=${BASH_REMATCH[4]} wanted=${BASH_REMATCH[5]}
    else
      fail "cannot read the dependency '$alternative'"
      continue
    fi
    while read -r status installed; do
      [ "$status" = ii ] || continue
      if [ -z "$op" ] || dpkg --compare-versions "$installed" "$op" "$wanted"; then
        met=yes
      fi
    done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' "$name" 2>/dev/null || true)
  done
  [ $met = yes ] || fail "the dependency '$group' is not installed here"
done

echo "== dpkg-deb -x into a temporary root"
root=$tmp/root
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x failed"
check_tree "$root/usr" /usr

# The program folders as a user meets them after an installation: not writable, so that the
# programs keep their settings and files in the user's folders. Root writes anywhere, so for
# root the unpacked tree is mounted read-only in a mount namespace of the programs' own.
chmod -R a-w "$root/usr"
in_root=()
if [ -w "$root/usr/lib/hostorix" ]; then
  if unshare --mount true 2>/dev/null; then
    # shellcheck disable=SC2016  # $1 and $@ are the inner shell's
    in_root=(unshare --mount sh -c 'mount --bind -o ro "$1" "$1" && shift && exec "$@"' sh
      "$root/usr")
  else
    echo "note: the unpacked program folders stay writable here (root without mount namespaces)"
  fi
fi

# Runs a program from the unpacked root without a display, as a service or a shell would.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${in_root[@]}" "$@"
}

for program in "${programs[@]}"; do
  link=$root/usr/bin/$program
  if out=$(run "$link" --version 2>"$tmp/stderr"); then
    [[ $(head -n 1 <<<"$out") == "${title[$program]} "* ]] ||
      fail "$program --version printed '$out'"
  else
    fail "$program --version ended with $?: $out $(cat "$tmp/stderr")"
  fi
  if out=$(run "$link" --help 2>"$tmp/stderr"); then
    last=$(tail -n 1 <<<"$out")
    [ "$last" = "Hilfe: $root/usr/lib/$program/hilfe.htm" ] ||
      fail "$program --help: the last line is '$last', not 'Hilfe: $root/usr/lib/$program/hilfe.htm'"
  else
    fail "$program --help ended with $?: $out $(cat "$tmp/stderr")"
  fi
done

# Waits (a minute at most) until one of the files has a line matching the pattern, as long as
# the process runs.
await_line() {
  local pid=$1 pattern=$2 i
  shift 2
  for ((i = 0; i < 600; i++)); do
    grep -Eqs -- "$pattern" "$@" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Sends SIGTERM and waits for the end; sets ended_with to the exit code (KILLED when the
# process did not end within 90 seconds). Not in a subshell: only this shell can wait for it.
terminate() {
  local pid=$1 i
  ended_with=0
  kill -TERM "$pid"
  for ((i = 0; i < 900; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" || ended_with=$?
      return
    fi
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  ended_with=KILLED
}

# A fresh user for a program: home, settings, runtime folder and working folder in tmp.
make_user() {
  local dir=$1
  mkdir -p "$dir/home" "$dir/config" "$dir/cache" "$dir/runtime" "$dir/work"
  chmod 700 "$dir/runtime"
}
# Its environment, into the array user_env.
set_user_env() {
  local dir=$1
  user_env=("HOME=$dir/home" "XDG_CONFIG_HOME=$dir/config" "XDG_CACHE_HOME=$dir/cache"
    "XDG_RUNTIME_DIR=$dir/runtime")
}

echo "== hostorix --headless"
# A listener on loopback for the probes; it notes each connection it takes.
/usr/bin/python3 -c '
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(64)
print(server.getsockname()[1], flush=True)
while True:
    connection, _ = server.accept()
    connection.close()
    with open(sys.argv[1], "a") as taken:
        taken.write("taken\n")
' "$tmp/connections" >"$tmp/port" &
started+=($!)
for ((i = 0; i < 100; i++)); do
  [ -s "$tmp/port" ] && break
  sleep 0.1
done
port=$(cat "$tmp/port")
[ -n "$port" ] || die "the loopback listener did not start"

user=$tmp/hostorix
make_user "$user"
mkdir -p "$user/config/Hostorix"
printf '[Options]\nServer=127.0.0.1\nInterval=0\n' >"$user/config/Hostorix/Hostorix.ini"
if [ ${#in_root[@]} -eq 0 ] && [ -w "$root/usr/lib/hostorix" ]; then
  # A writable program folder holds the settings (see above).
  cp "$user/config/Hostorix/Hostorix.ini" "$root/usr/lib/hostorix/"
fi
set_user_env "$user"
env -C "$user/work" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${user_env[@]}" \
  HOSTORIX_TICK_MS=20 HOSTORIX_PROBE_PORT="$port" "${in_root[@]}" \
  "$root/usr/bin/hostorix" --headless >"$user/out" 2>"$user/err" &
pid=$!
started+=("$pid")
# The probe reached the listener: the result line of a server that is reachable.
if await_line "$pid" 'OK: 127\.0\.0\.1 ist online\.' "$user/out"; then
  terminate "$pid"
  [ "$ended_with" = 0 ] || fail "hostorix --headless ended with $ended_with after SIGTERM"
  [ -s "$tmp/connections" ] || fail "no probe reached the listener"
  logs=("$user/work"/Protokoll\ vom\ *.rtf)
  if [ ${#logs[@]} -ne 1 ] || [ ! -f "${logs[0]}" ]; then
    fail "no log 'Protokoll vom *.rtf' in the working folder: $(ls -A "$user/work")"
  else
    grep -aq '127\.0\.0\.1 ist online' "${logs[0]}" || fail "the saved log lacks the result line"
  fi
else
  fail "hostorix --headless showed no reachable result"
fi
echo "-- its standard output:"
cat "$user/out"
echo "-- its standard error:"
cat "$user/err"

echo "== telvira --headless"
user=$tmp/telvira
make_user "$user"
set_user_env "$user"
env -C "$user/work" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${user_env[@]}" \
  "${in_root[@]}" \
  "$root/usr/bin/telvira" --headless >"$user/out" 2>"$user/err" &
pid=$!
started+=("$pid")
# Running once it has said something: its first status text or message, each a line with a
# time stamp (yyyy.mm.dd hh:mm:ss).
if await_line "$pid" '^[0-9]{4}\.[0-9]{2}\.[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ' "$user/out" \
  "$user/err"; then
  terminate "$pid"
  [ "$ended_with" = 0 ] || fail "telvira --headless ended with $ended_with after SIGTERM"
  [ -f "$user/config/Telvira/Telvira.conf" ] ||
    fail "telvira --headless stored no settings in \$XDG_CONFIG_HOME/Telvira/Telvira.conf"
else
  fail "telvira --headless said nothing, or ended before SIGTERM"
fi
echo "-- its standard output:"
cat "$user/out"
echo "-- its standard error:"
cat "$user/err"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
