#!/usr/bin/env bash
# The layering check, run on a copy of the tree: the tree as it is passes, and an include against
# the order fails however it is spelled, each failure naming the file.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

copyTree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/tools"
  cp "$root/tools/check-layering.sh" "$work/tree/tools/"
  for folder in TarvoBase TarvoDesign TarvoClient TarvoCore Platform TarvoCompanion TarvoSafari; do
    cp -r "$root/$folder" "$work/tree/"
  done
}

failures=0
copyTree
if ! bash "$work/tree/tools/check-layering.sh" 2>"$work/out"; then
  echo "the tree as it is fails the check:" >&2
  cat "$work/out" >&2
  exit 1
fi

# file in the copy | a line against the order
plants=(
  'TarvoBase/PlainLog.cpp|#include "TarvoCore/Ports/Opener.h"'
  'TarvoBase/PlainLog.cpp|#include <TarvoCore/Ports/Opener.h>'
  'TarvoBase/PlainLog.cpp|# include "TarvoCore/Ports/Opener.h"'
  'TarvoBase/PlainLog.cpp|  #  include <TarvoCore/Ports/Opener.h>'
  $'TarvoBase/PlainLog.cpp|\t#\tinclude\t"TarvoCore/Ports/Opener.h"'
  'Platform/Process/SearchPath.cpp|#include <Platform/X11/X11Display.h>'
  'TarvoCore/Operator/Values/RunningApp.h|# include <TarvoCore/Messages/ChatDatabase/ChatDatabase.h>'
  'TarvoCompanion/Ports/HeadlessDesktop.h|	#include <TarvoCompanion/Menu/MenuModel.h>'
)
for plant in "${plants[@]}"; do
  file=${plant%%|*}
  line=${plant#*|}
  copyTree
  printf '%s\n' "$line" >>"$work/tree/$file"
  if bash "$work/tree/tools/check-layering.sh" 2>"$work/out"; then
    echo "not caught in $file: $line" >&2
    failures=$((failures + 1))
  elif ! grep -q "^$file:" "$work/out"; then
    echo "caught, but the failure does not name $file ($line):" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  fi
done
exit "$failures"
