#!/usr/bin/env bash
# Writes a contents (.hhc) or index (.hhk) file from lines "level|name|page"
# (contents) or "name|page" (index); the build runs it as
#   make-sitemap.sh toc 1031/toc.txt toc.hhc
set -euo pipefail
kind=$1
exec <"$2" >"$3"
item() { printf '<LI><OBJECT type="text/sitemap"><param name="Name" value="%s"><param name="Local" value="%s"></OBJECT>\n' "$1" "$2"; }
echo '<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">'
echo '<HTML><HEAD><meta charset="utf-8"></HEAD><BODY>'
echo '<UL>'
if [ "$kind" = toc ]; then
  depth=1
  while IFS='|' read -r level name page; do
    [ -n "$level" ] || continue
    while [ "$depth" -lt "$level" ]; do echo '<UL>'; depth=$((depth + 1)); done
    while [ "$depth" -gt "$level" ]; do echo '</UL>'; depth=$((depth - 1)); done
    item "$name" "$page"
  done
  while [ "$depth" -gt 1 ]; do echo '</UL>'; depth=$((depth - 1)); done
else
  while IFS='|' read -r name page; do
    [ -n "$name" ] && item "$name" "$page"
  done
fi
echo '</UL>'
echo '</BODY></HTML>'
