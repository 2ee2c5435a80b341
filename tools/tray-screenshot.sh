#!/usr/bin/env bash
# Makes the README's picture of the tray menu: the tray test run against XFCE's panel under Xvfb,
# told to keep its picture of the open menu in docs/tray-menu.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh plain tarvo_companion_tests
TARVO_TRAY_SCREENSHOT="$PWD/docs/tray-menu.png" \
  build/tests/TarvoCompanion/tarvo_companion_tests --gtest_filter='MenuTrayDesktopTest.*'
