#!/usr/bin/env bash
# Installs what is missing, builds the program and the files it installs (not
# the tests and benchmarks: scripts/test.sh builds those), installs the
# program's device files and starts Quillo in a real window (under Xvfb when there is no
# display). The arguments are the program's command line, e.g.
#   scripts/run.sh            a normal start (a second one brings the first forward)
#   scripts/run.sh -t         the unattended timed receive
#   scripts/run.sh --demo     a ready account with mail to receive, on demo servers
# The device root is CORVANE_DEVICE_ROOT, by default ~/.local/share/corvane/device.
# The demo (root, like the package installation) runs Dovecot POP3 and the test
# SMTP server on loopback in a private network namespace, with sample mails, a
# fresh device root holding the account "デモ" (one message in its outbox, two
# contacts) and the program; servers and files go when the program ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# Puts the program's files and the phone image's settings on a device root.
install_device() { "$top/scripts/install-device.sh" "$1" "$top/build"; }

# Starts the program on CORVANE_DEVICE_ROOT with the given command line.
start_program() {
  local program=("$CORVANE_DEVICE_ROOT/Program Files/Quillo/Quillo.exe")
  # The phone hands the program one command line.
  [ $# -gt 0 ] && program+=("$*")
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    "${program[@]}"
  else
    # A second start only hands its command line to the first over the session
    # (the device root's) and ends, so its own Xvfb goes with it.
    xvfb-run -a -s "-screen 0 1024x768x24" "${program[@]}"
  fi
}

# The demo's servers stop and, outside its namespace, its files go when the
# script ends, however the program ended; a signal to the script ends it
# through the same trap. The paths go into the trap as they are now.
demo_cleanup_on_exit() {
  local work=$1 remove=${2:-}
  local cleanup
  cleanup=$(printf '%q ' "$top/tests/servers/servers.sh" stop "$work/servers")
  cleanup+=">/dev/null 2>&1 || true"
  if [ -n "$remove" ]; then cleanup+="; rm -rf $(printf '%q' "$work")"; fi
  trap "$cleanup" EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM HUP
}

# Inside the demo's namespace: servers, sample mail, account, program.
run_demo_inside() {
  local work=$1
  ip link set lo up
  demo_cleanup_on_exit "$work"
  # The demo's account sends on 25 without the SSL tick: a server offering
  # STARTTLS there would be asked about, as its test certificate's issuer is
  # nobody's; in this private namespace nothing crosses a network.
  SMTP_STARTTLS=nostarttls "$top/tests/servers/servers.sh" start "$work/servers" pop3 smtp >/dev/null
  export CORVANE_DEVICE_ROOT=$work/device
  install_device "$CORVANE_DEVICE_ROOT"
  local maildir=$work/servers/pop3/home/testuser/Maildir
  "$top/build/quillo/quillo_demo_setup" "$maildir"
  chown -R 65534:65534 "$maildir"
  echo "Demo: receive (受信) brings $(ls "$maildir/new" | wc -l) mails; sent mail is kept in $work/servers/smtp/mail"
  start_program
}

demo=0
if [ "${1:-}" = "--demo" ]; then demo=1; shift; fi
if [ "${1:-}" = "--demo-inside" ]; then run_demo_inside "$2"; exit; fi

"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only what install_device copies and runs: the program (with QuilloRes.dll and
# QuilloDynCall.dll), the rich edit, the shell's strings, the registry tool,
# and for the demo its set-up tool.
targets=(Quillo QuilloRes QuilloDynCall riched20 shellres regtool)
[ $demo -eq 1 ] && targets+=(quillo_demo_setup)
cmake --build "$top/build" --target "${targets[@]}"

# For a person at the window, links and files the program opens go to the
# host's xdg-open (the shell still refuses programs and other schemes).
export CORVANE_OPEN_ON_HOST=${CORVANE_OPEN_ON_HOST:-1}

if [ $demo -eq 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The demo needs root (a private network namespace for its servers): sudo $0 --demo" >&2
    exit 1
  fi
  work=$(mktemp -d /tmp/quillo-demo.XXXXXX)
  chmod 755 "$work"  # the mail server's users read below it
  demo_cleanup_on_exit "$work" remove
  unshare --net "$0" --demo-inside "$work"
  exit
fi

export CORVANE_DEVICE_ROOT=${CORVANE_DEVICE_ROOT:-${XDG_DATA_HOME:-$HOME/.local/share}/corvane/device}
install_device "$CORVANE_DEVICE_ROOT"
start_program "$@"
