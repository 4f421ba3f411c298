#!/usr/bin/env bash
# Starts the real kamview with the translators' switch on a virtual X server
# and answers the thirty boxes of its message listing as a person does, in
# order: each box is found by its title, its title and text are checked
# against the catalogue (the text is read from the box through the desktop's
# accessibility bus), and it is closed with Enter or with a click on its OK
# button. Afterwards the main window must still be shown, and its close
# button must end the program with 0. Runs in English with the switch in
# capitals, in English in small letters with a second argument that changes
# nothing, and in German on a small screen. Screenshots of the boxes are kept
# under BUILD/test-artifacts/showmsg.
#
# Usage: showmsg_xvfb_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)

# shellcheck source=app/tests/xvfb_support.sh
. "$(dirname "$0")/xvfb_support.sh"
xvfb_require Xvfb xdotool xwininfo gst-launch-1.0 dbus-daemon gdbus xmllint
if ! grep -qs '^Name=org.a11y.Bus$' /usr/share/dbus-1/services/*.service; then
  echo "SKIP: the accessibility bus is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

program=$build/bin/kamview
[ -x "$program" ] || { echo "FAIL: no $program"; exit 1; }
artifacts=$build/test-artifacts/showmsg
mkdir -p "$artifacts"
xvfb_begin showmsg-xvfb

# The catalogue in listing order: list label, then caption and text as
# "context/name" of the translation sources and as the built-in English.
# A "%d" in a text stands for the error code the box fills in.
catalogue=(
  "53|Res/_Str_Error|Error|Res/_Str_NotEnough_Space|The file cannot be saved on the target disk. There is not enough space on the disk or the file size exceeds the limit allowed."
  "54|Res/_Str_Error|Error|Res/_Str_File_Denied|File access is denied."
  "55|Res/_Str_Error|Error|Res/_Str_Close_Player|File is opened, please close media player."
  "56 & 57|Res/_Str_Cannot_Delete|Cannot Delete File|Res/_Str_Try_Again|File is opened by another application. Please close the other application and try again."
  "40 & 41|Res/_Str_Registration|Registration|Res/_Str_RegDevNotification_failed|RegisterDeviceNotification failed: %d\\n"
  "42|Res/_Str_Error|Error|Res/_Str_Full_Disk|Free Disk space is insufficient. Recording stopped."
  "43|Res/_Str_Error|Error|Res/_Str_File_Limit|File size is limited. Recording stopped."
  "38|Res/_Str_Error|Error|Res/_Str_Registering_Device|Registering Device Failed!"
  "58|Res/_Str_Error|Error|Res/_Str_Folder_NotExit|Folder does not exist. Please select another folder."
  "62|Res/_Str_Error|Error|Res/_Str_TurnOn|Please turn on the camera."
  "63|Message/DefaultCaption|Error|Res/65300|Stream write error"
  "64|Res/_Str_Error|Error|Res/_Str_FileSaved|File saved!"
  "65|Res/_Str_Error|Error|Res/_Str_SavingFile|Saving file..."
  "66|Res/_Str_Error|Error|Res/_Str_No_Audio|There is no available audio device to record sound."
  "27|Res/_Str_Error|Error|TSettingsForm/bsSkinStdLabel26|Frame Rate"
)
list_caption="Message/ListCaption|Num"

# The text a language shows for "context/name": the built-in English, or
# the translation of the language's source file.
text_for() {  # module-abbreviation key english
  if [ -z "$1" ]; then
    printf '%s' "$3"
    return
  fi
  local context=${2%%/*} name=${2#*/}
  xmllint --xpath "string(//context[name='$context']/message[comment='$name']/translation)" \
    "$source_dir/data/translations/kamview_$1.ts"
}

# True when the shown text is the expected one; a "%d" in the expected text
# matches a whole number.
text_matches() {  # shown expected
  if [[ $2 != *%d* ]]; then
    [ "$1" = "$2" ]
    return
  fi
  local head=${2%%%d*} tail=${2#*%d}
  [[ $1 == "$head"* && $1 == *"$tail" ]] || return 1
  local middle=${1#"$head"}
  middle=${middle%"$tail"}
  [[ $middle =~ ^-?[0-9]+$ ]]
}

# --- The accessibility bus: the boxes' texts and their OK button ---------

a11y=""  # the bus address
a11y_app=""  # kamview's name on it

# The string of a printed GVariant reply such as (<'text'>,) or ('text',).
gv_string() {
  local s=$1
  s=${s#\(}
  s=${s#<}
  s=${s%,\)}
  s=${s%>}
  s=${s:1:${#s}-2}
  s=${s//\\\\/$'\x01'}
  s=${s//\\\'/\'}
  s=${s//\\\"/\"}
  printf '%s' "${s//$'\x01'/\\}"
}

a11y_call() {  # path method [args...]
  gdbus call --address "$a11y" --dest "$a11y_app" --object-path "$1" --method "$2" "${@:3}"
}
a11y_name() {  # path
  gv_string "$(a11y_call "$1" org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name)"
}
a11y_role() {  # path
  gv_string "$(a11y_call "$1" org.a11y.atspi.Accessible.GetRoleName)"
}
a11y_children() {  # path
  a11y_call "$1" org.a11y.atspi.Accessible.GetChildren | grep -o "/org/a11y/atspi/accessible/[0-9a-z_]*"
}

# The open box of the program as "path": the child of the application that
# is an alert (one box is open at a time).
a11y_box() {
  local child
  for child in $(a11y_children /org/a11y/atspi/accessible/root); do
    if [ "$(a11y_role "$child")" = "alert message" ]; then
      echo "$child"
      return
    fi
  done
}

# The box's text (its one label with a text) and its OK button's middle on
# the screen, as "text" on the first line and "x y" on the second.
a11y_box_contents() {  # box-path
  local child role text="" button=""
  for child in $(a11y_children "$1"); do
    role=$(a11y_role "$child")
    if [ "$role" = label ] && [ -z "$text" ]; then
      text=$(a11y_name "$child")
    elif [ "$role" = panel ]; then
      local inner
      for inner in $(a11y_children "$child"); do
        [ "$(a11y_role "$inner")" = "push button" ] && button=$inner
      done
    fi
  done
  printf '%s\n' "$text"
  if [ -n "$button" ]; then
    a11y_call "$button" org.a11y.atspi.Component.GetExtents uint32 0 |
      tr -d '()' | awk -F', *' '{ print int($1 + $3 / 2), int($2 + $4 / 2) }'
  fi
}

# --- One run ----------------------------------------------------------------

# The ids of the visible top-level windows of that exact title. The search
# reads the title in the X server's legacy encoding, so a letter outside
# ASCII is matched by any character there and the found title is compared
# in full.
visible_titled() {  # display title
  local pattern id
  pattern=$(printf '%s' "$2" | sed 's/[][\.*^$+?(){}|]/\\&/g' | LC_ALL=C sed 's/[\x80-\xff]\+/.*/g')
  for id in $(DISPLAY=$1 xdotool search --onlyvisible --name "^$pattern\$" 2>/dev/null || true); do
    [ "$(DISPLAY=$1 xdotool getwindowname "$id" 2>/dev/null)" = "$2" ] && echo "$id"
  done
  return 0
}

# Waits (bounded) for a visible window of that title other than the given
# ones; prints its id.
find_new_titled() {  # display title seconds not-these-ids
  local i id
  for i in $(seq 1 $(($3 * 10))); do
    for id in $(visible_titled "$1" "$2"); do
      [[ " $4 " == *" $id "* ]] || { echo "$id"; return; }
    done
    sleep 0.1
  done
}

# The visible windows other than the main one, as "id title" lines.
other_windows() {  # display main-id
  local id
  for id in $(DISPLAY=$1 xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
    [ "$id" = "$2" ] && continue
    echo "$id $(DISPLAY=$1 xdotool getwindowname "$id" 2>/dev/null || true)"
  done
}

run_listing() {  # tag lang module screen main-size switch [more arguments...]
  local tag=$1 lang=$2 module=$3 screen=$4 main_size=$5
  shift 5
  local registry="$work/$tag/registry" runtime="$work/$tag/run"
  rm -rf "${artifacts:?}/$tag"
  mkdir -p "$registry" "$artifacts/$tag"
  # The single-instance lock and the accessibility bus live in the runtime
  # folder: a private one keeps other programs and parallel tests out.
  mkdir -m 700 -p "$runtime"
  VELMO_REGISTRY_DIR=$registry "$build/bin/reg" import "$build/data/registry/VelmoWebcam.reg" >/dev/null

  local display xvfb
  start_xvfb "$screen" "$work/$tag" || return

  # A session bus of this run; the accessibility bus starts on it when a
  # reader asks for it, and is switched on before the program starts.
  local session="unix:path=$runtime/session-bus"
  env -u DBUS_SESSION_BUS_ADDRESS DISPLAY="$display" XDG_RUNTIME_DIR="$runtime" \
    dbus-daemon --session --nofork --nopidfile --address="$session" >/dev/null 2>&1 &
  local bus=$!
  pids+=("$bus")
  local i
  for i in $(seq 1 100); do
    [ -S "$runtime/session-bus" ] && break
    sleep 0.05
  done
  if ! DBUS_SESSION_BUS_ADDRESS=$session gdbus call --session --dest org.a11y.Bus \
    --object-path /org/a11y/bus --method org.freedesktop.DBus.Properties.Set \
    org.a11y.Status IsEnabled "<true>" >/dev/null; then
    fail "$tag: the accessibility bus could not be switched on"
    kill "$bus" "$xvfb" 2>/dev/null || true
    return
  fi
  a11y=$(gv_string "$(DBUS_SESSION_BUS_ADDRESS=$session gdbus call --session --dest org.a11y.Bus \
    --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress)")

  display_env "$display" "$runtime"
  "${on_display[@]}" VELMO_REGISTRY_DIR="$registry" \
    DBUS_SESSION_BUS_ADDRESS="$session" VELMO_SIMCAM=3f1c:c5a1 HOME="$work/$tag" \
    LANG="$lang" LC_ALL="$lang" "$program" "$@" >"$work/$tag/kamview.log" 2>&1 &
  local program_pid=$!
  pids+=("$program_pid")

  # The first box comes once the main window is shown.
  local first_box main
  first_box=$(find_new_titled "$display" "$(text_for "$module" "${list_caption%%|*}" "${list_caption#*|}")" 60 "")
  main=$(visible_titled "$display" "Velmo Webcam" | head -1)
  if [ -z "$first_box" ]; then
    fail "$tag: no listing box appeared; windows: $(other_windows "$display" "$main" | tr '\n' ';')"
    cat "$work/$tag/kamview.log"
    kill "$program_pid" "$bus" "$xvfb" 2>/dev/null || true
    return
  fi
  [ -n "$main" ] || fail "$tag: the main window is not shown under the first box"

  # kamview's name on the accessibility bus: the registry's one application.
  a11y_app=""
  for i in $(seq 1 100); do
    a11y_app=$(gdbus call --address "$a11y" --dest org.a11y.atspi.Registry \
      --object-path /org/a11y/atspi/accessible/root --method org.a11y.atspi.Accessible.GetChildren \
      2>/dev/null | grep -o "':[0-9.]*'" | head -1 | tr -d "'" || true)
    [ -n "$a11y_app" ] && break
    sleep 0.1
  done
  [ -n "$a11y_app" ] || { fail "$tag: kamview is not on the accessibility bus"; }

  local shown=0 previous="" k
  for k in $(seq 0 29); do
    IFS='|' read -r label caption_key caption_en text_key text_en <<<"${catalogue[$((k / 2))]}"
    local caption text
    if [ $((k % 2)) -eq 0 ]; then
      caption=$(text_for "$module" "${list_caption%%|*}" "${list_caption#*|}")
      text=$label
    else
      caption=$(text_for "$module" "$caption_key" "$caption_en")
      text=$(text_for "$module" "$text_key" "$text_en")
    fi
    local box
    box=$(find_new_titled "$display" "$caption" 20 "$previous")
    if [ -z "$box" ]; then
      fail "$tag: box $((k + 1)) titled \"$caption\" did not appear; shown instead: $(other_windows "$display" "$main" | tr '\n' ';')"
      break
    fi
    shown=$((shown + 1))

    local geometry bx by bw bh
    geometry=$(DISPLAY=$display xwininfo -id "$box")
    bx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$geometry")
    by=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$geometry")
    bw=$(sed -n 's/^ *Width: //p' <<<"$geometry")
    bh=$(sed -n 's/^ *Height: //p' <<<"$geometry")
    # The pointer leaves the box for its picture.
    DISPLAY=$display xdotool mousemove 0 0
    [ $((k % 2)) -eq 1 ] && shot "$display" "$artifacts/$tag/box-$(printf '%02d' $((k + 1))).png" "$bx" "$by" "$bw" "$bh"

    local contents="" seen="" ok_x="" ok_y=""
    if [ -n "$a11y_app" ]; then
      local path=""
      for i in $(seq 1 50); do
        path=$(a11y_box 2>/dev/null || true)
        [ -n "$path" ] && break
        sleep 0.1
      done
      if [ -n "$path" ]; then
        contents=$(a11y_box_contents "$path" 2>/dev/null || true)
        seen=$(head -1 <<<"$contents")
        read -r ok_x ok_y < <(sed -n 2p <<<"$contents"; echo)
        [ "$(a11y_name "$path")" = "$caption" ] ||
          fail "$tag: box $((k + 1)) is \"$(a11y_name "$path")\" on the accessibility bus, expected \"$caption\""
      fi
      text_matches "$seen" "$text" ||
        fail "$tag: box $((k + 1)) (\"$caption\") says \"$seen\", expected \"$text\""
    fi

    # Enter and the OK button take turns, so that both kinds of box are
    # closed both ways.
    if [ $(((k + 1) / 2 % 2)) -eq 1 ] && [ -n "$ok_x" ]; then
      DISPLAY=$display xdotool mousemove "$ok_x" "$ok_y" sleep 0.1 click 1
    else
      DISPLAY=$display xdotool mousemove $((bx + bw / 2)) $((by + 4)) windowfocus --sync "$box" key Return
    fi
    local gone=""
    for i in $(seq 1 100); do
      [[ " $(visible_titled "$display" "$caption" | tr '\n' ' ') " == *" $box "* ]] || { gone=1; break; }
      sleep 0.1
    done
    [ -n "$gone" ] || { fail "$tag: box $((k + 1)) (\"$caption\") did not close"; break; }
    previous=$box
  done
  [ "$shown" -eq 30 ] || fail "$tag: $shown of the 30 boxes were shown"

  # Nothing follows the last box, and the main window is still there.
  settle 1
  local extra
  extra=$(other_windows "$display" "$main")
  [ -z "$extra" ] || fail "$tag: windows after the last box: $(tr '\n' ';' <<<"$extra")"
  local info mx my size
  if [ -n "$main" ] && info=$(DISPLAY=$display xwininfo -id "$main" 2>/dev/null); then
    size=$(sed -n 's/^ *Width: //p' <<<"$info")x$(sed -n 's/^ *Height: //p' <<<"$info")
    mx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    my=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    grep -q 'Map State: IsViewable' <<<"$info" || fail "$tag: the main window is no longer shown"
    [ "$size" = "$main_size" ] || fail "$tag: the main window is $size, expected $main_size"
  else
    fail "$tag: the main window is gone after the listing"
  fi
  kill -0 "$program_pid" 2>/dev/null || fail "$tag: kamview ended during the listing"
  shot "$display" "$artifacts/$tag/after.png" 0 0 "${screen%x*}" "${screen#*x}"

  # The close button (its middle): the press ends the program with 0.
  if [ -n "${mx:-}" ] && kill -0 "$program_pid" 2>/dev/null; then
    local cx
    if [ "$main_size" = 576x570 ]; then cx=548; else cx=718; fi
    DISPLAY=$display xdotool mousemove $((mx + cx + 9)) $((my + 13 + 10)) mousedown 1
    for i in $(seq 1 100); do
      kill -0 "$program_pid" 2>/dev/null || break
      sleep 0.1
    done
    DISPLAY=$display xdotool mouseup 1 >/dev/null 2>&1 || true
    if kill -0 "$program_pid" 2>/dev/null; then
      fail "$tag: the close press did not end the program"
    else
      local code=0
      wait "$program_pid" || code=$?
      [ "$code" -eq 0 ] || fail "$tag: kamview ended with $code"
    fi
  fi
  kill "$program_pid" "$bus" "$xvfb" 2>/dev/null || true
  echo "$tag: $shown boxes answered in order, main window $main_size still shown; screenshots in $artifacts/$tag"
}

run_listing en-capitals en_US.UTF-8 "" 1280x1024 752x733 /SHOWMSG
run_listing en-small-letters en_US.UTF-8 "" 1280x1024 752x733 /showmsg /ignored
run_listing de-small-screen de_DE.UTF-8 DEU 1024x600 576x570 /SHOWMSG

xvfb_end
