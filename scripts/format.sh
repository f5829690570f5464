#!/usr/bin/env bash
# Formats every C++ file in the tree with the repository's .clang-format. The style
# inserts braces, which clang-format learned in version 15, so an older default
# clang-format is passed over for the versioned one that scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-16}
command -v "$formatter" >/dev/null || {
    echo "format: $formatter is missing; run scripts/setup.sh" >&2
    exit 1
}
git ls-files -z '*.cpp' '*.h' '*.mm' | xargs -0 "$formatter" -i
