#!/usr/bin/env bash
# The program's main job on a fresh machine: sets up what is missing and builds,
# makes a sample product with two releases, signs and publishes both to a mirror in a
# temporary folder, serves the mirror over HTTP on 127.0.0.1, and lets the
# installer install the first release into an empty folder and then update it
# to the second. The server is stopped at the end; the folders stay for a look.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
source scripts/demo-lib.sh

# The installer opens its window when a display can be used; without one (or
# with VANTREL_DEMO_HEADLESS=1) it runs --headless in the terminal.
USE_WINDOW=$([ -n "${DISPLAY:-}" ] && [ -z "${VANTREL_DEMO_HEADLESS:-}" ] && echo 1 || echo 0)

say() { printf '\n== %s\n' "$*"; }
start=$(date +%s)

say "Setting up and building (scripts/setup.sh)"
bash scripts/setup.sh
# A display that cannot be opened (an ssh session without X forwarding) counts as none.
if [ "$USE_WINDOW" = 1 ] && ! xdpyinfo >/dev/null 2>&1; then
  echo "The display $DISPLAY cannot be opened: the installer runs in the terminal (--headless)."
  USE_WINDOW=0
fi
INSTALLER=$ROOT/build/vantrel-installer
PUBLISH=$ROOT/build/vantrel-publish
# VANTREL_DEMO_WINDOWS=1: the installs are made by the Windows program under wine
# (cross-built by scripts/setup-win.sh), in its window; it installs the files
# for Windows.
WINDOWS=${VANTREL_DEMO_WINDOWS:-0}
if [ "$WINDOWS" = 1 ]; then
  if [ "$USE_WINDOW" != 1 ]; then
    echo "demo: the Windows program needs a display (DISPLAY) for its window." >&2
    exit 1
  fi
  say "Cross-building the Windows program (scripts/setup-win.sh)"
  bash scripts/setup-win.sh
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-demo.XXXXXX")
PRODUCT1=$WORK/release-1/Vantrel
PRODUCT2=$WORK/release-2/Vantrel
MIRROR=$WORK/mirror
INSTALL_PARENT=$WORK/install
DEST=$INSTALL_PARENT/Vantrel/
NAME1="Vantrel 1.0"
NAME2="Vantrel 1.1"
mkdir -p "$PRODUCT1" "$MIRROR" "$INSTALL_PARENT" "$WORK/config" "$WORK/tmp"

# ---------------------------------------------------------------------------
# The sample product
# ---------------------------------------------------------------------------

say "Making a sample product in $PRODUCT1"
demo_make_product "$PRODUCT1"
demo_write_os_rules "$WORK/os-rules.txt"

# The second release: some files changed, some new (a plugin for every system),
# some gone (a whole aircraft among them).
mkdir -p "$(dirname "$PRODUCT2")"
cp -a "$PRODUCT1" "$PRODUCT2"
changed=("Airfoils/NACA 1007.afl" "Airfoils/NACA 1014.afl" "Aircraft/Cessna 172/Cessna 172.acf"
         "Aircraft/Baron 58/objects/panel.png" "Instructions/Read me first.txt" "Resources/text/language_3.txt"
         "Resources/sounds/engines.wav" "Vantrel-x86_64" "Vantrel.exe" "Output/preferences/Vantrel.prf")
for f in "${changed[@]}"; do printf 'changed in %s\n' "$NAME2" >>"$PRODUCT2/$f"; done
rm -r "$PRODUCT2/Aircraft/Stinson L-5"
rm "$PRODUCT2/Airfoils/NACA 1021.afl" "$PRODUCT2/Weather/METAR_5.rwx" "$PRODUCT2/Resources/bitmaps/interface/button_40.png"
for os in mac win lin os4 os5 lin64; do
  mkdir -p "$PRODUCT2/Resources/plugins/PluginAdmin"
  head -c $((100000 + RANDOM)) /dev/urandom >"$PRODUCT2/Resources/plugins/PluginAdmin/$os.xpl"
done
printf 'Plugin manager for every system\n' >"$PRODUCT2/Resources/plugins/PluginAdmin/readme.txt"
head -c 900000 /dev/urandom | base64 >"$PRODUCT2/Instructions/What is new in 1.1.pdf"

count() { find "$1" -type f | wc -l; }
megabytes() { du -sb "$1" | awk '{printf "%.1f MB", $1 / 1000000}'; }
echo "release 1: $(count "$PRODUCT1") files, $(megabytes "$PRODUCT1")"
echo "release 2: $(count "$PRODUCT2") files, $(megabytes "$PRODUCT2") (${#changed[@]} changed, 8 new, $(( $(count "$PRODUCT1") - $(count "$PRODUCT2") + 8 )) gone)"

# ---------------------------------------------------------------------------
# The mirror
# ---------------------------------------------------------------------------

say "Making a signing key; both releases and the server lists are signed with it"
# The installer trusts its public half (--trusted_key) and refuses anything on
# the mirror that it did not sign.
DEMO_KEY=$WORK/demo-signing.key
"$PUBLISH" keygen --out "$DEMO_KEY"

say "Publishing both releases to the mirror $MIRROR"
demo_publish "$PUBLISH" "$PRODUCT1" "$NAME1" "$MIRROR" "$WORK/os-rules.txt"
# The second release takes the histories from the first; its unchanged files'
# archives are taken over instead of compressed again.
demo_publish "$PUBLISH" "$PRODUCT2" "$NAME2" "$MIRROR" "$WORK/os-rules.txt" "$MIRROR/mirror/$NAME1/directory.txt.zip"

trap demo_stop_server EXIT

say "Serving the mirror on 127.0.0.1"
# VANTREL_DEMO_SERVER=python skips nginx (to try the fallback).
demo_serve "$MIRROR" "$WORK" "${VANTREL_DEMO_SERVER:-nginx python}"
PORT=$DEMO_PORT

# ---------------------------------------------------------------------------
# The installs
# ---------------------------------------------------------------------------

# A folder of this machine as the Windows program names it: wine's drive Z: is /.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

run_installer() {
  # The preferences file and the installer's temporary files stay in the demo's folder.
  if [ "$WINDOWS" = 1 ]; then
    echo "The Windows installer's window opens (under wine). In it: click INSTALL, then ACCEPT;"
    echo "when it says INSTALLATION COMPLETE!, click QUIT. The demo goes on after that."
    bash scripts/wine-run.sh "$ROOT/build/win/vantrel-installer.exe" --server_list="127.0.0.1:$PORT" \
      --trusted_key="$(windows_path "$DEMO_KEY.pub")" ${VANTREL_DEMO_ARGS:-} "$(windows_path "$DEST")"
  elif [ "$USE_WINDOW" = 1 ]; then
    echo "The installer window opens. In it: click INSTALL, then ACCEPT (below the licence);"
    echo "when it says INSTALLATION COMPLETE!, click QUIT. The demo goes on after that."
    # VANTREL_DEMO_ARGS: more options for the window (--trace_screen lets a script follow it).
    XDG_CONFIG_HOME=$WORK/config TMPDIR=$WORK/tmp "$INSTALLER" --server_list="127.0.0.1:$PORT" \
      --trusted_key="$DEMO_KEY.pub" ${VANTREL_DEMO_ARGS:-} "$DEST"
  else
    XDG_CONFIG_HOME=$WORK/config TMPDIR=$WORK/tmp "$INSTALLER" --headless --server_list="127.0.0.1:$PORT" \
      --trusted_key="$DEMO_KEY.pub" --accept_licence --modified=keep "$DEST"
  fi
}

# After an install with programs in it the installer names the folder after the release.
follow_rename() {  # RELEASE NAME
  if [ ! -d "$DEST" ] && [ -d "$INSTALL_PARENT/$1" ]; then DEST=$INSTALL_PARENT/$1/; fi
}

say "Installing $NAME1 into the empty folder $DEST"
demo_server_list "$PUBLISH" "$MIRROR" "$NAME1"
run_installer
follow_rename "$NAME1"

say "Updating $DEST to $NAME2: only what changed is downloaded, what is gone is deleted"
demo_server_list "$PUBLISH" "$MIRROR" "$NAME2"
run_installer
follow_rename "$NAME2"
demo_stop_server
# The changed files came as the chunks their older copies lacked: the log says how much that saved.
log=$ROOT/build/Log.txt
[ "$WINDOWS" = 1 ] && log=$ROOT/build/win/Log.txt
if [ -f "$log" ] && grep -q "^Chunks: [0-9]" "$log"; then
  grep "^Chunks: [0-9]" "$log" | tail -n 1 | tr -d '\r' | sed 's/^Chunks: /From the chunk store: /'
fi

# ---------------------------------------------------------------------------
# The check
# ---------------------------------------------------------------------------

say "Checking the destination against $NAME2's directory"
# This system's files: os_type 0, 3 and 6 (for Windows 0 and 2).
if [ "$WINDOWS" = 1 ]; then OS_A=2 OS_B=2; else OS_A=3 OS_B=6; fi
if demo_check_release "$MIRROR" "$NAME2" "$DEST" "$OS_A" "$OS_B" "$WORK"; then
  echo "The destination holds exactly $NAME2: $(wc -l <"$WORK/installed.txt") files, every MD5 as listed;"
  echo "files for other systems were left out, the files $NAME2 no longer has were deleted."
else
  [ "$USE_WINDOW" = 1 ] && echo "(Was each install started with INSTALL and ACCEPT, and left only at INSTALLATION COMPLETE!?)" >&2
  exit 1
fi

say "Done in $(( $(date +%s) - start )) seconds"
echo "The destination is:  $DEST"
echo "The mirror is:       $MIRROR"
echo "Everything is in $WORK (remove it when done)."
