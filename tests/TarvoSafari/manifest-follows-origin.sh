#!/usr/bin/env bash
# Configures the project twice in a scratch folder, with an extension origin and then without
# one: the host manifest the first wrote must be gone after the second, or the companion would
# go on installing a manifest for an extension this build no longer names.
set -euo pipefail
root="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
manifest="$scratch/TarvoSafari/com.tarvo.companion.safari.json"

cmake -S "$root" -B "$scratch" -G Ninja -DTARVO_TESTS=OFF -DTARVO_EXTENSION_ORIGIN=chrome-extension://abc/ >/dev/null
[ -f "$manifest" ] || { echo "configured with an origin, the build wrote no manifest" >&2; exit 1; }
cmake -S "$root" -B "$scratch" -G Ninja -DTARVO_TESTS=OFF -DTARVO_EXTENSION_ORIGIN= >/dev/null
[ ! -e "$manifest" ] || { echo "reconfigured without an origin, the build kept the old manifest" >&2; exit 1; }
echo "the manifest follows the origin"
