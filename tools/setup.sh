#!/usr/bin/env bash
# Installs the Debian packages the companion, or the companion and its tests, need.
# Does nothing when all of them are present already.
set -euo pipefail

# Usage: tools/setup.sh [companion|tests]
#   companion  what building and running the companion needs
#   tests      that, and what its tests, benchmarks and fuzz targets need (the default)
what="${1:-tests}"

companion=(
  build-essential cmake ninja-build pkg-config
  libcurl4-openssl-dev nlohmann-json3-dev libsqlite3-dev libssl-dev libicu-dev libfmt-dev
  libpoppler-cpp-dev libzip-dev libxml2-dev libplist-dev libwv-dev
  shared-mime-info xdg-utils dbus-bin
  libx11-dev libxcb1-dev libxext-dev libxrandr-dev libxss-dev libxtst-dev libxft-dev libfontconfig-dev fonts-dejavu-core
  libxfixes-dev libturbojpeg0-dev
  libsystemd-dev
  libatspi2.0-dev at-spi2-core libgtk-3-dev
  xclip
  libstemmer-dev libhunspell-dev hunspell-pl wamerican libgtk-3-common libglib2.0-data
  hunspell-de-de hunspell-fr hunspell-es hunspell-it hunspell-pt-pt hunspell-nl hunspell-ru hunspell-tr
  hunspell-da hunspell-sv hunspell-no hunspell-hu hunspell-ro hunspell-ca hunspell-lt hunspell-id hunspell-sr
  hunspell-ar libvoikko-dev voikko-fi libmecab-dev mecab-ipadic-utf8
)
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  sqlite3 curl clang libclang-rt-14-dev
  xvfb openbox dbus-daemon
  xfce4-panel imagemagick
)

# Installed without the packages they recommend, which serve a desktop: Chromium, where the panel
# and WhatsApp Web run, and for the tests a real application whose window class is not its
# desktop id, which the desktop tests operate.
bare=(chromium)
testApps=(gnome-calculator)

case "$what" in
  companion) packages=("${companion[@]}") ;;
  tests) packages=("${companion[@]}" "${tests[@]}"); bare+=("${testApps[@]}") ;;
  *) echo "tarvo setup: unknown set \"$what\" (companion or tests)" >&2; exit 2 ;;
esac

# Node's test runner drives the browser for the page-script tests; any Node from Debian 12's own
# (18) on will do, and Debian's is installed where the machine has none that old.
if [ "$what" = tests ] && ! node -e 'process.exit(Number(process.versions.node.split(".")[0]) >= 18 ? 0 : 1)' 2>/dev/null; then
  packages+=(nodejs)
fi

uninstalled() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}
mapfile -t missing < <(uninstalled "${packages[@]}")
mapfile -t missingBare < <(uninstalled "${bare[@]}")

if [ ${#missing[@]} -eq 0 ] && [ ${#missingBare[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "tarvo setup: installing ${missing[*]} ${missingBare[*]}"
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ ${#missingBare[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missingBare[@]}" >/dev/null
fi
