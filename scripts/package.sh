#!/usr/bin/env bash
# Builds the Debian package build/vantrel-installer_VERSION_ARCH.deb: sets up and
# builds the project (scripts/setup.sh), packs the installed layout with CPack
# (its dependencies computed by dpkg-shlibdeps from the linked libraries) and
# checks it with lintian, failing on any error lintian reports. The packages
# this needs are listed in scripts/packages-package.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh scripts/packages-package.txt package
bash scripts/setup.sh
rm -f build/vantrel-installer_*.deb
(cd build && cpack -G DEB >cpack.log 2>&1) || { cat build/cpack.log >&2; exit 1; }
deb=$(ls build/vantrel-installer_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Suggests
lint_status=0
lintian --fail-on error --info "$deb" >build/lintian.log 2>&1 || lint_status=$?
# As root lintian says on every run that it would rather not be.
grep -v '^running with root privileges' build/lintian.log || true
if [ "$lint_status" -ne 0 ]; then
  echo "package: lintian reports errors in $deb (status $lint_status)" >&2
  exit 1
fi
echo "package: lintian reports no errors"
