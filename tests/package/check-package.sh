#!/usr/bin/env bash
# Builds the Debian package from a build folder with CPack and checks it the
# way an installation would meet it: its control data (run-time Depends only,
# found by dpkg-shlibdeps plus the libraries loaded at run time), its exact
# file list with owners and modes, the desktop entry and the AppStream file
# by their validators; then unpacks it into a throw-away folder and runs the
# unpacked program offscreen on a sample database (driven by the preloaded
# probe), which must show rows and exit with 0.
# Usage: check-package.sh BUILD-DIR VERSION PROBE-LIBRARY
set -euo pipefail
build=${1:?usage: check-package.sh BUILD-DIR VERSION PROBE-LIBRARY}
version=${2:?}
probe=${3:?}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "== building the package"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
fi
arch=$(dpkg --print-architecture)
deb="$work/out/velmora_${version}_${arch}.deb"
[[ -f "$deb" ]] || fail "no velmora_${version}_${arch}.deb; cpack made: $(ls "$work/out")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb -I "$deb" control

echo "== control data"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == velmora ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', the project's is $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[[ $(field Description) == *VELMORA* ]] || fail "the description does not name the program"

depends=$(field Depends)
names=$(tr ',|' '\n\n' <<< "$depends" | sed 's/(.*//; s/[[:space:]]//g' | sed '/^$/d' | sort -u)
# Linked, and so found by dpkg-shlibdeps with a lowest version: Qt's widgets,
# its gui library (which holds the xcb and offscreen platform plugins), C and
# C++ run-times.
for name in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  [[ ", $depends" == *", $name (>= "* ]] || fail "Depends lacks $name with the version dpkg-shlibdeps finds: $depends"
done
# Loaded at run time, invisible to dpkg-shlibdeps: the client library and
# the embedded engine for local files.
for name in libfbclient2 firebird3.0-server-core; do
  grep -qx "$name" <<< "$names" || fail "Depends lacks $name: $depends"
done
# Nothing for building or testing: only shared libraries and the engine.
while read -r name; do
  case $name in
    *-dev | *-dbg) fail "Depends names a build package: $name" ;;
    lib* | firebird3.0-server-core) ;;
    *) fail "Depends names $name, which the program does not need" ;;
  esac
done <<< "$names"
# Every dependency is a real package, satisfied on this Debian machine.
dpkg-checkbuilddeps -d "$depends" /dev/null || fail "Depends is not satisfied here: $depends"

echo "== file list"
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ {print $1, $2, $6}' <<< "$listing" | sort)
expected=$(sort <<'EOF'
-rwxr-xr-x root/root ./usr/bin/velmora
-rw-r--r-- root/root ./usr/share/applications/velmora.desktop
-rw-r--r-- root/root ./usr/share/doc/velmora/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/velmora/copyright
-rw-r--r-- root/root ./usr/share/man/man1/velmora.1.gz
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/velmora.svg
-rw-r--r-- root/root ./usr/share/metainfo/velmora.metainfo.xml
EOF
)
[[ "$files" == "$expected" ]] || fail "the package holds:
$files
expected:
$expected"
if awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' <<< "$listing" | grep -q .; then
  fail "folders must be drwxr-xr-x root/root:
$listing"
fi

echo "== unpacked files"
dpkg -x "$deb" "$work/root"
program="$work/root/usr/bin/velmora"
file -b "$program" | grep -q ', stripped' || fail "the program is not stripped: $(file -b "$program")"
missing=$(ldd "$program" | grep 'not found' || true)
[[ -z "$missing" ]] || fail "libraries not found: $missing"

echo "== hardening"
# What the distribution's build flags leave in a program: position-independent
# code, a read-only relocation table bound at start, a stack protector and
# checked string and memory calls; no RUNPATH or RPATH, so that nothing
# (a libfbclient.so.2 lying beside the program) is looked up before the
# system's libraries; no .comment section.
dynamic=$(readelf -d "$program")
header=$(readelf -h "$program")
segments=$(readelf -lW "$program")
sections=$(readelf -SW "$program")
symbols=$(readelf --dyn-syms -W "$program")
grep -Eq 'Type:[[:space:]]+DYN' <<< "$header" || fail "the program is not position-independent"
grep -q 'GNU_RELRO' <<< "$segments" || fail "the program has no read-only relocation segment"
grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<< "$dynamic" || fail "the program is not bound at start (-z now)"
grep -q '__stack_chk_fail' <<< "$symbols" || fail "the program has no stack protector"
# The program calls no string or memory function whose buffer size the
# compiler knows, so its binary has no checked call to show; every source
# compiled into it must have been built with the flags instead.
commands=$(grep '"command":' "$build/compile_commands.json" | grep -E " -c $root/(app|grid|ibclient)/" || true)
[[ -n "$commands" ]] || fail "no compile commands for the program's sources in $build"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Werror=format-security -Werror; do
  unflagged=$(grep -v -e " $flag " <<< "$commands" | sed -E 's/.* -c ([^ "]+).*/\1/' || true)
  [[ -z "$unflagged" ]] || fail "compiled without $flag: $unflagged"
done
if grep -Eq '\((RUNPATH|RPATH)\)' <<< "$dynamic"; then
  fail "the program carries a search path: $(grep -E 'RUNPATH|RPATH' <<< "$dynamic")"
fi
if grep -q ' \.comment ' <<< "$sections"; then
  fail "the program keeps its .comment section"
fi

echo "== lintian"
# Every error and warning is a fault; the informational and pedantic notes
# are shown for the reader.
set +e
lintian_output=$(lintian -EvIL +pedantic --tag-display-limit 0 "$deb" 2>&1)
lintian_status=$?
set -e
echo "$lintian_output"
# 1 means tags at error level, caught below; anything above is lintian failing.
((lintian_status <= 1)) || fail "lintian could not check the package (status $lintian_status)"
if grep -Eq '^[EW]: ' <<< "$lintian_output"; then
  fail "lintian reports errors or warnings"
fi

man_page="$work/root/usr/share/man/man1/velmora.1.gz"
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$man_page" 2>&1 > /dev/null)
[[ -z "$man_warnings" ]] || fail "the manual page has warnings: $man_warnings"

entry="$work/root/usr/share/applications/velmora.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the desktop entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[[ -x "$work/root/usr/bin/${exec_line%% *}" ]] || fail "Exec=$exec_line is not the installed program"
[[ -f "$work/root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fail "Icon=$icon is not the installed icon"

metainfo="$work/root/usr/share/metainfo/velmora.metainfo.xml"
grep -q '<launchable type="desktop-id">velmora.desktop</launchable>' "$metainfo" \
  || fail "the AppStream file does not launch velmora.desktop"
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused the AppStream file"
else
  echo "appstreamcli not installed: the AppStream file is not validated"
fi

echo "== the unpacked program on a sample database"
sample="$work/clinica/Pazienti.fdb"
"$root/scripts/make-sample-db.sh" "$sample" 300
run() {
  LD_PRELOAD="$probe" VELMORA_PROBE_DB="$1" VELMORA_PROBE_SHOT="$work/window.png" QT_QPA_PLATFORM=offscreen \
    timeout 120 "$program"
}
set +e
output=$(run "$sample" 2>&1)
status=$?
set -e
echo "$output"
[[ $status -eq 0 ]] || fail "the program ended with $status on $sample"
grep -q '^probe: the grid shows rows' <<< "$output" || fail "the probe did not see rows"
[[ -s "$work/window.png" ]] || fail "no picture of the window"

# The probe notices a failure: a database that does not exist ends in its code.
set +e
output=$(run "$work/clinica/Assente.fdb" 2>&1)
status=$?
set -e
[[ $status -eq 3 ]] || fail "a missing database ended with $status, not the probe's 3: $output"
grep -q '^probe: a box was shown' <<< "$output" || fail "the probe did not report the error box: $output"
echo "package checked"
