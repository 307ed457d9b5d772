#!/usr/bin/env bash
# Installs what is missing, builds everything, installs the program's device
# files and starts Quillo in a real window (under Xvfb when there is no
# display). The arguments are the program's command line, e.g.
#   scripts/run.sh            a normal start (a second one brings the first forward)
#   scripts/run.sh -t         the unattended timed receive
# The device root is CORVANE_DEVICE_ROOT, by default ~/.local/share/corvane/device.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build"

root=${CORVANE_DEVICE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/corvane/device}
export CORVANE_DEVICE_ROOT=$root
# The device files: the resource library, the rich edit and the shell's
# strings in \Windows, the program and its face marks in \Program Files\Quillo.
mkdir -p "$root/Windows" "$root/Program Files/Quillo"
install -m 0644 "$top/build/quillo/QuilloRes.dll" "$root/Windows/QuilloRes.dll"
riched=$(find "$top/build/platform" -name riched20.dll -print -quit)
[ -n "$riched" ] && install -m 0644 "$riched" "$root/Windows/riched20.dll"
shellres=$(find "$top/build/platform" -name shellres.dll -print -quit)
[ -n "$shellres" ] && install -m 0644 "$shellres" "$root/Windows/shellres.dll"
install -m 0755 "$top/build/quillo/Quillo" "$root/Program Files/Quillo/Quillo.exe"
install -m 0644 "$top/quillo/pads/FaceMark.pad" "$root/Program Files/Quillo/FaceMark.pad"
# What the phone's image holds from the start: the mail data and settings
# folders and the registry values naming them (kept when already set).
mkdir -p "$root/Application Data/Pelagon/Data"
reg=("$top/build/platform/regtool" preset HKCU 'Software\Varken\Quillo')
"${reg[@]}" DataPath '\Application Data\Pelagon\Data\'
"${reg[@]}" SystemInfoPath '\Application Data\Pelagon\'

# For a person at the window, links and files the program opens go to the
# host's xdg-open (the shell still refuses programs and other schemes).
export CORVANE_OPEN_ON_HOST=${CORVANE_OPEN_ON_HOST:-1}
program=("$root/Program Files/Quillo/Quillo.exe")
# The phone hands the program one command line.
[ $# -gt 0 ] && program+=("$*")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "${program[@]}"
fi
# A second start only hands its command line to the first over the session
# (the device root's) and ends, so its own Xvfb goes with it.
exec xvfb-run -a -s "-screen 0 1024x768x24" "${program[@]}"
