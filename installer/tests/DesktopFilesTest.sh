#!/usr/bin/env bash
# The desktop entry, the AppStream metainfo and the manual pages of a build
# (BUILD_DIR/share), each checked by the tool that reads it: the desktop
# entry by desktop-file-validate, the metainfo by appstreamcli (without the
# network), every manual page rendered by man with its warnings on, and the
# names they point at (the icon, the desktop entry, the commands) present.
set -uo pipefail
build=$1
share=$build/share
# shellcheck source=Checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/Checks.sh"
for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

desktop=$share/applications/velmo-webcam.desktop
metainfo=$share/metainfo/org.velmo.Webcam.metainfo.xml
# desktop-file-validate prints hints on standard output even when it passes;
# anything it prints is a finding.
quiet() { local out; out=$("$@" 2>&1); local rc=$?; [ -z "$out" ] && [ $rc -eq 0 ] || { echo "$out"; return 1; }; }
check "the desktop entry validates without a remark" quiet desktop-file-validate "$desktop"
check "the metainfo validates (no network)" appstreamcli validate --no-net "$metainfo"
check "the desktop entry names the icon the theme has" \
  bash -c 'grep -qx "Icon=velmo-webcam" "$1" && [ -f "$2/icons/hicolor/scalable/apps/velmo-webcam.svg" ]' _ "$desktop" "$share"
check "the desktop entry is in the AudioVideo, Video and Recorder categories" \
  grep -qx "Categories=AudioVideo;Video;Recorder;" "$desktop"
check "the metainfo launches that desktop entry" \
  grep -q "<launchable type=\"desktop-id\">velmo-webcam.desktop</launchable>" "$metainfo"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
check "the metainfo's release is the build's version $version" \
  grep -q "<release version=\"$version\"" "$metainfo"
check "the metainfo shows the main and the settings window" \
  bash -c 'grep -q "/main-window.png</image>" "$1" && grep -q "/settings-window.png</image>" "$1"' _ "$metainfo"

for page in man1/kamview.1 man1/kamview-capture.1 man1/velmo-reg.1 man1/simcam.1 man8/devprobe.8 man8/uvctune.8; do
  file=$share/man/$page.gz
  if [ ! -f "$file" ]; then
    echo "FAILED: no manual page $page.gz"
    failures=$((failures + 1))
    continue
  fi
  # The check lintian makes: groff's warnings on, any line on standard error
  # is a fault.
  render() {
    local err
    err=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
    [ -z "$err" ] || { echo "$err"; return 1; }
  }
  check "$page renders without warnings" render "$file"
  check "$page names version $version" bash -c 'zcat "$1" | head -1 | grep -q "Velmo Webcam $2"' _ "$file" "$version"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all desktop files checked"
