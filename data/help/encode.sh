#!/usr/bin/env bash
# Puts the pages, contents and index of a compiled help file's work folder
# into the Windows code page of its language, and says so in each page: help
# viewers read a help file's text in the code page its language implies, so
# UTF-8 sources would show as mojibake.
#
# The viewers' page renderer breaks lines only at spaces, so Chinese text,
# which has none, gets a space after each full-width comma, full stop,
# semicolon, colon and enumeration comma (--cjk-breaks): lines wrap there instead of
# running off the window.
#
# Usage: encode.sh CODEPAGE CHARSET FOLDER [--cjk-breaks]
#        (e.g. WINDOWS-1252 windows-1252 work)
set -euo pipefail
codepage=$1
charset=$2
folder=$3
breaks=${4:-}
for f in "$folder"/*.html "$folder"/*.hhc "$folder"/*.hhk; do
  [ -f "$f" ] || continue
  script='s|<meta charset="utf-8">|<meta http-equiv="Content-Type" content="text/html; charset='"$charset"'">|'
  if [ "$breaks" = --cjk-breaks ] && [ "${f##*.}" = html ]; then
    script="$script; s/，/， /g; s/。/。 /g; s/；/； /g; s/、/、 /g; s/：/： /g"
  fi
  sed "$script" "$f" | iconv -f UTF-8 -t "$codepage" >"$f.encoded"
  mv -f "$f.encoded" "$f"
done
