#!/usr/bin/env bash
# Puts the program's files and the phone image's settings on a device root,
# from a build folder (default build/):
#   scripts/install-device.sh ROOT [BUILD]
# scripts/run.sh does it before every start; the real-window test too.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
root=$1
build=${2:-$top/build}
# The device root holds the passwords and the mail: everything made here,
# and the root itself, is its owner's alone (an older install left 0755).
umask 077
mkdir -p "$root"
chmod 700 "$root"
# The resource library, the rich edit, the shell's strings and the receive
# timer that timed receiving's notification starts in \Windows, the program
# and its face marks in \Program Files\Quillo; the user's
# \My Documents, where the file choosers start, with the HTML mail templates'
# folder that the template choosers open in.
mkdir -p "$root/Windows" "$root/Program Files/Quillo" "$root/My Documents/テンプレート"
install -m 0600 "$build/quillo/QuilloRes.dll" "$root/Windows/QuilloRes.dll"
install -m 0600 "$build/quillo/QuilloDynCall.dll" "$root/Windows/QuilloDynCall.dll"
install -m 0700 "$build/quillo/NXRecvTimer" "$root/Windows/NXRecvTimer.exe"
riched=$(find "$build/platform" -name riched20.dll -print -quit)
[ -n "$riched" ] && install -m 0600 "$riched" "$root/Windows/riched20.dll"
shellres=$(find "$build/platform" -name shellres.dll -print -quit)
[ -n "$shellres" ] && install -m 0600 "$shellres" "$root/Windows/shellres.dll"
install -m 0700 "$build/quillo/Quillo" "$root/Program Files/Quillo/Quillo.exe"
install -m 0600 "$top/quillo/pads/FaceMark.pad" "$root/Program Files/Quillo/FaceMark.pad"
# The mail data and settings folders and the registry values naming them
# (kept when already set).
mkdir -p "$root/Application Data/Pelagon/Data"
chmod go-rwx "$root/Windows" "$root/Program Files" "$root/Program Files/Quillo" "$root/My Documents" \
  "$root/My Documents/テンプレート" \
  "$root/Application Data" "$root/Application Data/Pelagon" "$root/Application Data/Pelagon/Data"
log="$root/Application Data/Pelagon/QuilloLog.txt"
if [ -e "$log" ]; then chmod 600 "$log"; fi
reg=("$build/platform/regtool" preset HKCU 'Software\Varken\Quillo')
CORVANE_DEVICE_ROOT=$root "${reg[@]}" DataPath '\Application Data\Pelagon\Data\'
CORVANE_DEVICE_ROOT=$root "${reg[@]}" SystemInfoPath '\Application Data\Pelagon\'
