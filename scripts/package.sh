#!/usr/bin/env bash
# Builds the Debian package of the suite, build/velmo-webcam_VERSION_ARCH.deb:
# the flat program folder of the installer under /usr/lib/velmo-webcam, the
# commands on PATH through /usr/bin links (reg as velmo-reg, so the name does
# not clash), the desktop entry, icon, AppStream metainfo and manual pages
# under /usr/share, and maintainer scripts that seed the default user's
# settings with the installer's own steps and remove them on purge.
#
# Usage: scripts/package.sh [--no-build]
#   --no-build  package the build that is there (VELMO_BUILD, else build/)
#
# Dependencies are computed, not kept by hand: the libraries the programs link
# by dpkg-shlibdeps, and the GStreamer plugins and fonts they use by watching
# the staged programs take a photo and record with every compressor they offer
# on the simulated camera. What no run can show (the desktop opener, the
# fallback font of a fontconfig alias, the player of reviews) is declared
# below with its reason.
set -euo pipefail
shopt -s inherit_errexit

top=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMO_BUILD:-$top/build}
if [ "${1:-}" = --no-build ]; then
  shift
else
  "$top/scripts/build.sh"
fi
[ $# -eq 0 ] || { echo "usage: $0 [--no-build]" >&2; exit 2; }
[ -f "$build/CMakeCache.txt" ] || { echo "package: no build in $build" >&2; exit 1; }
for tool in dpkg-deb dpkg-shlibdeps fakeroot strace patchelf strip; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

name=velmo-webcam
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
release_date=$(sed -n 's/^set(VELMO_RELEASE_DATE \(.*\))$/\1/p' "$top/CMakeLists.txt")
arch=$(dpkg --print-architecture)
[ -n "$version" ] && [ -n "$release_date" ] || { echo "package: no version in the build" >&2; exit 1; }
deb=$build/${name}_${version}_${arch}.deb

# dpkg-shlibdeps knows a package being built by the folder debian/NAME.
work=$build/package
root=$work/debian/$name
prog=$root/usr/lib/$name
rm -rf "$work"
mkdir -p "$prog"
echo "Packaging $name $version for $arch"

# The program folder, as the installer stages it; the seeding and the
# further steps run at installation (postinst).
"$top/installer/stage.sh" --files-only "$build" "$prog" | sed 's/^/  /'
# A developer's contact sheet of the skin, not a program for users.
rm -f "$prog/skin-gallery"
mkdir -p "$prog/installer/steps"
install -m 0755 "$top/installer/seed.sh" "$prog/installer/seed.sh"
for step in "$top"/installer/steps/*.sh; do
  [ -x "$step" ] || continue
  install -m 0755 "$(readlink -f "$step")" "$prog/installer/steps/$(basename "$step")"
done
tree=$build/data/registry/VelmoWebcam.reg
[ -f "$tree" ] || tree=$top/data/registry/VelmoWebcam.reg
install -m 0644 "$tree" "$prog/installer/VelmoWebcam.reg"
# The hives are state: they live below /var/lib, made by postinst.
ln -s "/var/lib/$name/registry" "$prog/registry"

is_elf() {
  [ -f "$1" ] && [ ! -L "$1" ] && [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]
}
elves=()
while IFS= read -r -d '' f; do
  is_elf "$f" && elves+=("$f")
done < <(find "$prog" -type f -print0)
for f in "${elves[@]}"; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$f"
done

# Commands on PATH.
mkdir -p "$root/usr/bin"
for link in kamview:kamview kamview-capture:kamview-capture velmo-reg:reg simcam:simcam; do
  ln -s "../lib/$name/${link#*:}" "$root/usr/bin/${link%%:*}"
done

# The desktop's files, as the build made them.
mkdir -p "$root/usr/share"
for part in applications metainfo icons man; do
  cp -R "$build/share/$part" "$root/usr/share/"
done

# Documents and lintian's notes.
doc=$root/usr/share/doc/$name
mkdir -p "$doc" "$root/usr/share/lintian/overrides"
sed "s/@YEAR@/${release_date%%-*}/" "$top/installer/debian/copyright.in" >"$doc/copyright"
sed -e "s/@VERSION@/$version/" \
  -e "s/@DATE@/$(LC_ALL=C date -u -d "$release_date 12:00" '+%a, %d %b %Y %H:%M:%S +0000')/" \
  "$top/installer/debian/changelog.in" | gzip -9 -n >"$doc/changelog.gz"
install -m 0644 "$top/installer/debian/lintian-overrides" "$root/usr/share/lintian/overrides/$name"

# Plain modes: what dpkg-deb packs is what lands.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod go-w {} +
find "$root" -type f ! -perm -u+x -exec chmod 0644 {} +
# Libraries and plugins are loaded, never run.
find "$root" -type f \( -name '*.so' -o -name '*.so.*' \) -exec chmod 0644 {} +

# Dependencies, first the linked libraries.
cd "$work"
mkdir -p debian
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$name" "$name" >debian/control
shlibs=$(dpkg-shlibdeps -O -e"${elves[@]}" 2>"$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p') || {
  cat "$work/shlibdeps.log" >&2
  exit 1
}
rm -rf "$work/debian/control"

# Then what the programs open while they work: run the staged programs on the
# simulated camera with a seeded settings tree of their own, under strace,
# once for a photo and once per offered compressor, and ask dpkg which
# packages the opened plugins and fonts belong to.
trace=$work/trace
mkdir -p "$trace"
runprefix=$trace/prog
cp -a "$prog" "$runprefix"
rm "$runprefix/registry"
export VELMO_SIMCAM=3f1c:c5a1 QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
(
  export XDG_RUNTIME_DIR=$trace
  VELMO_INSTALLER_STEPS=$trace/nosteps "$runprefix/installer/seed.sh" "$runprefix" \
    "$runprefix/installer/VelmoWebcam.reg" >/dev/null
)
# One plugin registry for every run, made before the watched runs: building
# it loads every installed plugin, which says nothing about what is used.
export GST_REGISTRY=$trace/gst-registry.bin
HOME=$trace XDG_CONFIG_HOME=$trace/config "$runprefix/kamview-capture" list-compressors >/dev/null
capture() {  # tag, kamview-capture arguments...
  local tag=$1 home=$trace/$1
  shift
  mkdir -p "$home/run" "$home/tmp"
  chmod 0700 "$home/run"
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp \
    VELMO_REGISTRY_DIR="" strace -f -qq -e trace=openat,execve -e status=successful -o "$home/strace" \
    "$runprefix/kamview-capture" "$@" >"$home/log" 2>&1 || {
    echo "package: kamview-capture $* failed while computing the dependencies:" >&2
    cat "$home/log" >&2
    return 1
  }
}
# The default user's tree is copied to each run's own user at its first start.
pids=()
capture photo --size 160x120 photo "$trace/photo/shot.jpg" --date-stamp &
pids+=($!)
capture wmv --size 160x120 video "$trace/wmv/clip.wmv" --seconds 1 --audio &
pids+=($!)
capture wma audio "$trace/wma/memo.wma" --seconds 1 &
pids+=($!)
capture avi --size 160x120 video "$trace/avi/clip.avi" --seconds 1 --audio --date-stamp &
pids+=($!)
capture wav audio "$trace/wav/memo.wav" --seconds 1 &
pids+=($!)
# The lists begin with the entries that mean "uncompressed" or the Windows
# Media profiles, recorded above; the rest are compressors.
offered() {  # list command
  HOME=$trace XDG_CONFIG_HOME=$trace/config "$runprefix/kamview-capture" "$1" |
    grep -vxE 'No Compress (AVI|WAV)|WMV|WMA'
}
i=0
while IFS= read -r compressor; do
  i=$((i + 1))
  capture "video$i" --size 160x120 video "$trace/video$i/clip.avi" --seconds 1 --audio \
    --compressor "$compressor" &
  pids+=($!)
done < <(offered list-compressors)
while IFS= read -r compressor; do
  i=$((i + 1))
  capture "audio$i" audio "$trace/audio$i/memo.wav" --seconds 1 --compressor "$compressor" &
  pids+=($!)
done < <(offered list-audio-compressors)
for pid in "${pids[@]}"; do wait "$pid"; done
# A plugin scanner that still runs (a plugin changed meanwhile) opens every
# plugin: its process is left out.
opened=$(for log in "$trace"/*/strace; do
  scanners=$(sed -n 's/^\([0-9]*\) *execve("[^"]*gst-plugin-scanner".*/\1/p' "$log" | paste -sd'|')
  sed -n 's/^\([0-9]*\) *openat([^"]*"\([^"]*\)".*/\1 \2/p' "$log" |
    { if [ -n "$scanners" ]; then grep -vE "^($scanners) "; else cat; fi; } | cut -d' ' -f2-
done | grep -E '^(/usr)?/(lib/[^/]+/gstreamer-1\.0/[^/]+\.so|share/fonts/.+\.(ttf|otf|pfb|t1))$' | sort -u)
used=$(for f in $opened; do dpkg -S "$(readlink -f "$f")" 2>/dev/null | cut -d: -f1; done | sort -u)
grep -q '^gstreamer1.0-plugins-base$' <<<"$used" || {
  echo "package: the runs opened no plugin of GStreamer's base set; the trace is wrong" >&2
  exit 1
}

# What no run shows: folders, help and reviews open through the desktop's
# opener; the windows' texts are set in "Arial", which fontconfig's metric
# aliases give Liberation Sans; the settings title's fontconfig alias falls
# back to DejaVu Sans.
declared="xdg-utils fonts-liberation2 fonts-dejavu-core"
depends="$shlibs, $(printf '%s\n' $used $declared | sort -u | paste -sd, | sed 's/,/, /g')"
# A review with no associated program plays in GStreamer's own player; the
# settings title prefers URW Gothic where it is installed; the Chinese texts
# want a CJK face; Qt's own dialog texts come in the user's language with
# Qt's translations.
recommends="gstreamer1.0-tools, fonts-urw-base35, fonts-wqy-microhei, qt6-translations-l10n"
rm -rf "$trace"

mkdir -p "$root/DEBIAN"
install -m 0755 "$top/installer/debian/postinst" "$top/installer/debian/postrm" "$root/DEBIAN/"
size=$(du -sk --apparent-size "$root/usr" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@INSTALLED_SIZE@/$size/" \
  -e "s/@DEPENDS@/$depends/" -e "s/@RECOMMENDS@/$recommends/" \
  "$top/installer/debian/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

fakeroot dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "Depends: $depends"
echo "Built $deb"
