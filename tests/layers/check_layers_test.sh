#!/usr/bin/env bash
# Shows that check_layers.sh finds upward includes, written with their folder or bare,
# and passes a tree whose includes point down: check_layers_test.sh CHECK_SCRIPT.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/{platform,link,client,skin,app,sim}
touch "$tree"/platform/WinTypes.h "$tree"/client/DtpClient.h "$tree"/app/KivoApp.h
printf '#include "platform/WinTypes.h"\n' > "$tree"/link/DtpComm.cpp
printf '#include "DtpClient.h"\n#include "link/DtpComm.h"\n' > "$tree"/sim/DeviceService.cpp
touch "$tree"/link/DtpComm.h
if ! bash "$check" "$tree" > /dev/null; then
    echo "a tree whose includes point down was refused"
    exit 1
fi

printf '#include "app/KivoApp.h"\n' > "$tree"/skin/SkinButton.cpp
printf '#include "DtpClient.h"\n' > "$tree"/link/DtpObject.cpp
printf '#include "KivoApp.h"\n' > "$tree"/sim/main.cpp
if report=$(bash "$check" "$tree"); then
    echo "upward includes were not found"
    exit 1
fi
for expected in "skin/SkinButton.cpp (skin) includes app/KivoApp.h (app)" \
    "link/DtpObject.cpp (link) includes client/DtpClient.h (client)" \
    "sim/main.cpp (sim) includes app/KivoApp.h (app)"; do
    if ! grep -qF "$expected" <<< "$report"; then
        echo "missing from the report: $expected"
        echo "$report"
        exit 1
    fi
done
echo "upward includes found"
