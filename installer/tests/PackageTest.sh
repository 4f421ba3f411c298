#!/usr/bin/env bash
# The Debian package from end to end, on this machine: it is built from the
# build (scripts/package.sh --no-build), lintian finds no error and no
# warning that the package's override file does not explain, it installs with
# dpkg, its postinst seeds the default settings, an unprivileged user takes a
# photo with the simulated camera through the installed commands, and a purge
# leaves the system as it found it (a table of files before and after).
#
# Usage: PackageTest.sh BUILD_DIR       (as root: it installs and purges)
# Exit code 0 passed, 1 failed, 77 skipped (not root, or the package is
# installed for real and must not be touched).
set -uo pipefail
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
name=velmo-webcam

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the package test installs with dpkg and needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: $name is installed on this machine; the test will not purge it"
  exit 77
fi
for tool in lintian dpkg-deb gst-discoverer-1.0 setpriv man; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d /tmp/velmo-package-test-XXXXXX)
chmod 0755 "$work"
installed=no
cleanup() {
  if [ "$installed" = yes ]; then dpkg --purge "$name" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=Checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/Checks.sh"

echo "== building the package"
if ! VELMO_BUILD=$build "$top/scripts/package.sh" --no-build >"$work/package.log" 2>&1; then
  echo "FAILED: scripts/package.sh"
  cat "$work/package.log"
  exit 1
fi
deb=$(sed -n 's/^Built //p' "$work/package.log")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "$deb"

echo "== lintian"
lintian --display-info --pedantic "$deb" >"$work/lintian.log" 2>&1
grep -E '^[IP]:' "$work/lintian.log" | sed 's/^/  note: /'
check "lintian reports no error and no unexplained warning" \
  bash -c '! grep -E "^[EW]:" "$1"' _ "$work/lintian.log"
check "every override in the override file is explained by a comment" \
  bash -c 'awk "/^#/ {c=1; next} /^\$/ {c=0; next} !c {print; bad=1} END {exit bad}" "$1"' _ \
  "$top/installer/debian/lintian-overrides"

echo "== contents"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
check "everything lies below /usr" bash -c '! grep -vE "^/(usr(/.*)?)?$" "$1"' _ "$work/contents"
for f in /usr/bin/kamview /usr/bin/kamview-capture /usr/bin/velmo-reg /usr/bin/simcam \
  /usr/share/applications/velmo-webcam.desktop /usr/share/metainfo/org.velmo.Webcam.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/velmo-webcam.svg /usr/share/icons/hicolor/16x16/apps/velmo-webcam.png \
  /usr/share/icons/hicolor/256x256/apps/velmo-webcam.png /usr/share/man/man1/kamview.1.gz \
  /usr/share/man/man1/kamview-capture.1.gz /usr/share/man/man1/velmo-reg.1.gz /usr/share/man/man1/simcam.1.gz \
  /usr/share/man/man8/devprobe.8.gz /usr/share/man/man8/uvctune.8.gz /usr/share/doc/$name/copyright \
  /usr/lib/$name/kamview /usr/lib/$name/libcamctl.so /usr/lib/$name/gstreamer-1.0/libgstmytransfilter.so \
  /usr/lib/$name/installer/seed.sh /usr/lib/$name/installer/steps/20-driver-keys.sh; do
  check "the package holds $f" grep -qx "$f" "$work/contents"
done
dpkg-deb -f "$deb" Depends >"$work/depends"
for dep in libqt6widgets6 libgstreamer1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good xdg-utils; do
  check "it depends on $dep" grep -qE "(^|, )$dep( |,|$)" "$work/depends"
done

# Every file and folder of the system's persistent trees, with its type and
# mode; dpkg's own records, caches and logs change with any installation and
# are left out.
snapshot() {
  find /usr /etc /opt /srv /var -xdev \
    \( -path /var/lib/dpkg -o -path /var/cache -o -path /var/log -o -path /var/tmp \
    -o -path /var/lib/apt -o -path /var/backups -o -path /var/lib/systemd \) -prune \
    -o -printf '%y %m %p\n' 2>/dev/null | LC_ALL=C sort
}
snapshot >"$work/before"

echo "== installing"
# A failed configuration leaves the package half installed: purged all the same.
installed=yes
if dpkg -i "$deb" >"$work/install.log" 2>&1; then
  echo "ok: dpkg installs the package"
else
  echo "FAILED: dpkg -i"
  cat "$work/install.log"
  exit 1
fi
check "the default settings live below /var/lib, reached from the program folder" \
  test "$(readlink /usr/lib/$name/registry)" = /var/lib/$name/registry
check "postinst seeded the default user's hive" test -s /var/lib/$name/registry/HKU_DEFAULT.db
check "postinst ran the driver step (the local machine's hive)" test -s /var/lib/$name/registry/HKLM.db
check "the hives are readable by every user" \
  test "$(stat -c %a /var/lib/$name/registry/HKU_DEFAULT.db)" = 644
check "the default tree's ProgPath is the installed program folder" \
  bash -c 'velmo-reg query "HKU\\.DEFAULT\\Software\\VelmoWebcam" /v ProgPath | grep -q "REG_SZ    /usr/lib/velmo-webcam$"'
# The programs reach the hives through the program folder's registry/ link:
# a copy of the reg tool in a folder like the installed one reads the seeded
# tree through such a link.
link_case() {
  local dir out
  dir=$(mktemp -d "$work/prog-XXXXXX")
  cp /usr/lib/$name/reg "$dir/reg"
  ln -s /var/lib/$name/registry "$dir/registry"
  out=$(env -u VELMO_REGISTRY_DIR HOME="$work" "$dir/reg" query 'HKU\.DEFAULT\Software\VelmoWebcam' /v ProgPath 2>&1)
  grep -q "REG_SZ    /usr/lib/$name$" <<<"$out"
}
check "a program folder's registry link leads to the seeded hives" link_case
check "man finds the installed pages" bash -c 'man -w kamview-capture && man -w velmo-reg && man -w 8 devprobe'

# A user of the desktop: no privileges, a home of their own, no settings yet.
home=$work/home
mkdir -p "$home" "$work/run"
chown 65534:65534 "$home" "$work/run"
chmod 0700 "$work/run"
as_user() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8 \
    VELMO_SIMCAM=3f1c:c5a1 "$@"
}
out=$(as_user kamview-capture --version 2>&1)
check "kamview-capture --version answers from the installed path" \
  test "$out" = "kamview-capture (Velmo Webcam) $version"
check "--version made no settings for the user" test ! -e "$home/.config/velmo-webcam"
as_user kamview-capture photo "$home/shot.jpg" >"$work/photo.out" 2>"$work/photo.err"
rc=$?
check "a photo with the simulated camera succeeds (exit $rc)" test "$rc" -eq 0
check "the photo run prints nothing on standard error" test ! -s "$work/photo.err"
check "the user's settings were copied from the default user's at the first start" \
  test -s "$home/.config/velmo-webcam/HKCU.db"
gst-discoverer-1.0 "$home/shot.jpg" >"$work/discover.log" 2>&1
check "the photo decodes as a 640x480 picture" \
  bash -c 'grep -q "Width: 640" "$1" && grep -q "Height: 480" "$1"' _ "$work/discover.log"
# The desktop entry's command starts the installed program for that user: its
# window appears on a virtual X server.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  guihome=$work/guihome
  mkdir -p "$guihome" "$work/guirun"
  chown 65534:65534 "$guihome" "$work/guirun"
  chmod 0700 "$work/guirun"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  n=""
  for _ in $(seq 1 100); do
    n=$(cat "$work/display" 2>/dev/null || true)
    [ -n "$n" ] && break
    sleep 0.05
  done
  exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/$name.desktop)
  # shellcheck disable=SC2086
  setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH=/usr/bin:/bin HOME="$guihome" \
    XDG_RUNTIME_DIR="$work/guirun" DISPLAY=":$n" LANG=C.UTF-8 VELMO_SIMCAM=3f1c:c5a1 \
    $exec_line >"$work/gui.log" 2>&1 &
  gui=$!
  window=""
  for _ in $(seq 1 150); do
    window=$(DISPLAY=:$n xdotool search --onlyvisible --name '^Velmo Webcam$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  check "the desktop entry's command ($exec_line) opens the main window" test -n "$window"
  check "its first start copied the default settings to the user" \
    test -s "$guihome/.config/velmo-webcam/HKCU.db"
  kill "$gui" "$xvfb" 2>/dev/null
  wait "$gui" "$xvfb" 2>/dev/null
else
  echo "  note: no Xvfb or xdotool, the installed program's window is not tried"
fi

for command in kamview velmo-reg simcam; do
  out=$(as_user "$command" --version 2>&1)
  check "$command --version" test "$out" = "$command (Velmo Webcam) $version"
done

echo "== purging"
if dpkg --purge "$name" >"$work/purge.log" 2>&1; then
  installed=no
  echo "ok: dpkg purges the package"
else
  echo "FAILED: dpkg --purge"
  cat "$work/purge.log"
  failures=$((failures + 1))
fi
snapshot >"$work/after"
check "the state folder is gone" test ! -e /var/lib/$name
check "the program folder is gone" test ! -e /usr/lib/$name

echo "== files before and after"
printf '  %-12s %8s %8s\n' tree before after
for tree in /usr /etc /opt /srv /var; do
  printf '  %-12s %8d %8d\n' "$tree" "$(grep -c " $tree\(/\|$\)" "$work/before")" \
    "$(grep -c " $tree\(/\|$\)" "$work/after")"
done
check "installing and purging left nothing behind" diff "$work/before" "$work/after"

echo "package: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
