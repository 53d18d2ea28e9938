# The demo's pieces, shared by scripts/demo.sh and the package test
# (scripts/test-package.sh): a sample product with two releases, a mirror served
# over HTTP on 127.0.0.1, the server list, and the check that a folder holds
# exactly a release. Sourced by bash scripts that run with "set -euo pipefail".

# demo_make_product DIR: the sample product's first release, in DIR.
demo_make_product() {
  local root=$1
  # make_file PATH BYTES KIND: KIND text compresses well, data somewhat, noise not at all.
  make_file() {
    local path=$root/$1 size=$2 kind=$3
    mkdir -p "$(dirname "$path")"
    case $kind in
      text) yes "$1: line $RANDOM of the sample product, with some words to compress" | head -c "$size" >"$path" ;;
      data) head -c $((size * 3 / 4 + 3)) /dev/urandom | base64 -w 0 | head -c "$size" >"$path" ;;
      noise) head -c "$size" /dev/urandom >"$path" ;;
    esac
  }
  mkdir -p "$root"
  set +o pipefail  # "yes" and "base64" end by SIGPIPE when "head" has its bytes
  RANDOM=7
  for i in $(seq 1 80); do make_file "Airfoils/NACA $((1000 + i * 7)).afl" $((2000 + RANDOM % 20000)) text; done
  for plane in "Cessna 172" "Baron 58" "KingAir C90" "Boeing 747" "Stinson L-5" "Space Shuttle"; do
    make_file "Aircraft/$plane/$plane.acf" $((200000 + RANDOM * 10)) data
    for part in fuselage wing_left wing_right tail panel cockpit; do
      make_file "Aircraft/$plane/objects/$part.obj" $((10000 + RANDOM * 3)) text
      make_file "Aircraft/$plane/objects/$part.png" $((40000 + RANDOM * 5)) noise
    done
    make_file "Aircraft/$plane/sounds/engine.wav" $((300000 + RANDOM * 10)) data
  done
  make_file "Aircraft/Boeing 747/objects/paint.png" 12000000 noise
  for i in $(seq 1 20); do make_file "Instructions/Manual chapter $i.pdf" $((50000 + RANDOM * 15)) data; done
  make_file "Instructions/Read me first.txt" 4000 text
  for f in "FMS plans/KSEA-KPDX.fms" "FMS plans/EDDF-LOWW.fms" "logbooks/Logbook.txt" "situations/Approach.sit" \
           "situations/Crosswind.sit" "movies/README.txt" "preferences/Vantrel.prf"; do
    make_file "Output/$f" $((500 + RANDOM % 5000)) text
  done
  for i in $(seq 1 40); do make_file "Resources/bitmaps/interface/button_$i.png" $((3000 + RANDOM)) noise; done
  for i in $(seq 1 30); do make_file "Resources/sounds/alert/sound_$i.wav" $((20000 + RANDOM * 2)) data; done
  for i in $(seq 1 12); do make_file "Resources/text/language_$i.txt" $((10000 + RANDOM)) text; done
  make_file "Resources/default scenery/earth.dat" 30000000 data
  make_file "Resources/default scenery/earth nav data/apt.dat" 8000000 text
  make_file "Resources/sounds/engines.wav" 6000000 data
  for i in $(seq 1 25); do make_file "Custom Scenery/Sample Airport/objects/hangar_$i.obj" $((5000 + RANDOM)) text; done
  for i in $(seq 1 5); do make_file "Weather/METAR_$i.rwx" $((1000 + RANDOM % 3000)) text; done
  make_file "Resources/plugins/shared/readme.txt" 3000 text
  make_file "Vantrel.exe" 2500000 noise
  make_file "Vantrel.app/Contents/MacOS/Vantrel" 2600000 noise
  make_file "Vantrel-x86_64" 2400000 noise
  chmod +x "$root/Vantrel-x86_64" "$root/Vantrel.app/Contents/MacOS/Vantrel"
  set -o pipefail
}

# demo_write_os_rules FILE: which files are for which system.
demo_write_os_rules() {
  cat >"$1" <<'RULES'
# Which files are for which system (0 every system, 1 Macintosh, 2 Windows,
# 3 Linux, 4 and 5 only those, 6 systems 6 and 3). The first match wins.
Vantrel.app/*                   1
*.exe                           2
Vantrel-x86_64                  3
Resources/plugins/*/mac.xpl     1
Resources/plugins/*/win.xpl     2
Resources/plugins/*/lin.xpl     3
Resources/plugins/*/os4.xpl     4
Resources/plugins/*/os5.xpl     5
Resources/plugins/*/lin64.xpl   6
RULES
}

# The private key releases and server lists are signed with; none when empty.
DEMO_KEY=${DEMO_KEY:-}

# demo_publish PUBLISH PRODUCT NAME MIRROR RULES [PREVIOUS_DIRECTORY_FILE]: the
# release NAME of PRODUCT on MIRROR, in its server folder /mirror/ (signed with
# DEMO_KEY when set).
demo_publish() {
  local publish=$1 product=$2 name=$3 mirror=$4 rules=$5 previous=${6:-}
  "$publish" release --product "$product" --name "$name" --out "$mirror" --folder /mirror/ \
    --os-rules "$rules" ${previous:+--previous "$previous"} ${DEMO_KEY:+--sign "$DEMO_KEY"}
}

# The server: DEMO_PORT and DEMO_SERVER_PID once demo_serve has started it.
DEMO_SERVER_PID=
DEMO_PORT=
demo_stop_server() {
  if [ -n "$DEMO_SERVER_PID" ] && kill -0 "$DEMO_SERVER_PID" 2>/dev/null; then
    kill "$DEMO_SERVER_PID" 2>/dev/null || true
    wait "$DEMO_SERVER_PID" 2>/dev/null || true
    echo "Stopped the server (process $DEMO_SERVER_PID)."
  fi
  DEMO_SERVER_PID=
}

# Answers the probe with this run's token: then this very server is up.
DEMO_TOKEN="vantrel-demo-$$"
demo_probe() { [ "$(curl -s --max-time 1 "http://127.0.0.1:$1/.probe" 2>/dev/null)" = "$DEMO_TOKEN" ]; }
demo_wait_until_up() {  # PORT: 0 once the server answers, 1 when it died or stayed silent
  for _ in $(seq 1 100); do
    kill -0 "$DEMO_SERVER_PID" 2>/dev/null || return 1
    demo_probe "$1" && return 0
    sleep 0.05
  done
  return 1
}

demo_start_nginx() {  # PORT MIRROR WORK
  local dir=$3/nginx
  mkdir -p "$dir"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid "$dir/nginx.pid";
error_log "$dir/error.log" warn;
events { worker_connections 256; }
http {
  access_log "$dir/access.log";
  client_body_temp_path "$dir/client_body";
  proxy_temp_path "$dir/proxy";
  fastcgi_temp_path "$dir/fastcgi";
  uwsgi_temp_path "$dir/uwsgi";
  scgi_temp_path "$dir/scgi";
  default_type application/octet-stream;
  sendfile on;
  server {
    listen 127.0.0.1:$1;
    root "$2";
    location = /.probe { return 200 "$DEMO_TOKEN"; }
  }
}
CONF
  local nginx
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  [ -x "$nginx" ] || return 1
  "$nginx" -p "$dir" -c "$dir/nginx.conf" -e "$dir/error.log" >/dev/null 2>&1 &
  DEMO_SERVER_PID=$!
  demo_wait_until_up "$1"
}

demo_start_python() {  # PORT MIRROR WORK
  command -v python3 >/dev/null || return 1
  printf '%s' "$DEMO_TOKEN" >"$2/.probe"
  python3 -m http.server "$1" --bind 127.0.0.1 --directory "$2" >"$3/http.server.log" 2>&1 &
  DEMO_SERVER_PID=$!
  demo_wait_until_up "$1"
}

# demo_serve MIRROR WORK [SERVERS]: serves MIRROR on a free port of 127.0.0.1 with
# the first of SERVERS ("nginx python" by default) that starts; sets DEMO_PORT.
demo_serve() {
  local mirror=$1 work=$2 server port
  DEMO_PORT=
  for server in ${3:-nginx python}; do
    for port in $(shuf -i 20000-60000 -n 8); do
      if "demo_start_$server" "$port" "$mirror" "$work"; then
        DEMO_PORT=$port
        echo "$server serves $mirror at http://127.0.0.1:$DEMO_PORT/ (process $DEMO_SERVER_PID)"
        return 0
      fi
      demo_stop_server >/dev/null
    done
  done
  echo "demo: could not start nginx or python3's http.server on 127.0.0.1" >&2
  return 1
}

# demo_server_list PUBLISH MIRROR NAME: the server list offering release NAME
# from the mirror demo_serve serves (signed with DEMO_KEY when set).
demo_server_list() {
  "$1" serverlist --final "$3" --server "127.0.0.1:$DEMO_PORT" /mirror/ "Local demo mirror" --out "$2/serverlist.txt" \
    ${DEMO_KEY:+--sign "$DEMO_KEY"}
}

# demo_check_release MIRROR NAME DEST OS_A OS_B WORK: 0 when DEST holds exactly
# the files release NAME lists for os_type 0, OS_A and OS_B, each with its MD5.
demo_check_release() {
  local mirror=$1 name=$2 dest=$3 os_a=$4 os_b=$5 work=$6
  # The current version of every path this system installs, from the directory
  # file, as "md5  path" lines for md5sum.
  unzip -p "$mirror/mirror/$name/directory.txt.zip" directory.txt | awk -v a="$os_a" -v b="$os_b" '
    $1 == "DIR" { prefix = substr($0, index($0, " ") + 1); sub(/^[^\/]*\//, "", prefix); next }
    $1 == "FILE" {
      line = $0; for (k = 1; k <= 7; k++) { sub(/^[ \t]*[^ \t]+[ \t]+/, "", line) }
      path = prefix line; os[path] = $3; sig[path] = $7; if (!(path in seen)) { seen[path] = 1; order[n++] = path }
    }
    END { for (i = 0; i < n; i++) { p = order[i]; if (sig[p] != "GONE" && (os[p] == 0 || os[p] == a || os[p] == b)) print sig[p] "  " p } }
  ' >"$work/expected.md5"
  # .vantrel/ holds the installer's records of the folder, not product files.
  (cd "$dest" && find . -type f -not -path './.vantrel/*' -printf '%P\n' | LC_ALL=C sort) >"$work/installed.txt"
  cut -c35- "$work/expected.md5" | LC_ALL=C sort >"$work/expected.txt"
  if (cd "$dest" && md5sum -c --quiet "$work/expected.md5") && diff "$work/expected.txt" "$work/installed.txt" >/dev/null; then
    return 0
  fi
  echo "the destination differs from $name:" >&2
  diff "$work/expected.txt" "$work/installed.txt" >&2 || true
  return 1
}
