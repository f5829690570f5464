#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it against the simulated device.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
scripts/build.sh build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_TESTS=OFF

echo "run: the program and the simulated device are not built yet; the link core"
echo "run: library was built, and its tests run with scripts/test.sh"
