#!/usr/bin/env bash
# The window on a real X11 server (Xvfb, 1024x768) under a window manager (openbox), driven with
# xdotool as a user would:
#   - at QT_SCALE_FACTOR=2 the window (746x894 pixels) is higher than the screen: its title bar,
#     drive list and INFO stay on the screen;
#   - Alt+F4 during a slow command: the caption says at once that the window will close, and the
#     program ends when the command is done;
#   - the window destroyed by the window system (xdotool windowclose), idle or during a slow
#     command: the program ends (status 0) instead of living on without a window;
#   - the drive list's context menu, by Shift+F10, the Menu key and a right click, opens the
#     capabilities window, which at QT_SCALE_FACTOR=2 lies wholly on the screen; Escape closes it.
# Usage: check-window.sh PROGRAM PROFILES_DIR. Exits 77 (skipped) when a tool is missing or no X
# server or window manager can be started.
set -u
program=$1 profiles=$2
for tool in Xvfb openbox xdotool xwininfo xprop python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (scripts/install-deps)"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The X server picks a free display itself (-displayfd): a number that only looks free here (an
# abstract socket of another server, a lock in another /tmp) would leave us talking to a server
# that is not ours.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
n=
for _ in $(seq 600); do
  n=$(head -1 "$work/display" 2>/dev/null)
  [[ -n $n ]] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
# Without an X server or a window manager nothing here can be checked: like a missing tool, that
# is the machine's lack, not the program's, and the test is skipped with the logs that say why.
if [[ -z $n ]]; then
  echo "skipped: the X server did not start"; cat "$work/xvfb.log"; exit 77
fi
export DISPLAY=:$n
# The window manager: the checks below need its frame and its _NET_ACTIVE_WINDOW. On a loaded
# machine it can take a while; one that ends at once is started once more.
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
for attempt in 1 2; do
  HOME=$work openbox >>"$work/openbox.log" 2>&1 &
  wm=$!
  for _ in $(seq 600); do
    wm_up && break
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  wm_up && break
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
done
pids+=("$wm")
if ! wm_up; then
  echo "skipped: the window manager did not start on $DISPLAY"
  echo "--- openbox:"; cat "$work/openbox.log"; echo "--- Xvfb:"; cat "$work/xvfb.log"
  exit 77
fi

# The empty drive of no-disc.json, whose READ CAPACITY takes 5 s to fail.
python3 - "$profiles/no-disc.json" "$work/slow.json" <<'PY'
import json, sys
profile = json.load(open(sys.argv[1]))
answer = profile["adapters"][0]["targets"]["0"]["commands"]["25"]
answer["delay_ms"] = 5000
answer["complete"] = "later"
json.dump(profile, open(sys.argv[2], "w"))
PY

# start PROFILE [ENV...]: runs the window mode in the background; sets app and win.
start() {
  local profile=$1
  shift
  # For an ASan build: no leak checking here (the libraries under a real X server are not ours),
  # and no strict string checks, which libxkbcommon-x11's strndup of a counted, unterminated
  # keymap name trips when Qt opens the X connection.
  env QT_QPA_PLATFORM=xcb ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0:strict_string_checks=0" \
    "$@" "$program" --emulate "$profile" >"$work/out" 2>"$work/err" &
  app=$!
  pids+=("$app")
  win=
  for _ in $(seq 300); do
    # This program's own window: one left by an earlier case must not be taken for it.
    win=$(xdotool search --onlyvisible --pid "$app" --name '^ Orvanta v' 2>/dev/null | head -1)
    [[ -n $win ]] && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  [[ -n $win ]] || fail "no window appeared"
  sleep 0.5  # let the window manager finish placing it
}
# ends_within SECONDS: whether the program ends in that time; sets status.
ends_within() {
  local tenths=$(($1 * 10))
  for _ in $(seq "$tenths"); do
    if ! kill -0 "$app" 2>/dev/null; then
      wait "$app"
      status=$?
      return 0
    fi
    sleep 0.1
  done
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null
  return 1
}
# client_origin: the client area's top-left corner on the screen, as "X Y".
client_origin() {
  xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}
# click_info SCALE: clicks the middle of INFO (248, 8, 110, 21 in the window's pixels).
click_info() {
  local scale=$1 x y
  read -r x y < <(client_origin)
  xdotool mousemove $((x + (248 + 55) * scale)) $((y + (8 + 10) * scale)) click 1
}

echo "== scale factor 2 on 1024x768"
start "$profiles/cdr-blank.json" QT_SCALE_FACTOR=2
if [[ -n $win ]]; then
  read -r x y < <(client_origin)
  read -r left right top bottom < <(xprop -id "$win" _NET_FRAME_EXTENTS | tr -d ',' | awk '{print $3, $4, $5, $6}')
  echo "client area at $x,$y; frame extents left $left right $right top $top bottom $bottom"
  if ! [[ $left =~ ^[0-9]+$ && $right =~ ^[0-9]+$ && $top =~ ^[0-9]+$ && $bottom =~ ^[0-9]+$ ]]; then
    fail "the window manager set no frame extents"
    left=0 right=0 top=0 bottom=0
  fi
  [[ $((y - top)) -ge 0 && $((x - left)) -ge 0 ]] || fail "the title bar starts off the screen ($((x - left)),$((y - top)))"
  [[ $((x + 358 * 2 + right)) -le 1024 ]] || fail "the title bar or INFO ends right of the screen"
  [[ $((y + 29 * 2)) -le 768 ]] || fail "INFO ends below the screen"
  [[ $top -gt 0 ]] || fail "no title bar: the window manager drew no frame"
  xdotool windowclose "$win"
  ends_within 10 || fail "the program lives on after its window was destroyed"
fi

echo "== Alt+F4 during a slow command"
start "$work/slow.json"
if [[ -n $win ]]; then
  click_info 1
  sleep 0.5
  xdotool windowactivate --sync "$win" key --clearmodifiers alt+F4
  name=
  for _ in $(seq 40); do
    name=$(xdotool getwindowname "$win" 2>/dev/null)
    [[ $name == *" - closing" ]] && break
    sleep 0.1
  done
  [[ $name == " Orvanta v"*" - closing" ]] || fail "the caption does not acknowledge the close: '$name'"
  kill -0 "$app" 2>/dev/null || fail "the program ended before the drive answered"
  if ends_within 30; then
    [[ $status -eq 0 ]] || fail "exit status $status after the close"
  else
    fail "the program did not end after the command"
  fi
fi

echo "== window destroyed by the window system during a slow command"
start "$work/slow.json"
if [[ -n $win ]]; then
  click_info 1
  sleep 0.5
  xdotool windowclose "$win"
  if ends_within 30; then
    [[ $status -eq 0 ]] || fail "exit status $status after the window was destroyed"
  else
    fail "the program lives on without its window"
  fi
fi

# capabilities_window WAY: waits for the capabilities window that the drive list's menu opened
# (chosen with Down and Return), checks that its frame lies on the 1024x768 screen, and closes it
# with Escape.
capabilities_window() {
  local way=$1 caps= x y left right top bottom w h
  xdotool key --clearmodifiers Down Return
  for _ in $(seq 100); do
    caps=$(xdotool search --all --onlyvisible --pid "$app" --name '^Capabilities -' 2>/dev/null | head -1)
    [[ -n $caps ]] && break
    sleep 0.1
  done
  if [[ -z $caps ]]; then
    fail "$way: no capabilities window appeared"
    return
  fi
  sleep 0.5
  read -r x y < <(xwininfo -id "$caps" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')
  read -r w h < <(xwininfo -id "$caps" | awk '/^  Width/ {w=$NF} /^  Height/ {h=$NF} END {print w, h}')
  read -r left right top bottom < <(xprop -id "$caps" _NET_FRAME_EXTENTS | tr -d ',' | awk '{print $3, $4, $5, $6}')
  [[ $left =~ ^[0-9]+$ ]] || left=0 right=0 top=0 bottom=0
  echo "$way: capabilities window ${w}x${h} at $x,$y; frame extents $left $right $top $bottom"
  [[ $((x - left)) -ge 0 && $((y - top)) -ge 0 && $((x + w + right)) -le 1024 && $((y + h + bottom)) -le 768 ]] ||
    fail "$way: the capabilities window's frame is not wholly on the screen"
  xdotool windowactivate --sync "$caps" key --clearmodifiers Escape
  for _ in $(seq 50); do
    xdotool search --all --onlyvisible --pid "$app" --name '^Capabilities -' >/dev/null 2>&1 || break
    sleep 0.1
  done
  ! xdotool search --all --onlyvisible --pid "$app" --name '^Capabilities -' >/dev/null 2>&1 ||
    fail "$way: Escape did not close the capabilities window"
  kill -0 "$app" 2>/dev/null || fail "$way: the program ended with the capabilities window"
}

echo "== the drive list's context menu and the capabilities window, scale factor 2"
start "$profiles/caps-hp-dvd-ram-gh80n.json" QT_SCALE_FACTOR=2
if [[ -n $win ]]; then
  # The focus starts on the scan log; Tab takes it to the drive list, where Shift+F10 opens the
  # menu.
  xdotool windowactivate --sync "$win" key --clearmodifiers Tab
  sleep 0.3
  xdotool key --clearmodifiers shift+F10
  sleep 0.5
  capabilities_window "Shift+F10"
  # The focus is back on the drive list: the Menu key.
  xdotool windowactivate --sync "$win" key --clearmodifiers Menu
  sleep 0.5
  capabilities_window "Menu key"
  # A right click on the drive list (8, 6, 226, 21 in the window's pixels).
  read -r x y < <(client_origin)
  xdotool windowactivate --sync "$win" mousemove $((x + (8 + 113) * 2)) $((y + (6 + 10) * 2)) click 3
  sleep 0.5
  capabilities_window "right click"
  xdotool windowclose "$win"
  ends_within 10 || fail "the program lives on after its window was destroyed"
fi

[[ $failed -eq 0 ]] && echo "all passed" || { echo "--- last program's standard error:"; cat "$work/err"; }
exit $failed
