#!/usr/bin/env bash
# Usage: package.sh
# Builds and checks every release package: the Debian packages
# (scripts/package-debian.sh, which needs no mingw) and the Windows zip
# (scripts/package-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=timed.sh
source scripts/timed.sh
timed scripts/package-debian.sh
timed scripts/package-windows.sh
