#!/usr/bin/env bash
# Without a display the window mode prints one line and exits 2, whichever way the display is
# missing; the report mode needs none.
# Usage: check-no-display.sh PROGRAM PROFILE
set -u
program=$1 profile=$2
failed=0
err=$(mktemp) out=$(mktemp)
trap 'rm -f "$err" "$out"' EXIT

# expect NAME RC LINE ENV... : runs the window mode with the environment changes ENV (for env).
expect() {
  local name=$1 rc_expected=$2 line=$3
  shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" timeout 30 "$program" --emulate "$profile" \
    >"$out" 2>"$err"
  local rc=$?
  if [[ $rc -ne $rc_expected || $(cat "$err") != "$line" || -s $out ]]; then
    echo "$name: exit status $rc (expected $rc_expected)"
    echo "--- standard error (expected the one line: $line):"
    cat "$err"
    failed=1
  fi
}

expect "no display set" 2 \
  "orvanta: cannot open the display (neither DISPLAY nor WAYLAND_DISPLAY is set); use --report for a text report"
expect "a display that is not there" 2 \
  "orvanta: cannot open the display :97; use --report for a text report" DISPLAY=:97 QT_QPA_PLATFORM=xcb

# The report mode runs without a display, as before (the profile's drive has no disc: status 1).
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 "$program" --report --emulate "$profile" \
  >"$out" 2>"$err"
rc=$?
if [[ $rc -ne 1 ]] || ! grep -q '^\[report\]$' "$out" || [[ -s $err ]]; then
  echo "report mode: exit status $rc (expected 1), standard error:"
  cat "$err"
  failed=1
fi
exit $failed
