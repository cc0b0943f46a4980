#!/usr/bin/env bash
# Output that cannot be written is an error in every mode: one line "orvanta: write error: ..." on
# standard error and exit status 5, never a silent success.
# Usage: check-write-errors.sh PROGRAM PROFILE [tmpfs]
#   without "tmpfs": standard output is /dev/full (every write fails with ENOSPC);
#   with "tmpfs": standard output is a file on a small tmpfs that fills up part-way through the
#   JSON document (mounted in a user and mount namespace where the kernel allows one, else as
#   root); exits 77 (skipped) when no tmpfs can be mounted.
set -u
program=$1 profile=$2 where=${3:-full}
failed=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT

# expect NAME OUTPUT_FILE ARGS...: the run ends with status 5 and the one line.
expect() {
  local name=$1 output=$2
  shift 2
  timeout 60 "$program" "$@" >"$output" 2>"$err"
  local rc=$?
  if [[ $rc -ne 5 ]] || ! grep -qx "orvanta: write error: No space left on device" "$err" ||
    [[ $(wc -l <"$err") -ne 1 ]]; then
    echo "$name: exit status $rc (expected 5), standard error (expected the one write error line):"
    cat "$err"
    failed=1
  fi
}

if [[ $where == full ]]; then
  expect "--help" /dev/full --help
  expect "-h" /dev/full -h
  expect "--version" /dev/full --version
  expect "report" /dev/full --report --emulate "$profile"
  expect "report --json" /dev/full --report --json --emulate "$profile"
  expect "report --drive all" /dev/full --report --drive all --emulate "$profile"
  # The watch ends at once when it cannot print the scan, instead of watching for nothing.
  expect "report --watch" /dev/full --report --watch --emulate "$profile"
  # A usage error whose standard error is full cannot say so, but its status does.
  "$program" --bogus 2>/dev/full
  rc=$?
  [[ $rc -eq 5 ]] || { echo "usage error with stderr on /dev/full: exit status $rc (expected 5)"; failed=1; }
  # Output that is written whole still ends with the run's own status.
  "$program" --report --emulate "$profile" >/dev/null 2>"$err"
  rc=$?
  [[ $rc -eq 0 && ! -s $err ]] || { echo "report to /dev/null: exit status $rc"; cat "$err"; failed=1; }
  exit $failed
fi

# A tmpfs of four pages, three of them filled: the JSON document (over 4 KiB) is cut after 4096
# bytes.
inner=$(cat <<'INNER'
set -u
mnt=$(mktemp -d)
mount -t tmpfs -o size=16k tmpfs "$mnt" 2>/dev/null || exit 77
head -c 12288 /dev/zero >"$mnt/filler" 2>/dev/null
"$PROGRAM" --report --json --emulate "$PROFILE" >"$mnt/out.json" 2>"$ERR"
echo "rc=$? size=$(stat -c %s "$mnt/out.json")" >>"$ERR.rc"
umount "$mnt"
rmdir "$mnt"
INNER
)
export PROGRAM=$program PROFILE=$profile ERR=$err
rm -f "$err.rc"
if unshare --user --map-root-user --mount true 2>/dev/null; then
  unshare --user --map-root-user --mount bash -c "$inner"
else
  [[ $(id -u) -eq 0 ]] || { echo "skipped: no user namespace and not root, so no tmpfs to mount"; exit 77; }
  unshare --mount bash -c "$inner"
fi
rc=$?
if [[ $rc -eq 77 || ! -f $err.rc ]]; then
  echo "skipped: a tmpfs cannot be mounted here"
  rm -f "$err.rc"
  exit 77
fi
result=$(cat "$err.rc")
rm -f "$err.rc"
if [[ $result != "rc=5 "* ]] || ! grep -qx "orvanta: write error: No space left on device" "$err"; then
  echo "JSON report on a full tmpfs: $result (expected rc=5), standard error:"
  cat "$err"
  failed=1
fi
exit $failed
