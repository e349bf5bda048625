#!/usr/bin/env bash
# Sets up a fresh Debian machine and starts VELMORA on a sample patient
# database served by the embedded engine: installs the packages, builds,
# creates the sample database if it does not exist yet, prints its path and
# starts the window. Without a display the window runs on a virtual one (Xvfb)
# and a screenshot of it is written.
#
# Run with sudo, it installs and builds as root, but creates the sample
# database and starts the window as the user who ran sudo, as the program
# will run from the menu: root must not own the database, nor leave the
# engine's lock folder to itself. That user joins Firebird's group, which
# owns the lock folder (see "Local files and the lock folder" in README.md).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/install-deps.sh
scripts/build.sh "$root/build"

# The command prefix that runs a command as the desktop user.
as_user=()
if [[ $(id -u) -eq 0 && -n "${SUDO_USER:-}" && "${SUDO_USER}" != root ]]; then
  user_home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
  if ! id -nG "$SUDO_USER" | tr ' ' '\n' | grep -qx firebird; then
    usermod -aG firebird "$SUDO_USER"
    echo "$SUDO_USER now belongs to the group firebird (for programs started from the menu: from the next login)."
  fi
  # --init-groups reads the groups afresh, firebird included.
  as_user=(setpriv --reuid "$SUDO_UID" --regid "$SUDO_GID" --init-groups
           env HOME="$user_home" USER="$SUDO_USER" LOGNAME="$SUDO_USER")
  if [[ -d /run/user/$SUDO_UID ]]; then
    as_user+=(XDG_RUNTIME_DIR="/run/user/$SUDO_UID")
  fi

  # The lock folder is the engine's, shared by every process that opens a
  # local file: owned by the group firebird, as the server makes it. What an
  # earlier run as root made there is given back to that group.
  lock=${FIREBIRD_LOCK:-/tmp/firebird}
  if [[ ! -d "$lock" ]]; then
    install -d -o firebird -g firebird -m 0770 "$lock"
  else
    find "$lock" -user root -exec chown firebird:firebird {} + -exec chmod g+rw {} +
  fi
fi

sample="$root/sample/Pazienti.fdb"
if [[ ! -f "$sample" ]]; then
  echo "Creating the sample patient database..."
  mkdir -p "$root/sample"
  if ((${#as_user[@]})); then
    chown "$SUDO_UID:$SUDO_GID" "$root/sample"
  fi
  "${as_user[@]}" scripts/make-sample-db.sh "$sample" 3000
elif ((${#as_user[@]})) && [[ $(stat -c %u "$sample") != "$SUDO_UID" ]]; then
  # Made by an earlier run as root: the user's from now on.
  chown "$SUDO_UID:$SUDO_GID" "$root/sample" "$sample"
fi
echo "Sample patient database: $sample"

program="$root/build/app/velmora"
if [[ ! -x "$program" ]]; then
  echo "The window is not built yet; the sample database is ready at the path above."
  exit 0
fi

echo "Type the path above into the box \"File Database Pazienti\" and press \"Apri Database\"."
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "${as_user[@]}" "$program"
fi

# No display: a virtual one, the window on it, and a picture of it.
echo "No display found: starting the window on a virtual display (Xvfb)."
number=90
while [[ -e /tmp/.X${number}-lock ]]; do number=$((number + 1)); done
display=":$number"
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp > /dev/null 2>&1 &
xvfb_pid=$!
sleep 1
DISPLAY="$display" QT_QPA_PLATFORM=xcb "${as_user[@]}" "$program" > /dev/null 2>&1 &
program_pid=$!
sleep 3
shot="$root/sample/velmora-screenshot.png"
if DISPLAY="$display" import -window root -crop 471x314+0+0 "$shot"; then
  if ((${#as_user[@]})); then
    chown "$SUDO_UID:$SUDO_GID" "$shot"
  fi
  echo "Screenshot of the window: $shot"
fi
echo "The window runs on the virtual display $display."
echo "Stop it with: kill $program_pid $xvfb_pid"
