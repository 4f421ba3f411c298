#!/usr/bin/env bash
# Stages the build into a fresh program folder twice and checks the result:
# the layout, the run paths, the seeded default user's tree (read back with
# the staged reg tool) and that the current user's settings stay untouched.
set -euo pipefail
build=$1
top=${VELMO_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmo-stage-XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
prefix="$work/Velmo Webcam"  # a space, as program folders have
# The current user's settings would live here; staging must not create them.
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
unset VELMO_REGISTRY_DIR
# The real further steps are tested with their tools; here a recording step
# stands in for them.
steps="$work/steps"
mkdir -p "$steps"
printf '#!/bin/sh\necho "20 $1|$2" >>"$2/steps.log"\n' >"$steps/20-second.sh"
printf '#!/bin/sh\necho "10 $1|$2" >>"$2/steps.log"\n' >"$steps/10-first.sh"
printf '#!/bin/sh\necho never >>"$2/steps.log"\n' >"$steps/15-not-executable.sh"
chmod +x "$steps/20-second.sh" "$steps/10-first.sh"
export VELMO_INSTALLER_STEPS="$steps"

failures=0
check() {  # description, command...
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

"$top/installer/stage.sh" "$build" "$prefix" >"$work/first.log"
cat "$work/first.log"
reg() { VELMO_REGISTRY_DIR="$prefix/registry" "$prefix/reg" "$@"; }
query() { reg query 'HKU\.DEFAULT\Software\VelmoWebcam'"$1" /v "$2"; }

check "further steps run in name order with BUILD_DIR and PREFIX" \
  test "$(cat "$prefix/steps.log")" = "$(printf '10 %s|%s\n20 %s|%s' "$(cd "$build" && pwd -P)" "$prefix" "$(cd "$build" && pwd -P)" "$prefix")"
rm -f "$prefix/steps.log"
check "reg is staged and runs from the program folder" test -x "$prefix/reg"
# Every staged ELF finds its libraries beside itself, never in the build.
is_elf() { [ -f "$1" ] && [ ! -L "$1" ] && [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; }
runpaths_ok=yes
for f in "$prefix"/* "$prefix"/gstreamer-1.0/*; do
  is_elf "$f" || continue
  rp=$(patchelf --print-rpath "$f" 2>/dev/null) || continue  # static: no run path
  want='$ORIGIN'
  [ "$(basename "$(dirname "$f")")" = gstreamer-1.0 ] && want='$ORIGIN/..:$ORIGIN'
  if [ "$rp" != "$want" ]; then
    echo "  $(basename "$f"): run path '$rp'"
    runpaths_ok=no
  fi
done
check "staged programs and libraries have their run path at \$ORIGIN" test "$runpaths_ok" = yes
check "tests are not staged" bash -c '! ls "$1" | grep -q "_tests$"' _ "$prefix"
check "the settings tree file is not staged as data" test ! -e "$prefix/registry/VelmoWebcam.reg"
check "the default user's hive exists" test -f "$prefix/registry/HKU_DEFAULT.db"
check "the hive is readable by everyone, writable by the owner" \
  test "$(stat -c %a "$prefix/registry/HKU_DEFAULT.db")" = 644
check "no current-user hive was made" test ! -e "$work/config/velmo-webcam/HKCU.db"
check "no stray hive in the program folder" test ! -e "$prefix/registry/HKCU.db"

out=$(query '' ProgPath)
check "ProgPath is the program folder" grep -qF "REG_SZ    $prefix" <<<"$out"
out=$(query '' Pin_Data)
pin=$(printf '%064d' 0)0000CA08000000001516050000000000  # rectangles, bit rate, frame time
pin+=2800000080020000E0010000010010005955593200600900$(printf '%032d' 0)  # bitmap header
check "Pin_Data holds 640x480 YUY2 at 30 frames per second" \
  grep -q "Pin_Data    REG_BINARY    $pin\$" <<<"$out"
out=$(query '\SettingValue' CapAudio)
check "CapAudio is a one-byte FlagString" grep -q 'CapAudio    REG_SZ    Y$' <<<"$out"
out=$(query '\PropertyValue' Flicker)
check "Flicker is 60 Hz" grep -q 'REG_DWORD    0x2$' <<<"$out"
out=$(query '\6605\PropertiesDefault' PropertySetting06)
check "model profiles are 296 bytes" \
  bash -c '[ "$(grep -o "REG_BINARY    [0-9A-F]*" <<<"$1" | awk "{print length(\$2)}")" = 592 ]' _ "$out"
out=$(reg query 'HKU\.DEFAULT\Software\KVX_CM_SW\Compressors')
check "devprobe's compressor key is seeded" grep -q 'REG_DWORD    0x0' <<<"$out"

# A value the user of the default tree changed, and a key nobody ships, are
# gone after the second run: the tree is replaced whole.
reg add 'HKU\.DEFAULT\Software\VelmoWebcam\SettingValue' /v SizeIndex /t REG_DWORD /d 7 /f >/dev/null
reg add 'HKU\.DEFAULT\Software\VelmoWebcam\Stale' /v X /t REG_DWORD /d 1 /f >/dev/null
reg export 'HKU\.DEFAULT\Software\VelmoWebcam' "$work/before.reg" /y >/dev/null
"$top/installer/stage.sh" "$build" "$prefix" >"$work/second.log"
out=$(query '\SettingValue' SizeIndex)
check "second run restores the shipped values" grep -q 'REG_DWORD    0x4$' <<<"$out"
check "second run drops keys that are not shipped" \
  bash -c '! VELMO_REGISTRY_DIR="$1/registry" "$1/reg" query "HKU\\.DEFAULT\\Software\\VelmoWebcam\\Stale" >/dev/null 2>&1' _ "$prefix"
reg export 'HKU\.DEFAULT\Software\VelmoWebcam' "$work/after1.reg" /y >/dev/null
"$top/installer/stage.sh" "$build" "$prefix" >/dev/null
reg export 'HKU\.DEFAULT\Software\VelmoWebcam' "$work/after2.reg" /y >/dev/null
check "staging twice gives the same tree" cmp -s "$work/after1.reg" "$work/after2.reg"
check "the same run prints the same summary" \
  bash -c 'diff <(sed 1d "$1") <(sed 1d "$2") >/dev/null' _ "$work/first.log" "$work/second.log"
check "still no current-user hive" test ! -e "$work/config/velmo-webcam/HKCU.db"

# A small build of its own shows the whole layout, independent of what the
# real build holds today: a program on a library of the build, a GStreamer
# plugin, generated data beside its generator, and a data folder's CMake files.
fake="$work/fakebuild"
mkdir -p "$fake/bin" "$fake/lib/gstreamer-1.0" "$fake/tests" "$fake/data/lumen" \
  "$fake/data/art/CMakeFiles" "$fake/data/registry" "$fake/data/BmpImage"
printf 'int CamctlAnswer(void) { return 42; }\n' >"$work/camctl.c"
printf 'int CamctlAnswer(void);\nint main(void) { return CamctlAnswer() == 42 ? 0 : 1; }\n' >"$work/main.c"
cc -shared -fPIC -o "$fake/lib/libcamctl.so" "$work/camctl.c"
cc -shared -fPIC -o "$fake/lib/gstreamer-1.0/libgstmytransfilter.so" "$work/camctl.c" \
  -L"$fake/lib" -lcamctl -Wl,-rpath,"$fake/lib"
cc -o "$fake/bin/kamview" "$work/main.c" -L"$fake/lib" -lcamctl -Wl,-rpath,"$fake/lib"
cp "$prefix/reg" "$fake/bin/reg"
cp "$fake/bin/kamview" "$fake/tests/store_tests"
: >"$fake/bin/kamview.DEU"
printf '[skin]\n' >"$fake/data/lumen/skin.ini"
: >"$fake/data/BmpImage/About.bmp"
: >"$fake/data/ShotSound.wav"
cp "$fake/bin/kamview" "$fake/data/art/velmo_artgen"
: >"$fake/data/art/art.stamp"
: >"$fake/data/art/Makefile"
: >"$fake/data/art/CMakeFiles/x.o"
: >"$fake/data/Makefile"
: >"$fake/data/cmake_install.cmake"
cp "$top/data/registry/VelmoWebcam.reg" "$fake/data/registry/"
fakeprefix="$work/fakeprefix"
"$top/installer/stage.sh" "$fake" "$fakeprefix" >"$work/fake.log"
mv "$fake/lib" "$fake/lib.gone"  # nothing may still lean on the build's libraries
check "a staged program finds its library beside it" "$fakeprefix/kamview"
check "plugins land in gstreamer-1.0 and reach the program folder" \
  bash -c '[ "$(patchelf --print-rpath "$1/gstreamer-1.0/libgstmytransfilter.so")" = "\$ORIGIN/..:\$ORIGIN" ]' _ "$fakeprefix"
for f in libcamctl.so kamview.DEU lumen/skin.ini BmpImage/About.bmp ShotSound.wav reg registry/HKU_DEFAULT.db; do
  check "$f is staged" test -e "$fakeprefix/$f"
done
for f in store_tests art Makefile cmake_install.cmake registry/VelmoWebcam.reg static; do
  check "$f is not staged" test ! -e "$fakeprefix/$f"
done

# A failing step stops the staging with its name.
printf '#!/bin/sh\nexit 3\n' >"$steps/30-broken.sh"
chmod +x "$steps/30-broken.sh"
if "$top/installer/stage.sh" "$fake" "$fakeprefix" >/dev/null 2>"$work/broken.err"; then
  check "a failing step fails the staging" false
else
  check "a failing step fails the staging" grep -q '30-broken.sh failed' "$work/broken.err"
fi

# Something other than a regular file in the hive's place is refused and
# left as it was: a link to another file is neither written through nor
# chmod-ed, and a FIFO does not hang the staging.
rm -f "$steps/30-broken.sh"
victim="$work/victim.db"
for kind in link fifo; do
  rm -f "$fakeprefix/registry/HKU_DEFAULT.db"
  printf 'not yours' >"$victim"
  chmod 0600 "$victim"
  case $kind in
    link) ln -s "$victim" "$fakeprefix/registry/HKU_DEFAULT.db" ;;
    fifo) mkfifo "$fakeprefix/registry/HKU_DEFAULT.db" ;;
  esac
  if timeout 60 "$top/installer/stage.sh" "$fake" "$fakeprefix" >/dev/null 2>"$work/hive.err"; then
    check "a hive that is a $kind is refused" false
  else
    check "a hive that is a $kind is refused" grep -q 'HKU_DEFAULT.db: not a regular file' "$work/hive.err"
  fi
  check "the $kind's target is untouched" test "$(cat "$victim")" = "not yours" -a "$(stat -c %a "$victim")" = 600
done
rm -f "$fakeprefix/registry/HKU_DEFAULT.db"

# A program folder whose name "ProgPath" could not hold is refused before
# anything is staged.
long="$work/$(printf '%0250d' 0)"
if "$top/installer/stage.sh" "$fake" "$long" >/dev/null 2>"$work/long.err"; then
  check "a program folder name over 255 bytes is refused" false
else
  check "a program folder name over 255 bytes is refused" grep -q 'longer than 255 bytes' "$work/long.err"
fi
check "nothing is staged into the refused folder" test ! -e "$long/reg"

echo "$failures failed"
[ "$failures" -eq 0 ]
