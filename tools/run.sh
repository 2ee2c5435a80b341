#!/usr/bin/env bash
# Builds and starts the companion.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
TARVO_SETUP=companion bash "$root/tools/build.sh" plain tarvo-companion
exec "$root/build/TarvoCompanion/tarvo-companion" "$@"
