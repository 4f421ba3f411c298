#!/usr/bin/env bash
# Stages a built suite into a flat program folder, as the program folder of the
# Windows installation looks: programs, language modules, shared libraries and
# data side by side, and the default user's settings hive in registry/ beside
# them. Then runs the installer's further steps (installer/steps/*.sh).
#
# Usage: installer/stage.sh [--files-only] BUILD_DIR [PREFIX]
#        (PREFIX: BUILD_DIR/stage; --files-only stops after step 3 and leaves
#        the seeding and the further steps to installer/seed.sh, which the
#        package runs when it is installed)
#
# Running it again gives the same folder: files are replaced, the default
# user's settings tree is replaced whole, and the current user's settings are
# never touched.
set -euo pipefail
shopt -s inherit_errexit

usage() {
  echo "usage: $0 [--files-only] BUILD_DIR [PREFIX]" >&2
  exit 2
}
fail() {
  echo "stage: $*" >&2
  exit 1
}

files_only=no
if [ "${1:-}" = --files-only ]; then
  files_only=yes
  shift
fi
[ $# -ge 1 ] && [ $# -le 2 ] || usage
[ -d "$1" ] || fail "no build folder $1"
build=$(cd "$1" && pwd -P)
prefix=${2:-$build/stage}
case $prefix in
  *$'\n'* | *$'\r'*) fail "the program folder's name must not contain a line break" ;;
esac
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd -P)
# "ProgPath" is read back with a 256-byte buffer, its terminating zero included.
if [ "$(LC_ALL=C; echo "${#prefix}")" -gt 255 ]; then
  fail "the program folder's name is longer than 255 bytes: $prefix"
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)

# The program folder must not be one of the folders it is filled from.
for own in "$build" "$build/bin" "$build/lib" "$build/data" "$build/tests"; do
  [ "$prefix" != "$own" ] || fail "the program folder cannot be $own"
done
case $prefix/ in
  "$build"/bin/* | "$build"/lib/* | "$build"/data/*) fail "the program folder cannot lie inside $build's output folders" ;;
esac

# The source tree holds the data files that need no build step.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$source_dir" ] && [ -d "$source_dir/data" ] || source_dir=$(cd "$here/.." && pwd -P)

if ! command -v patchelf >/dev/null 2>&1; then
  fail "patchelf is missing (scripts/install-deps.sh installs it)"
fi

is_elf() {
  [ -f "$1" ] && [ ! -L "$1" ] && [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = "7f454c46" ]
}

# Compiled generators among the data are executable; plain data is not.
is_program() {
  [ -x "$1" ] && is_elf "$1"
}

# Copies one file (or symlink) into place through a temporary name, so that a
# program that is running from the folder keeps its old file and never sees a
# half-written one. ELF files get the run path given (the build's run path
# points into the build folder).
put() {
  local src=$1 dest=$2 runpath=${3:-}
  local tmp="${dest%/*}/.stage-$$-${dest##*/}"
  cp -P --preserve=mode,timestamps "$src" "$tmp"
  if [ -n "$runpath" ] && is_elf "$tmp" && patchelf --print-rpath "$tmp" >/dev/null 2>&1; then
    patchelf --set-rpath "$runpath" "$tmp"
  fi
  mv -f -T "$tmp" "$dest"
}

# Build-system files that sit in build/data because the data folders' CMake
# build folders lie there too (generators, stamps, objects); they are no part
# of the program.
is_build_artefact() {
  case $1 in
    CMakeFiles | *_autogen | Makefile | *.cmake | *.ninja | *.stamp | *.o | *.d | .* | CMakeLists.txt) return 0 ;;
  esac
  return 1
}

# Copies the files below a folder into dest, merging with what is there, and
# leaves build artefacts and compiled generators out. The files are gathered
# in a temporary folder inside the program folder first and then renamed into
# place a directory at a time, so each file is replaced atomically without a
# process per file. Prints the number of files copied.
put_tree() {
  local src=$1 dest=$2 rel tmp dir name entry
  local -a found=() keep=() files=()
  mapfile -d '' found < <(cd "$src" && find . \( -name CMakeFiles -o -name '*_autogen' -o -name '.*' ! -name . \) -prune \
    -o \( -type f -o -type l \) -print0)
  for rel in "${found[@]}"; do
    rel=${rel#./}
    is_build_artefact "${rel##*/}" && continue
    [ -x "$src/$rel" ] && is_program "$src/$rel" && continue
    keep+=("$rel")
  done
  if [ ${#keep[@]} -eq 0 ]; then
    echo 0
    return 0
  fi
  tmp=$(mktemp -d "$prefix/.stage-tree-XXXXXX")
  printf '%s\0' "${keep[@]}" | (cd "$src" && xargs -0 cp -P --preserve=mode,timestamps --parents -t "$tmp")
  while IFS= read -r -d '' dir; do
    rel=${dir#"$tmp"}
    mkdir -p "$dest$rel"
    files=()
    for entry in "$dir"/*; do
      [ -d "$entry" ] && [ ! -L "$entry" ] && continue
      [ -e "$entry" ] || [ -L "$entry" ] || continue
      files+=("$entry")
    done
    if [ ${#files[@]} -gt 0 ]; then mv -f -t "$dest$rel" "${files[@]}"; fi
  done < <(find "$tmp" -type d -print0)
  rm -rf "$tmp"
  echo "${#keep[@]}"
}

echo "Staging $build into $prefix"
# Temporary files of a staging that was cut short.
rm -rf "$prefix"/.stage-*

# Step 1: programs and language modules (build/bin; build/tests is left out).
programs=0
if [ -d "$build/bin" ]; then
  for f in "$build/bin"/*; do
    [ -f "$f" ] || [ -L "$f" ] || continue
    put "$f" "$prefix/$(basename "$f")" '$ORIGIN'
    programs=$((programs + 1))
  done
fi
echo "  1. programs and language modules: $programs file(s)"

# Step 2: shared libraries, and the GStreamer plugins in their own folder.
libraries=0
if [ -d "$build/lib" ]; then
  for f in "$build/lib"/*.so "$build/lib"/*.so.*; do
    [ -f "$f" ] || [ -L "$f" ] || continue
    put "$f" "$prefix/$(basename "$f")" '$ORIGIN'
    libraries=$((libraries + 1))
  done
fi
plugins=0
if [ -d "$build/lib/gstreamer-1.0" ]; then
  mkdir -p "$prefix/gstreamer-1.0"
  for f in "$build/lib/gstreamer-1.0"/*; do
    [ -f "$f" ] || [ -L "$f" ] || continue
    put "$f" "$prefix/gstreamer-1.0/$(basename "$f")" '$ORIGIN/..:$ORIGIN'
    plugins=$((plugins + 1))
  done
fi
echo "  2. shared libraries: $libraries file(s), GStreamer plugins: $plugins"

# Step 3: data. Plain data folders and files of the source tree first, then
# everything the build produced into build/data (which wins), except the
# settings tree, which is seeded into the hive instead.
data=()
stage_data() {  # entry in a data folder
  local entry=$1 name
  name=$(basename "$entry")
  is_build_artefact "$name" && return 0
  if [ -d "$entry" ] && [ ! -L "$entry" ]; then
    [ "$(put_tree "$entry" "$prefix/$name")" -gt 0 ] || return 0
  elif [ -f "$entry" ] || [ -L "$entry" ]; then
    put "$entry" "$prefix/$name"
  else
    return 0
  fi
  case " ${data[*]:-} " in *" $name "*) ;; *) data+=("$name") ;; esac
}
if [ -d "$source_dir/data" ]; then
  for entry in "$source_dir/data"/*; do
    case $(basename "$entry") in README* | registry) continue ;; esac
    # A folder with its own CMakeLists is produced into build/data.
    [ -d "$entry" ] && [ -e "$entry/CMakeLists.txt" ] && continue
    stage_data "$entry"
  done
fi
if [ -d "$build/data" ]; then
  for entry in "$build/data"/*; do
    [ "$(basename "$entry")" = registry ] && continue
    stage_data "$entry"
  done
fi
echo "  3. data: ${data[*]:-(none)}"

if [ "$files_only" = yes ]; then
  echo "  4. and 5. left to the installation (--files-only)"
else
  # Steps 4 and 5: the default user's settings and the further steps.
  tree="$build/data/registry/VelmoWebcam.reg"
  [ -f "$tree" ] || tree="$source_dir/data/registry/VelmoWebcam.reg"
  "$here/seed.sh" "$prefix" "$tree" "$build"
fi

echo "Program folder ready: $prefix"
