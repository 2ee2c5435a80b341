#!/usr/bin/env bash
# Fails when a library includes a header it may not, when an include climbs out of the folders by
# "..", or when a file lies outside its subsystem's folder. Each failing line names the file.
#
# Libraries, lowest first; a library may include its own layer and those below it. The design data
# may include nothing of ours but TarvoBase; the browser-extension handler likewise, and nothing
# may include it.
#
# Inside TarvoCore each subsystem has one folder, and the folders are layered the same way:
# Geometry and Ports at the bottom, then the companion's own values and log lines, then the
# Messages channel, then the relay bookkeeping (which reads the Messages database), then the panel
# and WhatsApp. The operator is a library of its own that links none of the core, so it may
# include only Geometry and the ports. No file lies loose in TarvoCore's root but its CMake file.
#
# Platform has one folder per backend and nothing loose in its root. Linux holds the plain system
# calls every backend builds on, so it includes no other backend; the rest are peers.
#
# TarvoCompanion keeps the companion's roads in its root and a folder per window, front end or
# platform side. Its ports include no other folder of it; arrivals, updates and WhatsApp only its
# ports. A file named for a folder's subject lies in that folder.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(TarvoBase TarvoDesign TarvoClient TarvoCore Platform TarvoCompanion)
coreFolders=(Geometry:0 Ports:0 Companion:1 Messages:2 Relay:3 Panel:4 WhatsApp:4 Operator:0)
companionFolders=(Arrivals Control Extension Menu NativeMessaging Operator Ports Setup Updates WhatsApp)
platformFolders=(AtSpi Chromium Curl DBus Documents Files Gtk Linux Logind X11 Xdg)

status=0
fail() {
  echo "$1" >&2
  status=1
}

declare -A layerRank coreRank
for i in "${!layers[@]}"; do layerRank[${layers[$i]}]=$i; done
for entry in "${coreFolders[@]}"; do coreRank[${entry%%:*}]=${entry#*:}; done

# The highest library a folder may include: its own, but for the handler, which takes TarvoBase
# only. TarvoDesign stands right above TarvoBase, so it may include only TarvoBase and itself.
highestAllowed() {
  case "$1" in
    TarvoSafari) echo "${layerRank[TarvoBase]}" ;;
    *) echo "${layerRank[$1]}" ;;
  esac
}

checkIncludes() {
  local folder=$1 allowed file line directive path included
  allowed=$(highestAllowed "$folder")
  while IFS=: read -r file line directive; do
    path=${directive#*\"}
    path=${path%%\"*}
    case "/$path/" in
      */../* | */./*)
        fail "$file:$line: an include climbs by \"..\"; name the header from the top of the tree ($directive)"
        continue ;;
    esac
    included=${path%%/*}
    if [ "$included" = TarvoSafari ] && [ "$folder" != TarvoSafari ]; then
      fail "$file:$line: nothing may include the browser-extension handler ($directive)"
    elif [ "${layerRank[$included]:--1}" -gt "$allowed" ]; then
      fail "$file:$line: $folder may not include $included ($directive)"
    elif [ "$folder" = TarvoCore ] && [ "$included" = TarvoCore ]; then
      checkCoreInclude "$file" "$line" "$directive" "$path"
    elif [ "$folder" = Platform ] && [ "$included" = Platform ]; then
      checkFolderInclude "$file" "$line" "$directive" "$path" platformIncludes
    elif [ "$folder" = TarvoCompanion ] && [ "$included" = TarvoCompanion ]; then
      checkFolderInclude "$file" "$line" "$directive" "$path" companionIncludes
    fi
  done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "' "$folder" || true)
}

checkCoreInclude() {
  local file=$1 line=$2 directive=$3 path=$4 from to
  from=${file#TarvoCore/}
  from=${from%%/*}
  to=${path#TarvoCore/}
  to=${to%%/*}
  [ "$from" = "$to" ] && return
  if [ "$from" = Operator ]; then
    case "$to" in
      Geometry | Ports) ;;
      *) fail "$file:$line: the operator library links none of the core but its geometry and ports ($directive)" ;;
    esac
  elif [ "${coreRank[$to]:--1}" -gt "${coreRank[$from]:--1}" ]; then
    fail "$file:$line: TarvoCore/$from may not include TarvoCore/$to ($directive)"
  fi
}

# The folders a folder may include besides its own, or "*" for any; a folder not named may include
# any. Files in the library's root may include any folder.
declare -A platformIncludes=([Linux]="")
declare -A companionIncludes=([Ports]="" [Arrivals]="Ports" [Updates]="Ports" [WhatsApp]="Ports")

checkFolderInclude() {
  local file=$1 line=$2 directive=$3 path=$4 library from to allowed
  local -n rules=$5
  library=${file%%/*}
  from=${file#"$library"/}
  to=${path#"$library"/}
  [ "$from" != "${from#*/}" ] || return 0
  [ "$to" != "${to#*/}" ] || to=""
  from=${from%%/*}
  to=${to%%/*}
  [ "$from" != "$to" ] || return 0
  [ -n "${rules[$from]+set}" ] || return 0
  allowed=" ${rules[$from]} "
  case "$allowed" in
    *" $to "*) ;;
    *) fail "$file:$line: $library/$from may not include $library/${to:-(root)} ($directive)" ;;
  esac
}

# Where a file belongs, by the subsystem its name starts with.
homeFolderOf() {
  case "$1" in
    ChatDatabase* | MessagesSender* | MessageEvents*) echo Messages ;;
    Relay*) echo Relay ;;
    WhatsApp*) echo WhatsApp ;;
    Panel*) echo Panel ;;
    Operator*) echo Operator ;;
  esac
}

checkCorePlacement() {
  local file sub home
  while IFS= read -r file; do
    sub=${file#TarvoCore/}
    if [ "$sub" = "${sub#*/}" ]; then
      [ "$sub" = CMakeLists.txt ] || fail "$file: lies loose in TarvoCore; put it in its subsystem's folder"
      continue
    fi
    sub=${sub%%/*}
    if [ -z "${coreRank[$sub]:-}" ]; then
      fail "$file: TarvoCore/$sub is no subsystem folder (known: ${coreFolders[*]%%:*}); a new one is added here and in docs/architecture.md"
      continue
    fi
    home=$(homeFolderOf "${file##*/}")
    if [ -n "$home" ] && [ "$home" != "$sub" ]; then
      fail "$file: belongs in TarvoCore/$home"
    fi
  done < <(find TarvoCore -type f | sort)
}

# Where a platform file or a companion file belongs, by the backend or subject its name starts
# with; nothing for a name that says neither.
platformFolderOf() {
  case "$1" in
    X11* | XTest* | Ewmh* | Xclip*) echo X11 ;;
    AtSpi*) echo AtSpi ;;
    Gtk*) echo Gtk ;;
    Chromium* | DevTools*) echo Chromium ;;
    Curl*) echo Curl ;;
    Document*) echo Documents ;;
    Logind* | SdBus*) echo Logind ;;
    Xdg*) echo Xdg ;;
  esac
}

companionFolderOf() {
  case "$1" in
    Menu*) echo Menu ;;
    Setup*) echo Setup ;;
    Control*) echo Control ;;
    Safari*) echo Extension ;;
    NativeMessaging*) echo NativeMessaging ;;
  esac
}

# Every folder of the library is a known one, and a file whose name says its folder lies there.
# Platform keeps nothing in its root but its CMake file.
checkFolders() {
  local library=$1 folderOf=$2 looseAllowed=$3 folder known file sub home
  local -n known_folders=$4
  while IFS= read -r folder; do
    for known in "${known_folders[@]}"; do
      [ "$library/$known" = "$folder" ] && continue 2
    done
    fail "$folder: is no folder of $library (known: ${known_folders[*]}); a new one is added here and in docs/architecture.md"
  done < <(find "$library" -mindepth 1 -maxdepth 1 -type d | sort)
  while IFS= read -r file; do
    sub=${file#"$library"/}
    if [ "$sub" = "${sub#*/}" ]; then
      [ "$sub" = CMakeLists.txt ] && continue
      if [ "$looseAllowed" = no ]; then
        fail "$file: lies loose in $library; put it in its backend's folder"
        continue
      fi
      sub=""
    else
      sub=${sub%%/*}
    fi
    home=$($folderOf "${file##*/}")
    if [ -n "$home" ] && [ "$home" != "$sub" ]; then
      fail "$file: belongs in $library/$home"
    fi
  done < <(find "$library" -type f | sort)
}

for folder in "${layers[@]}" TarvoSafari; do
  [ -d "$folder" ] || continue
  checkIncludes "$folder"
done
checkCorePlacement
checkFolders Platform platformFolderOf no platformFolders
checkFolders TarvoCompanion companionFolderOf yes companionFolders
exit "$status"
