#!/usr/bin/env bash
# Fails when a library includes a header it may not, when an include climbs out of the folders by
# "..", or when a file lies outside its subsystem's folder. Each failing line names the file.
# Every spelling of an include is read: quotes or angle brackets, spaces or tabs around the "#".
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
# The operator's folders are cut by concern and stand in ranks as the platform's backends do: a
# folder includes only folders of a lower rank. Values, the step requests and outcomes and what
# they carry, lie on the floor; the readings, files, switch and keep-awake rules above them; the
# permission rules (over the file rules) and the session beside them; the acts, whose press gate
# keeps its questions in the session; the executor on top. Nothing lies loose in
# TarvoCore/Operator but its CMake file.
#
# Platform has one folder per backend and nothing loose in its root. The backends stand in ranks:
# a folder includes only folders of a lower rank, so no two include each other, directly or
# through others. On the floor lie the folders that build on the system calls alone: child
# processes, file watching, the program's own lifetime, the secrets file, the computer's name,
# GLib's messages and the picture work, which has nothing of X; Apps, which joins the window
# manager's lists to the desktop entries, stands above X11 and Xdg; Readings, which combines
# several backends into the operator's readings, stands above them all.
#
# TarvoCompanion keeps the companion's roads in its root and a folder per window, front end or
# platform side, and the program's wiring, which only main.cpp uses, a file per road in Wiring.
# Its ports include no other folder of it; arrivals, updates and WhatsApp only its ports. A file
# named for a folder's subject lies in that folder.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(TarvoBase TarvoDesign TarvoClient TarvoCore Platform TarvoCompanion)
coreFolders=(Geometry:0 Ports:0 Companion:1 Messages:2 Relay:3 Panel:4 WhatsApp:4 Operator:0)
companionFolders=(Arrivals Control Extension Menu NativeMessaging Operator Ports Setup Updates WhatsApp Wiring)
operatorRanks=(Values:0 Accessibility:1 Files:1 KeepAwake:1 Readiness:1 Switch:1 Permissions:2 Session:2 Acts:3 Steps:4)
operatorFolders=("${operatorRanks[@]%%:*}")
platformRanks=(FileWatching:0 GLib:0 Host:0 Images:0 Process:0 Program:0 Secrets:0
  AtSpi:1 Contacts:1 Curl:1 DBus:1 Documents:1 Xclip:1 Xdg:1 Chromium:2 Files:2 Logind:2 X11:2 Apps:3 Gtk:3 Readings:4)
platformFolders=("${platformRanks[@]%%:*}")

status=0
fail() {
  echo "$1" >&2
  status=1
}

declare -A layerRank coreRank platformRank operatorRank
for i in "${!layers[@]}"; do layerRank[${layers[$i]}]=$i; done
for entry in "${coreFolders[@]}"; do coreRank[${entry%%:*}]=${entry#*:}; done
for entry in "${platformRanks[@]}"; do platformRank[${entry%%:*}]=${entry#*:}; done
for entry in "${operatorRanks[@]}"; do operatorRank[${entry%%:*}]=${entry#*:}; done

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
    path=${directive#*[\"<]}
    path=${path%%[\">]*}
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
      checkRankedInclude "$file" "$line" "$directive" Platform "$path" platformRank
    elif [ "$folder" = TarvoCompanion ] && [ "$included" = TarvoCompanion ]; then
      checkFolderInclude "$file" "$line" "$directive" "$path" companionIncludes
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$folder" || true)
}

checkCoreInclude() {
  local file=$1 line=$2 directive=$3 path=$4 from to
  from=${file#TarvoCore/}
  from=${from%%/*}
  to=${path#TarvoCore/}
  to=${to%%/*}
  if [ "$from" = Operator ] && [ "$to" = Operator ]; then
    checkRankedInclude "$file" "$line" "$directive" TarvoCore/Operator "$path" operatorRank
    return
  fi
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

# A folder of a ranked library includes only folders of a lower rank; an unranked folder is
# reported where it lies.
checkRankedInclude() {
  local file=$1 line=$2 directive=$3 library=$4 path=$5 from to
  local -n ranks=$6
  from=${file#"$library"/}
  from=${from%%/*}
  to=${path#"$library"/}
  to=${to%%/*}
  [ "$from" = "$to" ] && return
  if [ "${ranks[$to]:-99}" -ge "${ranks[$from]:--1}" ]; then
    fail "$file:$line: $library/$from (rank ${ranks[$from]:-?}) may include only folders of a lower rank, not $library/$to (rank ${ranks[$to]:-?}) ($directive)"
  fi
}

# The folders a folder may include besides its own; a folder not named may include any. Files in
# the library's root may include any folder.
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
  checkOperatorFolders
}

checkOperatorFolders() {
  local entry sub known
  while IFS= read -r entry; do
    sub=${entry#TarvoCore/Operator/}
    if [ -f "$entry" ]; then
      [ "$sub" = CMakeLists.txt ] || fail "$entry: lies loose in TarvoCore/Operator; put it in the folder of its concern"
      continue
    fi
    for known in "${operatorFolders[@]}"; do
      [ "$sub" = "$known" ] && continue 2
    done
    fail "$entry: is no folder of the operator (known: ${operatorFolders[*]}); a new one is added here and in docs/architecture.md"
  done < <(find TarvoCore/Operator -mindepth 1 -maxdepth 1 | sort)
}

# Where a platform file or a companion file belongs, by the backend or subject its name starts
# with; nothing for a name that says neither.
platformFolderOf() {
  case "$1" in
    X11* | XTest* | Ewmh*) echo X11 ;;
    Xclip*) echo Xclip ;;
    AtSpi*) echo AtSpi ;;
    Gtk*) echo Gtk ;;
    Chromium* | DevTools*) echo Chromium ;;
    Curl*) echo Curl ;;
    Document*) echo Documents ;;
    Logind*) echo Logind ;;
    SdBus*) echo DBus ;;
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
