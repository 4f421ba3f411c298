#!/usr/bin/env bash
# Seeds the default user's settings into a filled program folder and runs the
# installer's further steps (installer/steps/*.sh): steps 4 and 5 of
# installer/stage.sh, which runs this after it has filled the folder, and what
# the package does when it is installed (then the folder is the installed
# program folder and holds the steps and the tree beside this script).
#
# Usage: installer/seed.sh [--hives DIR] [--settings-only] PREFIX TREE [BUILD_DIR]
#   --hives    the hives' folder when PREFIX/registry is the package's link to
#              it (the programs follow the link; the seeding writes the
#              folder itself and refuses a link in its place)
#   --settings-only  step 4 alone: the build does this for build/bin, whose
#              programs then run as installed ones do
#   PREFIX     the program folder (its reg tool and registry/ are used)
#   TREE       the shipped default tree, data/registry/VelmoWebcam.reg
#   BUILD_DIR  given to every step; the program folder itself when left out
#
# Running it again gives the same hives: the default user's tree is replaced
# whole, and the current user's settings are never touched.
set -euo pipefail
shopt -s inherit_errexit

usage() {
  echo "usage: $0 [--hives DIR] [--settings-only] PREFIX TREE [BUILD_DIR]" >&2
  exit 2
}
fail() {
  echo "seed: $*" >&2
  exit 1
}

hives=""
settings_only=no
while [ $# -gt 0 ]; do
  case $1 in
    --hives)
      [ $# -ge 2 ] || usage
      hives=$2
      shift 2
      ;;
    --settings-only)
      settings_only=yes
      shift
      ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] && [ $# -le 3 ] || usage
[ -d "$1" ] || fail "no program folder $1"
prefix=$(cd "$1" && pwd -P)
tree=$2
build=${3:-$prefix}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
# Step 4: the default user's settings hive, registry/HKU_DEFAULT.db. The tree
# is replaced whole in one import (one transaction): the old keys are deleted
# and the shipped tree and "ProgPath" written, or nothing changes. The staged
# reg tool works on the hives of registry/ only, never on the current user's.
hives=${hives:-$prefix/registry}
regtool="$prefix/reg"
if [ ! -x "$regtool" ]; then
  echo "  4. settings: NOT seeded, the program folder has no reg tool"
elif [ ! -f "$tree" ]; then
  echo "  4. settings: NOT seeded, no default tree ($tree)"
else
  # The hive is replaced by nothing but the registry's own writes: a link,
  # FIFO or device in its place (or in the folder's) is refused, never
  # written through or chmod-ed.
  if [ -L "$hives" ] || { [ -e "$hives" ] && [ ! -d "$hives" ]; }; then
    fail "$hives is not a folder"
  fi
  if [ -L "$hives/HKU_DEFAULT.db" ] || { [ -e "$hives/HKU_DEFAULT.db" ] && [ ! -f "$hives/HKU_DEFAULT.db" ]; }; then
    fail "$hives/HKU_DEFAULT.db: not a regular file"
  fi
  mkdir -p "$hives"
  chmod 0755 "$hives"
  # Temporary files of a seeding that was cut short.
  rm -f "$hives"/.seed-*
  had_user_hive=no
  [ -e "$hives/HKCU.db" ] && had_user_hive=yes
  import=$(mktemp "$hives/.seed-XXXXXX.reg")
  trap 'rm -f "$import"' EXIT
  progpath=${prefix//\\/\\\\}
  progpath=${progpath//\"/\\\"}
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[-HKEY_USERS\\.DEFAULT\\Software\\VelmoWebcam]\r\n\r\n'
    printf '[-HKEY_USERS\\.DEFAULT\\Software\\KVX_CM_SW\\Compressors]\r\n\r\n'
    # The shipped tree (UTF-8) without its header line.
    tail -n +2 "$tree"
    printf '\r\n[HKEY_USERS\\.DEFAULT\\Software\\VelmoWebcam]\r\n"ProgPath"="%s"\r\n' "$progpath"
  } >"$import"
  if ! VELMO_REGISTRY_DIR="$hives" "$regtool" import "$import" >/dev/null; then
    fail "importing the default settings tree into $hives/HKU_DEFAULT.db failed"
  fi
  rm -f "$import"
  trap - EXIT
  # The tool may open the user hive of its registry folder; that one is nobody's.
  if [ "$had_user_hive" = no ]; then rm -f "$hives/HKCU.db"; fi
  chmod 0644 "$hives/HKU_DEFAULT.db"
  echo "  4. settings: default user's tree seeded into registry/HKU_DEFAULT.db (ProgPath $prefix)"
fi

if [ "$settings_only" = yes ]; then exit 0; fi

# Step 5: the further installer steps, each given BUILD_DIR and PREFIX.
# VELMO_INSTALLER_STEPS names another folder of steps (for tests).
steps=${VELMO_INSTALLER_STEPS:-$here/steps}
export VELMO_INSTALL_HIVES=$hives
ran=()
if [ -d "$steps" ]; then
  for step in "$steps"/*.sh; do
    [ -f "$step" ] && [ -x "$step" ] || continue
    echo "  5. running $(basename "$step")"
    if ! "$step" "$build" "$prefix"; then
      fail "installer step $(basename "$step") failed"
    fi
    ran+=("$(basename "$step")")
  done
fi
if [ ${#ran[@]} -eq 0 ]; then echo "  5. further installer steps: none"; fi

# Hives of the program folder: readable by everyone, writable by the owner.
for hive in "$hives/HKU_DEFAULT.db" "$hives/HKLM.db"; do
  if [ -f "$hive" ]; then chmod 0644 "$hive"; fi
done

