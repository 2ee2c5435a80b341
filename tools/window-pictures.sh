#!/usr/bin/env bash
# Makes the README's pictures of the setup and operating windows: the windows' desktop tests run
# under Xvfb, once on a desktop that says nothing of its colour scheme and once on one that prefers
# dark, told to keep each window's picture in docs/. Each test runs in a process of its own, as
# ctest runs them: the tests' screen reader finds no window on a second desktop in one process.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/build.sh plain tarvo_companion_tests tarvo-companion
for dark in "" 1; do
  for test in SignsInFromTheWindowAndDoneAsksTheLoginQuestionOnTheDesktop TheOperatingWindowsSwitchFlipsThePermissionAndTheMenuFollows; do
    TARVO_WINDOW_PICTURES="$PWD/docs" TARVO_WINDOW_PICTURES_DARK="$dark" \
      timeout 300 build/tests/TarvoCompanion/tarvo_companion_tests --gtest_filter="SetupWindowDesktop.$test"
  done
done
