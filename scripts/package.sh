#!/usr/bin/env bash
# Builds the Debian package of KivoTransfer: build/package/kivotransfer_VERSION_ARCH.deb.
# Install it with: sudo apt install ./build/package/kivotransfer_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh build/package -DCMAKE_BUILD_TYPE=Release -DKIVO_TESTS=OFF -DKIVO_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
(cd build/package && cpack -G DEB)
ls build/package/kivotransfer_*.deb
