#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the program need.
# On a machine that has them all already it only checks, in a second or two.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # the sanitizer build, the leak checker and libFuzzer; clang 19 because the
  # leak checker of 14 misreads the size of a library's thread-local block
  # whose address happens to sit 16 bytes into a page, and crashes at exit
  clang-19 libclang-rt-19-dev
  # tests; the toolkit's private headers switch its accessibility on
  libgtest-dev googletest qt6-base-private-dev
  # Qt 6: QtCore for the client layer, QtWidgets for the grid and the window
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
  # the toolkit's own translations (its file dialog in the user's language);
  # the package recommends them
  qt6-translations-l10n
  # Firebird 3.0: the client library, the embedded engine, the tools, ibase.h,
  # and the server that the tests start on loopback
  libfbclient2 firebird3.0-server-core firebird3.0-utils firebird-dev firebird3.0-server
  # a virtual display for screenshots and for machines without one, and the
  # picture taker; the keyboard layout switcher and the key sender for the
  # tests that type real X key events on an Italian keyboard
  xvfb xauth imagemagick x11-xkb-utils xdotool
  # the Debian package: dpkg-shlibdeps finds the libraries the binary links
  # (CPack picks the binaries out with file); its test validates the desktop
  # entry and the AppStream file, and lintian checks the whole package
  dpkg-dev file desktop-file-utils appstream lintian
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#packages[@]} packages are installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
