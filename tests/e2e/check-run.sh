#!/usr/bin/env bash
# Runs the built program once and checks what it did.
# Usage: check-run.sh PROGRAM RC STDOUT_FILE STDERR_TEXT -- ARGS...
#   RC           the exit status it must end with
#   STDOUT_FILE  a file its standard output must equal byte for byte, or - to skip
#   STDERR_TEXT  a text its standard error must contain, or - to skip
# With ORVANTA_UPDATE_EXPECTED=1 the standard output is written to STDOUT_FILE instead of being
# compared (the exit status and standard error are still checked).
set -u
program=$1 rc_expected=$2 stdout_file=$3 stderr_text=$4
shift 4
[[ ${1:-} == -- ]] && shift
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
"$program" "$@" >"$out" 2>"$err"
rc=$?
failed=0
if [[ $rc -ne $rc_expected ]]; then
  echo "exit status $rc, expected $rc_expected"
  failed=1
fi
if [[ $stdout_file != - && ${ORVANTA_UPDATE_EXPECTED:-} == 1 ]]; then
  cmp -s "$out" "$stdout_file" || { cp "$out" "$stdout_file" && echo "updated $stdout_file"; }
elif [[ $stdout_file != - ]] && ! diff -u "$stdout_file" "$out"; then
  echo "standard output differs from $stdout_file (- expected, + got)"
  failed=1
fi
if [[ $stderr_text != - ]] && ! grep -qF -- "$stderr_text" "$err"; then
  echo "standard error lacks: $stderr_text"
  failed=1
fi
if [[ $failed -ne 0 ]]; then
  echo "--- command: $program $*"
  echo "--- standard error:"
  cat "$err"
fi
exit $failed
