#!/usr/bin/env bash
# Cross-builds the Windows program build/win/vantrel-installer.exe (and the
# Windows test programs) with Debian's mingw-w64. Installs the packages of
# scripts/packages-win.txt that are missing (as root; otherwise names them and
# stops), fetches minizip's sources from Debian's zlib source package and
# OpenSSL's and zstd's from Debian's openssl and libzstd source packages into
# build/win-deps/ (a deb-src
# entry is given to apt for those calls and nothing else changes in the system's
# apt setup), builds OpenSSL's static libraries for Windows there once, and
# builds the artwork generator for this machine, which the cross-build runs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/install-packages.sh scripts/packages-win.txt setup-win

# ---- Debian source packages: zlib (for minizip), OpenSSL and zstd ----
DEPS=$ROOT/build/win-deps
mkdir -p "$DEPS"
APT=
cleanup() { [ -z "$APT" ] || rm -rf "$APT"; }
trap cleanup EXIT
# Unpacks Debian's source package PKG into build/win-deps/ unless a folder
# matching GLOB is there already.
fetch_source() {
  local pkg=$1 glob=$2
  if ls -d "$DEPS"/$glob >/dev/null 2>&1; then return; fi
  if [ -z "$APT" ]; then
    APT=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-apt.XXXXXX")
    mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$APT/parts"
    # The deb-src entry mirrors the system's own Debian entry (its URI, release and
    # key), read from its apt sources; apt is pointed at a private list and cache.
    . /etc/os-release
    local uri= key= f
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      uri=$(awk -v rel="$VERSION_CODENAME" '
        /^URIs:/ { u = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == rel) s = 1 }
        /^$/ { if (s && u != "") { print u; exit } u = ""; s = 0 }
        END { if (s && u != "") print u }' "$f")
      key=$(awk '/^Signed-By:/ { print $2; exit }' "$f")
      [ -n "$uri" ] && break
    done
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
      uri=$(awk -v rel="$VERSION_CODENAME" '$1 == "deb" && $0 ~ " " rel " " { for (i = 2; i <= NF; i++) if ($i ~ /:\/\//) { print $i; exit } }' /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || { echo "setup-win: no Debian entry for $VERSION_CODENAME in the apt sources" >&2; exit 1; }
    {
      echo "Types: deb-src"
      echo "URIs: $uri"
      echo "Suites: $VERSION_CODENAME"
      echo "Components: main"
      [ -n "$key" ] && echo "Signed-By: $key"
    } >"$APT/parts/src.sources"
    apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$APT/parts"
              -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache" -o "APT::Sandbox::User=root")
    apt-get "${apt_opts[@]}" -qq update
  fi
  echo "setup-win: fetching the source package $pkg"
  (cd "$DEPS" && apt-get "${apt_opts[@]}" -qq source "$pkg" >/dev/null)
}

fetch_source zlib 'zlib-*/contrib/minizip/unzip.c'
MINIZIP=$(ls -d "$DEPS"/zlib-*/contrib/minizip | head -n1)
fetch_source openssl 'openssl-*/Configure'
OPENSSL_SRC=$(dirname "$(ls -d "$DEPS"/openssl-*/Configure | head -n1)")
fetch_source libzstd 'libzstd-*/lib/zstd.h'
ZSTD_LIB=$(dirname "$(ls -d "$DEPS"/libzstd-*/lib/zstd.h | head -n1)")

# ---- OpenSSL for Windows: static libssl and libcrypto, built once ----
# Only what the installer uses is built: TLS 1.2 and 1.3 clients, Ed25519, the
# usual ciphers; no engines or modules; only the libraries and their headers.
OPENSSL_WIN=$DEPS/openssl-win
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$OPENSSL_WIN/lib/libssl.a" ]; then
  echo "setup-win: building OpenSSL for Windows from $(basename "$OPENSSL_SRC") (a few minutes, once)"
  rm -rf "$DEPS/openssl-build"
  mkdir -p "$DEPS/openssl-build"
  (cd "$DEPS/openssl-build" &&
   perl "$OPENSSL_SRC/Configure" mingw64 --prefix="$OPENSSL_WIN" --libdir=lib \
     CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar RANLIB=x86_64-w64-mingw32-ranlib \
     RC=x86_64-w64-mingw32-windres \
     no-shared no-tests no-module no-engine no-dso no-legacy no-ui-console \
     no-ssl3 no-dtls no-srp no-psk no-comp no-ocsp no-cms no-ts no-ct no-deprecated \
     no-camellia no-idea no-seed no-cast no-bf no-rc2 no-rc4 no-md4 no-mdc2 no-whirlpool no-rmd160 \
     no-sm2 no-sm3 no-sm4 no-aria no-gost no-siphash no-scrypt no-des no-dsa no-ec2m \
     >openssl-configure.log 2>&1 &&
   make -j"$jobs" build_libs >openssl-build.log 2>&1 &&
   make install_dev >openssl-install.log 2>&1) || {
    echo "setup-win: the OpenSSL build failed; its logs are in $DEPS/openssl-build/" >&2
    exit 1
  }
fi

# ---- the artwork generator, for this machine ----
[ -f build/CMakeCache.txt ] || cmake -S . -B build >/dev/null
cmake --build build --target vantrel_artgen >/dev/null

cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
  -DVANTREL_MINIZIP_SOURCE="$MINIZIP" -DVANTREL_OPENSSL_ROOT="$OPENSSL_WIN" -DVANTREL_ZSTD_SOURCE="$ZSTD_LIB" -DVANTREL_ARTGEN="$ROOT/build/art/vantrel_artgen" >/dev/null
cmake --build build/win -j"$jobs"
