#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build, run and test.
# Idempotent: only missing packages are fetched, and apt-get runs only then.
set -euo pipefail

packages=(
  # build
  cmake g++ pkg-config qt6-base-dev qt6-l10n-tools qt6-tools-dev-tools
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libsqlite3-dev
  libjpeg62-turbo-dev libfreetype-dev libfontconfig-dev libudev-dev
  libasound2-dev libcap-dev libgtest-dev libgmock-dev libbenchmark-dev
  libyuv-dev libpulse-dev libxcb1-dev
  # the whole-process preview benchmark reads the screen through Xlib
  libx11-dev
  # run
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav fonts-liberation2
  fonts-dejavu-core fonts-urw-base35 fonts-wqy-microhei xdg-utils sqlite3
  # Qt's own dialog texts (the save dialog's labels) in the user's language
  qt6-translations-l10n
  # the help files: compiler, viewer, and chmlib's reader for their test
  fp-utils xchm libchm-bin
  # tests and tools
  gstreamer1.0-tools gstreamer1.0-plugins-base-apps xvfb xauth patchelf xdotool x11-utils
  dbus-daemon at-spi2-core libglib2.0-bin libxml2-utils python3
  # clang's front end finds the dropped results g++ does not see (scripts/check-results.py)
  clang
  # a real window manager for the end-to-end run of the windows' stacking
  openbox
  # the private sound server the recording tests record from
  pulseaudio pulseaudio-utils
  # the bare pipeline of the whole-process preview benchmark shows its frames through ximagesink
  gstreamer1.0-x
  # the Debian package, its checks and the desktop files' validators
  dpkg-dev fakeroot lintian strace desktop-file-utils appstream man-db librsvg2-bin
  # the real-kernel rig (scripts/test-kernel.sh; its kernel package is
  # downloaded and unpacked there, never installed)
  qemu-system-x86 busybox-static cpio kmod usbip v4l-utils udev xz-utils
  # its isochronous usbip-vudc, built out of tree from the kernel's source
  make patch
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

echo "Installing ${#missing[@]} missing package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
