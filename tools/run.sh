#!/usr/bin/env bash
# Builds and starts the companion.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# A first build takes minutes and shows only the compiler's progress: say what it is for first.
if [ ! -x "$root/build/TarvoCompanion/tarvo-companion" ]; then
  echo "tarvo run: building the companion (tarvo-companion) into $root/build; the first build takes a few minutes, and the companion starts once it is done" >&2
fi
TARVO_SETUP=companion bash "$root/tools/build.sh" plain tarvo-companion
exec "$root/build/TarvoCompanion/tarvo-companion" "$@"
