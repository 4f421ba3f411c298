#!/usr/bin/env bash
# The help files (MUI/<language id>/help.chm) open in the desktop's viewer
# for compiled HTML help. When the desktop has none for that kind of file,
# the viewer the suite installs (xchm) becomes the user's choice for it; a
# viewer the user chose is kept.
set -euo pipefail
type=application/vnd.ms-htmlhelp
if ! command -v xdg-mime >/dev/null 2>&1; then
  echo "help viewer: xdg-mime is missing, nothing associated"
  exit 0
fi
current=$(xdg-mime query default "$type" 2>/dev/null || true)
if [ -n "$current" ]; then
  echo "help viewer: $type opens with $current"
  exit 0
fi
IFS=: read -ra dirs <<<"${XDG_DATA_HOME:-$HOME/.local/share}:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
for d in "${dirs[@]}"; do
  if [ -f "$d/applications/xchm.desktop" ]; then
    xdg-mime default xchm.desktop "$type"
    echo "help viewer: $type now opens with xchm.desktop"
    exit 0
  fi
done
echo "help viewer: no viewer for $type (scripts/install-deps.sh installs xchm)"
