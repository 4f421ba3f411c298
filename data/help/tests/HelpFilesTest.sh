#!/usr/bin/env bash
# Reads every built help file with chmlib's own tools, not with the compiler
# that wrote it: each must hold the contents, the index, the style sheet,
# every page of its language folder byte for byte, and every page and
# picture that a page, the contents or the index points to. All languages
# must have the same pages.
#
# Usage: HelpFilesTest.sh HELP_SOURCE_DIR MUI_DIR
set -uo pipefail
src=$1
mui=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

reference_pages=$(cd "$src/1033" && ls -1 ./*.html | sort)
languages=0
for dir in "$src"/[0-9]*/; do
  id=$(basename "$dir")
  languages=$((languages + 1))
  chm="$mui/$id/help.chm"
  if [ ! -s "$chm" ]; then
    fail "$id: no help file at $chm"
    continue
  fi
  pages=$(cd "$dir" && ls -1 ./*.html | sort)
  [ "$pages" = "$reference_pages" ] || fail "$id: the pages differ from those of 1033"

  listing="$tmp/$id.list"
  if ! enum_chmLib "$chm" >"$listing" 2>&1; then
    fail "$id: enum_chmLib cannot read $chm"
    continue
  fi
  # The names of the normal files, as "/name".
  names="$tmp/$id.names"
  awk '$4 == "normal" && $5 == "file" { print $6 }' "$listing" | sort >"$names"
  has() { grep -qxF "/$1" "$names"; }

  for f in toc.hhc index.hhk style.css; do has "$f" || fail "$id: $f missing"; done

  out="$tmp/$id.out"
  mkdir -p "$out"
  extract_chmLib "$chm" "$out" >/dev/null 2>&1 || fail "$id: extract_chmLib failed"
  for page in "$dir"*.html; do
    name=$(basename "$page")
    if ! has "$name"; then
      fail "$id: page $name missing"
      continue
    fi
    # The page says its code page; read back through it, it is the source
    # (but for the spaces that let Chinese lines wrap).
    charset=$(grep -o 'charset=[A-Za-z0-9_-]*' "$out/$name" | head -n1 | cut -d= -f2)
    if [ -z "$charset" ]; then
      fail "$id: page $name declares no code page"
    elif ! iconv -f "$charset" -t UTF-8 "$out/$name" | sed 's|<meta http-equiv="Content-Type" content="text/html; charset=[^"]*">|<meta charset="utf-8">|; s/， /，/g; s/。 /。/g; s/； /；/g; s/、 /、/g; s/： /：/g' |
      cmp -s - "$page"; then
      fail "$id: page $name differs from its source"
    fi
    grep -q '<title>[^<]\+</title>' "$page" || fail "$id: page $name has no title"
  done

  # Every local target of a link or picture must be inside.
  for f in "$dir"*.html "$out/toc.hhc" "$out/index.hhk"; do
    targets=$(grep -oE '(href|src|value)="[^"]+"' "$f" | sed -E 's/^[a-z]+="//; s/"$//; s/#.*//' |
      grep -E '\.(html|png|css)$' | sort -u)
    for t in $targets; do
      has "$t" || fail "$id: $(basename "$f") points to $t, which is not in the help file"
    done
  done
  # Every picture shipped beside the pages is shown somewhere.
  for img in "$dir"img/*.png; do
    [ -e "$img" ] || continue
    rel=img/$(basename "$img")
    grep -qF "\"$rel\"" "$dir"*.html || fail "$id: $rel is shown on no page"
    has "$rel" || fail "$id: $rel missing"
  done
  echo "$id: $(grep -c . "$names") files read from $chm"
done
[ "$languages" -gt 0 ] || fail "no language folders in $src"

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all help files read back whole"
