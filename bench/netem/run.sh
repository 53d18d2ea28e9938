#!/usr/bin/env bash
# The network-emulation benchmark: the installer against `aria2c -j4 -x1 -c` +
# `unzip` + `md5sum` fetching the same release from nginx through an emulated
# link, in the same run. Needs root (network namespaces, TUN devices); without
# root it says so and exits 0. docs/PERFORMANCE.md describes it and its figures.
#
#   bench/netem/run.sh [--quick] [--files N] [--megabytes M] [--limit SECONDS]
#                      [--installer PATH] [--seed N] [--keep] [SCENARIO...]
#
# Scenarios (default: A B C D):
#   A  100 Mbit/s, 20 ms each way
#   B  50 Mbit/s, 80 ms each way, 1 % loss each way
#   C  as B, and every 8 s `ss -K` resets every established connection of the
#      server (port 80) in the server's namespace
#   D  two mirrors: a slow one (200 kB/s, 20 ms) listed first, and the fast one
#      (as A); our installer with both listed against ours with the fast one alone
#   E  a delta update over B's link: the data of build/bench/bench_delta_update
#      (made by its --prepare when missing; $VANTREL_DELTA_SCALE, default 1 and
#      0.25 with --quick), release 1 installed over a fast link into two folders
#      (untimed), then each updated to release 2: through the chunk store, and
#      with --no_chunks (whole archives); beside them rsync --checksum from an
#      rsync daemon in the server's namespace into a copy of release 1
#
# Two namespaces, vtb-client and vtb-server, hold the only addresses used
# (10.201.1.1 <-> 10.201.1.2 over the first link, 10.201.2.1 <-> 10.201.2.2 over
# the slow mirror's link in D); build/bench/vantrel-link joins them through TUN
# devices (this kernel has no netem qdisc). Every run gets a fresh link and
# nginx, and is stopped after --limit seconds (default 900; "did not finish").
# The release (default 403 files, 300 MB; --quick: 60 files, 30 MB and a
# 300 s limit) is published once into a cache folder below $VANTREL_BENCH_DIR
# (default /tmp)/vantrel-netem/ and kept there for later runs.
#
# --installer PATH (or $VANTREL_INSTALLER) measures another build of the
# installer. Both sides run under `nice -n 10`; the link and nginx do not.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)

FILES=403 MEGABYTES=300 LIMIT=900 SEED=1 KEEP=0 QUICK=0
INSTALLER=${VANTREL_INSTALLER:-$ROOT/build/vantrel-installer}
SCENARIOS=()
while [ $# -gt 0 ]; do
  case $1 in
    --quick) FILES=60 MEGABYTES=30 LIMIT=300 QUICK=1 ;;
    --files) FILES=$2; shift ;;
    --megabytes) MEGABYTES=$2; shift ;;
    --limit) LIMIT=$2; shift ;;
    --installer) INSTALLER=$2; shift ;;
    --seed) SEED=$2; shift ;;
    --keep) KEEP=1 ;;
    A | B | C | D | E) SCENARIOS+=("$1") ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "netem: unknown argument $1 (--help lists them)" >&2; exit 2 ;;
  esac
  shift
done
[ ${#SCENARIOS[@]} -gt 0 ] || SCENARIOS=(A B C D)

if [ "$(id -u)" != 0 ]; then
  echo "netem: skipped: needs root (network namespaces and TUN devices)"
  exit 0
fi
for tool in ip ss nginx aria2c unzip md5sum curl timeout rsync /usr/bin/time; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "netem: $tool is missing" >&2; exit 1; }
done
[ -c /dev/net/tun ] || { echo "netem: /dev/net/tun is missing" >&2; exit 1; }
[ -x "$INSTALLER" ] || { echo "netem: no installer at $INSTALLER" >&2; exit 1; }
INSTALLER=$(cd "$(dirname "$INSTALLER")" && pwd)/$(basename "$INSTALLER")
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

# The emulator, the product maker and the publishing tool, built if needed.
if [ -f "$ROOT/build/CMakeCache.txt" ]; then
  cmake --build "$ROOT/build" --target vantrel-link vantrel-netem-product vantrel-publish bench_delta_update >/dev/null
else
  bash "$ROOT/scripts/setup.sh" >/dev/null
fi
LINK=$ROOT/build/bench/vantrel-link
PUBLISH=$ROOT/build/vantrel-publish

NS_C=vtb-client NS_S=vtb-server
ADDR_FAST=10.201.1.2 ADDR_SLOW=10.201.2.2
RELEASE="Bench 1.0"
WORK=${VANTREL_BENCH_DIR:-/tmp}/vantrel-netem
CACHE=$WORK/cache-${FILES}files-${MEGABYTES}MB
OUT=$WORK/run-$(date +%Y%m%d-%H%M%S)
mkdir -p "$WORK" "$OUT"

say() { printf '%s\n' "$*"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

# ---------------------------------------------------------------------------
# Start and stop: every process below is ours and is ended by its id.
# ---------------------------------------------------------------------------
LINK_PID= NGINX_PIDS=() KILLER_STOP=
stop_net() {
  [ -n "$KILLER_STOP" ] && touch "$KILLER_STOP"
  KILLER_STOP=
  for pid in "${NGINX_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${NGINX_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  NGINX_PIDS=()
  if [ -n "$LINK_PID" ]; then
    kill "$LINK_PID" 2>/dev/null || true
    wait "$LINK_PID" 2>/dev/null || true
  fi
  LINK_PID=
}
cleanup() {
  stop_net
  for ns in $NS_C $NS_S; do
    if ip netns list | grep -qw "$ns"; then
      local pids
      pids=$(ip netns pids "$ns" 2>/dev/null || true)
      [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
      ip netns del "$ns" 2>/dev/null || true
    fi
  done
}
trap cleanup EXIT
trap 'echo "netem: interrupted" >&2; exit 130' INT TERM

cleanup  # what an earlier run that was killed outright may have left
for ns in $NS_C $NS_S; do
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
done

# ---------------------------------------------------------------------------
# The release, published once into the cache folder.
# ---------------------------------------------------------------------------
NEED_RELEASE=0
for s in "${SCENARIOS[@]}"; do [ "$s" = E ] || NEED_RELEASE=1; done
if [ "$NEED_RELEASE" = 1 ] && [ ! -f "$CACHE/ready" ]; then
  say "netem: publishing $FILES files, $MEGABYTES MB into $CACHE (once)"
  rm -rf "$CACHE" && mkdir -p "$CACHE/product"
  nice -n 10 "$ROOT/build/bench/vantrel-netem-product" "$CACHE/product/Vantrel" "$FILES" "$MEGABYTES" >/dev/null
  nice -n 10 "$PUBLISH" release --product "$CACHE/product/Vantrel" --name "$RELEASE" --out "$CACHE/mirror" --folder /m/ >/dev/null
  # What a complete folder holds, as "md5  path" lines; the archives with their sizes.
  (cd "$CACHE/product/Vantrel" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) >"$CACHE/expected.md5"
  (cd "$CACHE/mirror/m/$RELEASE/Vantrel" && find . -name '*.zip' -printf '%s\t%P\n' | LC_ALL=C sort -k2) >"$CACHE/archives.tsv"
  touch "$CACHE/ready"
fi
if [ "$NEED_RELEASE" = 1 ]; then
  ARCHIVES=$(wc -l <"$CACHE/archives.tsv")
  ARCHIVE_BYTES=$(awk -F'\t' '{ s += $1 } END { printf "%.0f", s }' "$CACHE/archives.tsv")
  say "netem: release \"$RELEASE\": $(wc -l <"$CACHE/expected.md5") files, $ARCHIVES archives of $(calc %.1f "$ARCHIVE_BYTES / 1e6") MB in all"
fi
say "netem: installer $INSTALLER; time limit $LIMIT s a run; logs in $OUT"

# ---------------------------------------------------------------------------
# The network of one run: links, addresses, nginx.
# ---------------------------------------------------------------------------
# start_link DIR SPEC...: each SPEC is "N,rate=..,delay=..[,loss=..]" for the
# link numbered N (devices vtbNc / vtbNs, addresses 10.201.N.1 / 10.201.N.2).
start_link() {
  local dir=$1 args=() spec n
  shift
  for spec in "$@"; do
    n=${spec%%,*}
    args+=(--link "vtb${n}c@$NS_C,vtb${n}s@$NS_S,${spec#*,}")
  done
  "$LINK" --seed "$SEED" "${args[@]}" >"$dir/link.ready" 2>"$dir/link.log" &
  LINK_PID=$!
  for _ in $(seq 100); do
    grep -q ready "$dir/link.ready" 2>/dev/null && break
    kill -0 "$LINK_PID" 2>/dev/null || { cat "$dir/link.log" >&2; return 1; }
    sleep 0.05
  done
  for spec in "$@"; do
    n=${spec%%,*}
    ip -n "$NS_C" addr add "10.201.$n.1" peer "10.201.$n.2" dev "vtb${n}c"
    ip -n "$NS_S" addr add "10.201.$n.2" peer "10.201.$n.1" dev "vtb${n}s"
    ip -n "$NS_C" link set "vtb${n}c" up mtu 1500
    ip -n "$NS_S" link set "vtb${n}s" up mtu 1500
  done
}

# start_nginx DIR ADDRESS [ROOT]: nginx in the server's namespace on ADDRESS:80
# serving ROOT (default the cache's mirror); its access log ($bytes_sent first)
# is DIR/access.log. The
# same settings as the tests' server (tests/support/nginx_conf.h), with
# keep-alive connections held long enough for a whole install.
start_nginx() {
  local dir=$1 addr=$2 root=${3:-$CACHE/mirror} token="vantrel-netem-$$-$RANDOM"
  mkdir -p "$dir"
  cat >"$dir/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid "$dir/nginx.pid";
error_log "$dir/error.log" warn;
events { worker_connections 1024; }
http {
  log_format bench '\$bytes_sent \$status \$connection \$connection_requests "\$request" "\$http_range"';
  access_log "$dir/access.log" bench;
  client_body_temp_path "$dir/client_body";
  proxy_temp_path "$dir/proxy";
  fastcgi_temp_path "$dir/fastcgi";
  uwsgi_temp_path "$dir/uwsgi";
  scgi_temp_path "$dir/scgi";
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 65;
  keepalive_requests 100000;
  server {
    listen $addr:80;
    root "$root";
    location = /.probe { return 200 "$token"; }
  }
}
EOF
  ip netns exec "$NS_S" "$NGINX" -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" >/dev/null 2>&1 &
  NGINX_PIDS+=($!)
  for _ in $(seq 100); do
    [ "$(ip netns exec "$NS_S" curl -s --max-time 1 "http://$addr/.probe" 2>/dev/null)" = "$token" ] && {
      : >"$dir/access.log"
      return 0
    }
    sleep 0.05
  done
  echo "netem: nginx did not start on $addr:" >&2
  cat "$dir/error.log" >&2
  return 1
}

# The server list naming the mirrors (host, description) in order.
server_list() {
  local args=()
  while [ $# -gt 0 ]; do
    args+=(--server "$1:80" /m/ "$2")
    shift 2
  done
  "$PUBLISH" serverlist --final "$RELEASE" "${args[@]}" --out "$CACHE/mirror/serverlist.txt" >/dev/null
}

# C's connection killer: every 8 s, `ss -K` in the server's namespace on every
# established connection of port 80, until DIR/stop exists.
start_killer() {
  local dir=$1
  KILLER_STOP=$dir/killer.stop
  ip netns exec "$NS_S" bash -c '
    for ((t = 1; ; t++)); do
      sleep 1
      [ -e "$1" ] && exit 0
      if ((t % 8 == 0)); then
        ss -K -t -n state established "( sport = :80 )" | tail -n +2 | wc -l >>"$2"
      fi
    done' _ "$KILLER_STOP" "$dir/killed.txt" &
}

# ---------------------------------------------------------------------------
# One timed run in the client's namespace.
# ---------------------------------------------------------------------------
# timed DIR COMMAND...: runs it under nice and the time limit; sets WALL (our
# own clock), CPU (user + system of the whole tree, from /usr/bin/time) and EXIT
# (124 or 137 when the limit ended it; "killed" when /usr/bin/time itself was
# ended from outside and left no figures).
timed() {
  local dir=$1 start user=0 sys=0
  shift
  start=$EPOCHREALTIME
  # In the background, so that a signal to this script runs its trap at once
  # rather than after the command (the trap ends whatever runs in the namespaces).
  ip netns exec "$NS_C" /usr/bin/time -f '%e %U %S %x' -o "$dir/time.txt" \
    timeout -k 10 "$LIMIT" nice -n 10 "$@" >"$dir/out.log" 2>&1 &
  wait $! || true
  WALL=$(calc %.2f "$EPOCHREALTIME - $start")
  EXIT=killed
  [ -s "$dir/time.txt" ] && read -r _ user sys EXIT < <(tail -n 1 "$dir/time.txt")
  CPU=$(calc %.2f "$user + $sys")
}

# check_folder FOLDER [MD5_LIST]: 0 when it holds exactly the files of the list
# ("md5  path" lines; default the release's), each with its MD5.
check_folder() {
  local list=${2:-$CACHE/expected.md5}
  [ -d "$1" ] || return 1
  (cd "$1" && md5sum -c --quiet "$list" >/dev/null 2>&1) || return 1
  # The installer's own records of the folder (.vantrel/) are not product files.
  diff <(cut -c35- "$list") <(cd "$1" && find . -type f -not -path './.vantrel/*' -printf '%P\n' |
    LC_ALL=C sort) >/dev/null
}

# finish_run DIR FOLDER [MD5_LIST]: the run's outcome from WALL/EXIT and the
# folder check (against MD5_LIST, default the release's), the server bytes from
# the access logs, the link's figures. Sets STATUS, BYTES.
finish_run() {
  local dir=$1 folder=$2 list=${3:-}
  sleep 2  # nginx logs a request cut off by the client's end once its connection closes
  stop_net
  BYTES=$(cat "$dir"/nginx*/access.log | awk '{ s += $1 } END { printf "%.0f", s }')
  local requests partial connections
  requests=$(cat "$dir"/nginx*/access.log | wc -l)
  partial=$(cat "$dir"/nginx*/access.log | awk '$2 == 206' | wc -l)
  connections=$(for log in "$dir"/nginx*/access.log; do awk -v f="$log" '{ print f, $3 }' "$log"; done | sort -u | wc -l)
  if [ "$EXIT" = 124 ] || [ "$EXIT" = 137 ]; then
    STATUS="did not finish within $LIMIT s"
  elif [ "$EXIT" = killed ]; then
    STATUS="ended from outside after $WALL s"
  elif [ "$EXIT" != 0 ]; then
    STATUS="failed (exit status $EXIT)"
  elif ! check_folder "$folder" "$list"; then
    STATUS="folder differs from the release"
  else
    STATUS=complete
  fi
  say "  $(basename "$dir"): $STATUS; wall $WALL s, CPU $CPU s ($(calc %.3f "$CPU / $WALL") of wall)"
  if [ -z "$list" ]; then
    say "    server sent $(calc %.1f "$BYTES / 1e6") MB = $(calc %.3f "$BYTES / $ARCHIVE_BYTES") x the archives;" \
      "$requests requests ($partial partial) on $connections connections"
  else
    say "    server sent $(calc %.2f "$BYTES / 1e6") MB in $requests requests ($partial partial) on $connections connections"
  fi
  [ -f "$dir/killed.txt" ] && say "    connections reset: $(awk '{ s += $1 } END { print s + 0 }' "$dir/killed.txt") in $(wc -l <"$dir/killed.txt") rounds"
  say "    link: $(grep -o 'cpu .*' "$dir/link.log")"
  grep -- '->' "$dir/link.log" | grep packets | sed 's/^vantrel-link: /    link /'
  [ "$KEEP" = 1 ] || rm -rf "$folder"
}

# ours DIR SERVER_LIST_HOST: our installer into an empty folder.
ours() {
  local dir=$1
  mkdir -p "$dir/config" "$dir/tmp" "$dir/dest"
  timed "$dir" env HOME="$dir" XDG_CONFIG_HOME="$dir/config" TMPDIR="$dir/tmp" "$INSTALLER" --headless \
    --accept_licence --server_list="$2:80" "$dir/dest/Vantrel/"
  finish_run "$dir" "$dir/dest/Vantrel"
}

# peer DIR HOST: aria2c -j4 -x1 -c over the archives' addresses, unzip of each
# archive in place, md5sum of the results.
peer() {
  local dir=$1 host=$2
  mkdir -p "$dir/dest"
  awk -F'\t' -v host="$host" -v release="${RELEASE// /%20}" -v dest="$dir/dest" '{
      path = $2; url = path; gsub(/ /, "%20", url)
      slash = match(path, /\/[^\/]*$/)
      printf "http://%s/m/%s/Vantrel/%s\n  dir=%s/%s\n  out=%s\n", host, release, url, dest,
        (slash ? substr(path, 1, slash - 1) : "."), (slash ? substr(path, slash + 1) : path)
    }' "$CACHE/archives.tsv" >"$dir/urls.txt"
  timed "$dir" bash -c '
    set -e
    aria2c -q -j4 -x1 -c --max-tries=0 --allow-overwrite=true --auto-file-renaming=false -i "$1/urls.txt"
    cd "$1/dest"
    find . -name "*.zip" -exec sh -c '\''unzip -q -o "$1" -d "${1%/*}" && rm "$1"'\'' _ {} \;
    md5sum -c --quiet "$2"' _ "$dir" "$CACHE/expected.md5"
  finish_run "$dir" "$dir/dest"
}

# ---------------------------------------------------------------------------
# Results
# ---------------------------------------------------------------------------
# bench NAME OURS PEER UNIT OURS_STATUS PEER_STATUS: a cost figure (ratio peer/ours);
# a side that did not complete is named after the figures.
bench() {
  local note=""
  [ "$5" = complete ] || note+=" ours_unfinished=\"$5\""
  [ "$6" = complete ] || note+=" peer_unfinished=\"$6\""
  say "BENCH $1 ours=$2$4 peer=$3$4 ratio=$(calc %.3f "$3 / $2")$note"
}

# scenario NAME OURS_LIST PEER? LINK_SPEC...: ours with the server list of the
# scenario's mirrors, then the peer against the first link's server.
run_scenario() {
  local s=$1 ss=$2
  shift 2
  local o=$OUT/$s-ours p=$OUT/$s-peer
  say "== netem $s: $*"
  mkdir -p "$o" "$p"
  start_link "$o" "$@"
  start_nginx "$o/nginx1" "$ADDR_FAST"
  server_list "$ADDR_FAST" "Emulated mirror"
  [ "$ss" = kill ] && start_killer "$o"
  ours "$o" "$ADDR_FAST"
  local ours_wall=$WALL ours_cpu=$CPU ours_bytes=$BYTES ours_status=$STATUS

  start_link "$p" "$@"
  start_nginx "$p/nginx1" "$ADDR_FAST"
  [ "$ss" = kill ] && start_killer "$p"
  peer "$p" "$ADDR_FAST"
  bench "netem_${s}_seconds" "$ours_wall" "$WALL" s "$ours_status" "$STATUS"
  bench "netem_${s}_server_bytes_per_archive_byte" "$(calc %.4f "$ours_bytes / $ARCHIVE_BYTES")" \
    "$(calc %.4f "$BYTES / $ARCHIVE_BYTES")" "" "$ours_status" "$STATUS"
  bench "netem_${s}_cpu_per_wall" "$(calc %.4f "$ours_cpu / $ours_wall")" "$(calc %.4f "$CPU / $WALL")" "" \
    "$ours_status" "$STATUS"
}

# D: ours with the slow mirror listed first and the fast one, against ours with
# the fast mirror alone (the "peer" of D's lines).
run_d() {
  local both=$OUT/D-ours-both-mirrors fast=$OUT/D-ours-fast-mirror-only
  local links=("1,rate=100mbit,delay=20ms" "2,rate=200kB,delay=20ms")
  say "== netem D: fast mirror ${links[0]#*,}; slow mirror ${links[1]#*,}"
  mkdir -p "$both" "$fast"
  start_link "$both" "${links[@]}"
  start_nginx "$both/nginx1" "$ADDR_FAST"
  start_nginx "$both/nginx2" "$ADDR_SLOW"
  server_list "$ADDR_SLOW" "Slow mirror" "$ADDR_FAST" "Fast mirror"
  ours "$both" "$ADDR_FAST"
  say "    bytes from the slow mirror: $(calc %.1f "$(awk '{ s += $1 } END { print s + 0 }' "$both/nginx2/access.log") / 1e6") MB"
  local both_wall=$WALL both_cpu=$CPU both_bytes=$BYTES both_status=$STATUS

  start_link "$fast" "${links[@]}"
  start_nginx "$fast/nginx1" "$ADDR_FAST"
  start_nginx "$fast/nginx2" "$ADDR_SLOW"
  server_list "$ADDR_FAST" "Fast mirror"
  ours "$fast" "$ADDR_FAST"
  bench netem_D_seconds "$both_wall" "$WALL" s "$both_status" "$STATUS"
  bench netem_D_server_bytes_per_archive_byte "$(calc %.4f "$both_bytes / $ARCHIVE_BYTES")" \
    "$(calc %.4f "$BYTES / $ARCHIVE_BYTES")" "" "$both_status" "$STATUS"
  bench netem_D_cpu_per_wall "$(calc %.4f "$both_cpu / $both_wall")" "$(calc %.4f "$CPU / $WALL")" "" \
    "$both_status" "$STATUS"
}

# E: a delta update over B's link. The data and the mirror are the delta-update
# benchmark's (its --prepare makes them once); release 1 is installed over a fast
# link into two folders, which are then updated to release 2 through the chunk
# store and with --no_chunks; rsync --checksum from a daemon in the server's
# namespace updates a copy of release 1 over the same link.
run_e() {
  local spec="1,rate=50mbit,delay=80ms,loss=1%" fast="1,rate=1000mbit,delay=1ms"
  local scale=${VANTREL_DELTA_SCALE:-}
  [ -n "$scale" ] || { [ "$QUICK" = 1 ] && scale=0.25 || scale=1; }
  local prepared data mirror r2list=$WORK/delta-scale$scale-r2.md5
  prepared=$(VANTREL_BENCH_DIR=${VANTREL_BENCH_DIR:-/tmp} VANTREL_DELTA_SCALE=$scale nice -n 10 \
    "$ROOT/build/bench/bench_delta_update" --prepare)
  data=$(sed -n 's/^data //p' <<<"$prepared")
  mirror=$(sed -n 's/^mirror //p' <<<"$prepared")
  [ -f "$r2list" ] || (cd "$data/r2/Vantrel" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) >"$r2list"
  say "== netem E: a delta update (data at scale $scale, $(du -sm "$data/r2/Vantrel" | cut -f1) MB) over ${spec#*,}"

  # Release 1 into both folders, untimed, over the fast link.
  local base=$OUT/E-install-r1 side
  mkdir -p "$base"
  start_link "$base" "$fast"
  start_nginx "$base/nginx1" "$ADDR_FAST" "$mirror"
  "$PUBLISH" serverlist --final r1 --server "$ADDR_FAST:80" / "Emulated mirror" --out "$mirror/serverlist.txt" >/dev/null
  for side in chunks archives; do
    local d=$OUT/E-$side
    mkdir -p "$d/config" "$d/tmp" "$d/dest"
    ip netns exec "$NS_C" env HOME="$d" XDG_CONFIG_HOME="$d/config" TMPDIR="$d/tmp" "$INSTALLER" --headless \
      --accept_licence --server_list="$ADDR_FAST:80" "$d/dest/Vantrel/" >"$d/install-r1.log" 2>&1 ||
      { say "  release 1 could not be installed into $d (see install-r1.log)"; stop_net; return 1; }
  done
  stop_net
  say "  release 1 installed into both folders"

  # The update, timed: through the chunk store, then with whole archives.
  local c_wall c_bytes c_status c_cpu
  for side in chunks archives; do
    local d=$OUT/E-$side option=
    [ "$side" = archives ] && option=--no_chunks
    start_link "$d" "$spec"
    start_nginx "$d/nginx1" "$ADDR_FAST" "$mirror"
    "$PUBLISH" serverlist --final r2 --server "$ADDR_FAST:80" / "Emulated mirror" --out "$mirror/serverlist.txt" >/dev/null
    timed "$d" env HOME="$d" XDG_CONFIG_HOME="$d/config" TMPDIR="$d/tmp" "$INSTALLER" --headless \
      --accept_licence --server_list="$ADDR_FAST:80" $option "$d/dest/Vantrel/"
    finish_run "$d" "$d/dest/Vantrel" "$r2list"
    if [ "$side" = chunks ]; then
      c_wall=$WALL c_bytes=$BYTES c_status=$STATUS c_cpu=$CPU
      # The installer's log is beside it (a build folder).
      cp "$(dirname "$INSTALLER")/Log.txt" "$d/Log.txt" 2>/dev/null || true
      grep '^Chunks:' "$d/Log.txt" 2>/dev/null | sed 's/^/    /' || true
    fi
  done
  local a_wall=$WALL a_bytes=$BYTES a_status=$STATUS

  # rsync: a daemon in the server's namespace holding release 2, into a copy of
  # release 1 (hard links; rsync renames each file it writes into place).
  local r=$OUT/E-rsync
  mkdir -p "$r"
  cp -al "$data/r1/Vantrel" "$r/dest"
  cat >"$r/rsyncd.conf" <<EOF
pid file = $r/rsyncd.pid
address = $ADDR_FAST
port = 873
use chroot = no
uid = root
gid = root
[r2]
path = $data/r2/Vantrel
read only = yes
EOF
  start_link "$r" "$spec"
  ip netns exec "$NS_S" rsync --daemon --config="$r/rsyncd.conf"
  for _ in $(seq 50); do [ -s "$r/rsyncd.pid" ] && break; sleep 0.1; done
  timed "$r" rsync -a --checksum --stats "rsync://$ADDR_FAST/r2/" "$r/dest/"
  kill "$(cat "$r/rsyncd.pid")" 2>/dev/null || true
  stop_net
  local r_bytes r_status=complete
  r_bytes=$(sed -n 's/^Total bytes received: //p' "$r/out.log" | tr -d ,)
  [ -n "$r_bytes" ] || r_bytes=0
  if [ "$EXIT" != 0 ]; then
    r_status="failed (exit status $EXIT)"
  elif ! check_folder "$r/dest" "$r2list"; then
    r_status="folder differs from the release"
  fi
  say "  $(basename "$r"): $r_status; wall $WALL s, CPU $CPU s; received $(calc %.2f "$r_bytes / 1e6") MB"
  [ "$KEEP" = 1 ] || rm -rf "$r/dest"

  bench netem_E_seconds "$c_wall" "$a_wall" s "$c_status" "$a_status"
  bench netem_E_MB "$(calc %.2f "$c_bytes / 1e6")" "$(calc %.2f "$a_bytes / 1e6")" MB "$c_status" "$a_status"
  bench netem_E_seconds_vs_rsync "$c_wall" "$WALL" s "$c_status" "$r_status"
  bench netem_E_MB_vs_rsync "$(calc %.2f "$c_bytes / 1e6")" "$(calc %.2f "$r_bytes / 1e6")" MB "$c_status" "$r_status"
  say "  CPU of the update through the chunk store: $c_cpu s"
}

for s in "${SCENARIOS[@]}"; do
  case $s in
    A) run_scenario A none "1,rate=100mbit,delay=20ms" ;;
    B) run_scenario B none "1,rate=50mbit,delay=80ms,loss=1%" ;;
    C) run_scenario C kill "1,rate=50mbit,delay=80ms,loss=1%" ;;
    D) run_d ;;
    E) run_e ;;
  esac
done
