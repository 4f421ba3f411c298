#!/usr/bin/env bash
# Installer step for the camera driver: registers the attached USB imaging
# devices in the local machine's hive (usbenum), writes the UVC driver flag
# for the supported cameras (uvctune) and, where devprobe is built, asks
# whether a supported camera is present. One line per step.
#
# Usage: install-step.sh BUILD_DIR PREFIX
# The hives are those of PREFIX/registry ($VELMO_INSTALL_HIVES when set). devprobe's section of
# "SupportCam.ini" is $VELMO_DEVPROBE_SECTION, "setup" when unset.
# Exit code: 0, or 1 when registering the devices or the flag walk failed;
# an absent camera is reported, not a failure.
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR PREFIX" >&2
  exit 2
fi
build_dir=$1
prefix=$2
# The program folder's own copies when it has them (an installed package's
# folder is also its BUILD_DIR), else the build's.
tool() {
  if [ -x "$prefix/$1" ]; then echo "$prefix/$1"; else echo "$build_dir/bin/$1"; fi
}
# The hives' folder: PREFIX/registry, or the one the seeding names when the
# program folder's registry/ is an installed package's link to it.
export VELMO_REGISTRY_DIR="${VELMO_INSTALL_HIVES:-$prefix/registry}"
mkdir -p "$VELMO_REGISTRY_DIR"
status=0

if "$(tool usbenum)" >/dev/null; then
  echo "usbenum: USB imaging devices registered"
else
  echo "usbenum: failed (exit $?)"
  status=1
fi

"$(tool uvctune)"
rc=$?
if [ $rc -eq 0 ]; then
  echo "uvctune: UVC driver flag written for the supported cameras"
else
  echo "uvctune: failed (exit $rc)"
  status=1
fi

devprobe=$(tool devprobe)
if [ -x "$devprobe" ]; then
  # devprobe reads "SupportCam.ini" beside itself: the staged copy in the flat
  # program folder has it there.
  section=${VELMO_DEVPROBE_SECTION:-setup}
  if "$devprobe" "$section"; then
    echo "devprobe: a supported camera is present"
  else
    echo "devprobe: no supported camera found"
  fi
else
  echo "devprobe: not built, skipped"
fi

exit $status
