#!/usr/bin/env bash
# The installed application and its Debian package, as a user meets them:
# - "cmake --install" into a staging folder (DESTDIR): the programs, the desktop
#   entry (desktop-file-validate), the icons (PNGs of their sizes), the AppStream
#   metainfo (appstreamcli validate) and the manual pages (man renders them
#   without a warning) in their places;
# - the package of scripts/package.sh (free of lintian errors) installed with
#   dpkg -i; "vantrel-installer --help" and a headless install of the demo's
#   first release, served by nginx on 127.0.0.1, run from /usr/bin by an
#   unprivileged user in a project folder: the log in ~/.local/state/vantrel/,
#   nothing in the project folder, the destination exactly the release; root's
#   run writes nothing into /usr/bin either;
# - dpkg -r: nothing of the package is left.
# Needs root (dpkg -i, useradd); otherwise it says so and checks nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: the package test needs root (dpkg -i, useradd); not run"
  exit 0
fi
if dpkg-query -W -f='${Status}' vantrel-installer 2>/dev/null | grep -q 'install ok installed'; then
  echo "test-package: vantrel-installer is installed on this machine; remove it first (dpkg -r vantrel-installer)" >&2
  exit 1
fi
source scripts/demo-lib.sh
bash scripts/install-packages.sh scripts/packages-package.txt test-package
bash scripts/setup.sh >/dev/null

say() { printf '\n== test-package: %s\n' "$*"; }
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-package.XXXXXX")
chmod 755 "$WORK"  # the test user's home is inside
TEST_USER=vantrel-pkgtest
made_user=0
installed=0
cleanup() {
  demo_stop_server >/dev/null || true
  if [ "$installed" = 1 ]; then dpkg -r vantrel-installer >/dev/null 2>&1 || true; fi
  if [ "$made_user" = 1 ]; then userdel "$TEST_USER" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

checks=0
failed=0
check() {  # WHAT COMMAND...: runs COMMAND and reports WHAT as met or not
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "  ok    $what"
  else
    echo "  FAIL  $what" >&2
    failed=$((failed + 1))
  fi
}
quietly() {  # COMMAND...: its output only when it fails
  "$@" >"$WORK/output.txt" 2>&1 || { cat "$WORK/output.txt" >&2; return 1; }
}
png_of_size() { file "$1" | grep -q "PNG image data, $2 x $2, 8-bit/color RGBA"; }
man_without_warnings() {  # PAGE TEXT: man renders PAGE without a warning, and TEXT is in it
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$1" 2>&1 >"$WORK/page.txt")
  [ -z "$warnings" ] || { echo "$warnings" >&2; return 1; }
  grep -qF -- "$2" "$WORK/page.txt"
}
is_empty() { [ -d "$1" ] && [ -z "$(ls -A "$1")" ]; }

# ---------------------------------------------------------------------------
say "cmake --install into a staging folder"
STAGE=$WORK/stage
DESTDIR=$STAGE cmake --install build --prefix /usr >/dev/null
for f in bin/vantrel-installer bin/vantrel-publish share/applications/vantrel-installer.desktop \
         share/man/man1/vantrel-installer.1 share/man/man1/vantrel-publish.1; do
  check "/usr/$f is installed" test -s "$STAGE/usr/$f"
done
for size in 48 128 256; do
  check "the ${size}x${size} icon is a PNG of that size" \
    png_of_size "$STAGE/usr/share/icons/hicolor/${size}x${size}/apps/vantrel-installer.png" "$size"
done
metainfo=$(ls "$STAGE"/usr/share/metainfo/*.metainfo.xml)
check "desktop-file-validate accepts the desktop entry" \
  quietly desktop-file-validate "$STAGE/usr/share/applications/vantrel-installer.desktop"
check "appstreamcli validate --no-net accepts $(basename "$metainfo")" quietly appstreamcli validate --no-net "$metainfo"
check "man renders vantrel-installer(1) without warnings" \
  man_without_warnings "$STAGE/usr/share/man/man1/vantrel-installer.1" "--server_list=[https://]HOST[:PORT]"
check "man renders vantrel-publish(1) without warnings" \
  man_without_warnings "$STAGE/usr/share/man/man1/vantrel-publish.1" "--previous FILE"

# ---------------------------------------------------------------------------
say "The Debian package (scripts/package.sh)"
bash scripts/package.sh | grep '^package: '
DEB=$(ls build/vantrel-installer_*.deb)
check "the package is build/vantrel-installer_VERSION_ARCH.deb" \
  test "$DEB" = "build/vantrel-installer_$(dpkg-deb -f "$DEB" Version)_$(dpkg --print-architecture).deb"
dpkg -i "$DEB" >/dev/null
installed=1
check "dpkg -i installs it" sh -c "dpkg-query -W -f='\${Status}' vantrel-installer | grep -q 'install ok installed'"
dpkg-query -L vantrel-installer >"$WORK/package-files.txt"

# An unprivileged user, made for the test unless one of that name exists.
if ! id "$TEST_USER" >/dev/null 2>&1; then
  useradd --home-dir "$WORK/home" --create-home --shell /bin/sh "$TEST_USER"
  made_user=1
fi
USER_HOME=$(getent passwd "$TEST_USER" | cut -d: -f6)
as_user() { runuser -u "$TEST_USER" -- env -i HOME="$USER_HOME" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
rm -rf "$USER_HOME/.local/state/vantrel" "$USER_HOME/project" "$USER_HOME/Vantrel" "$USER_HOME/Vantrel 1.0"
as_user mkdir -p "$USER_HOME/project"
in_project() { as_user sh -c 'cd "$HOME/project" && exec "$@"' sh "$@"; }

say "vantrel-installer --help as $TEST_USER"
help=$(in_project vantrel-installer --help)
check "the usage text is printed" grep -q '^Usage: ' <<<"$help"
check "its log goes to ~/.local/state/vantrel/" test -s "$USER_HOME/.local/state/vantrel/Log.txt"

say "A headless install of the demo's first release as $TEST_USER"
demo_make_product "$WORK/product/Vantrel"
demo_write_os_rules "$WORK/os-rules.txt"
demo_publish /usr/bin/vantrel-publish "$WORK/product/Vantrel" "Vantrel 1.0" "$WORK/mirror" "$WORK/os-rules.txt" |
  tail -1
demo_serve "$WORK/mirror" "$WORK" nginx
demo_server_list /usr/bin/vantrel-publish "$WORK/mirror" "Vantrel 1.0"
status=0
in_project vantrel-installer --headless --accept_licence --modified=keep --server_list="127.0.0.1:$DEMO_PORT" \
  "$USER_HOME/Vantrel/" || status=$?
demo_stop_server >/dev/null
check "the install completes (status 0)" test "$status" = 0
# With programs in it the installed folder is named after the release.
dest=$USER_HOME/Vantrel/
[ -d "$dest" ] || dest="$USER_HOME/Vantrel 1.0/"
check "the destination holds exactly Vantrel 1.0" demo_check_release "$WORK/mirror" "Vantrel 1.0" "$dest" 3 6 "$WORK"
LOG=$USER_HOME/.local/state/vantrel/Log.txt
check "the log of the install is in ~/.local/state/vantrel/" grep -q -- "--headless" "$LOG"
check "the log's header names where it is" grep -qF "Log file:'$LOG'" "$LOG"
check "nothing is left in the folder the installer ran from" is_empty "$USER_HOME/project"
check "the state folder holds only the log" test "$(ls -A "$USER_HOME/.local/state/vantrel")" = Log.txt

say "vantrel-installer --help as root"
mkdir -p "$WORK/root-home" "$WORK/root-project"
(cd "$WORK/root-project" && env -i HOME="$WORK/root-home" PATH=/usr/bin:/bin vantrel-installer --help >/dev/null)
check "root's log goes to its state folder" test -s "$WORK/root-home/.local/state/vantrel/Log.txt"
check "nothing is written into /usr/bin" sh -c '! ls /usr/bin/Log.txt /usr/bin/MemoryLog.txt /usr/bin/crash_log.txt 2>/dev/null'
check "nothing is left in root's current folder" is_empty "$WORK/root-project"

# ---------------------------------------------------------------------------
say "dpkg -r"
dpkg -r vantrel-installer >/dev/null
installed=0
check "dpkg no longer lists the package" sh -c '! dpkg-query -L vantrel-installer >/dev/null 2>&1'
# What the package installed must be gone; a folder stays only while it holds
# something else or belongs to another package too.
left=()
while IFS= read -r path; do
  [ -e "$path" ] || continue
  if [ -d "$path" ] && { ! is_empty "$path" || dpkg-query -S "$path" >/dev/null 2>&1; }; then continue; fi
  left+=("$path")
done <"$WORK/package-files.txt"
check "nothing of the package is left" test ${#left[@]} -eq 0
[ ${#left[@]} -eq 0 ] || printf '    left: %s\n' "${left[@]}" >&2

echo
if [ "$failed" -ne 0 ]; then
  echo "test-package: $failed of $checks checks failed" >&2
  exit 1
fi
echo "test-package: all $checks checks met"
