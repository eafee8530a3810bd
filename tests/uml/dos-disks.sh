#!/usr/bin/env bash
# Runs the table update's cases on DOS disks (vfat, msdos) where the host's kernel has no FAT: in a
# User-mode Linux guest, which boots as an ordinary process with the host's files as its root,
# loads the FAT and loop modules and runs those cases of the program tests. Exit 77 (skipped),
# with the reason, where no guest can boot here; otherwise the cases' own outcome.
set -euo pipefail
program_tests=$(realpath "$1")
filter='Disks/FileSystemTest.*/vfat*:Disks/FileSystemTest.*/msdos*:Disks/DosDiskTest.*'
skip() { echo "skipped: $1"; exit 77; }

if grep -qw vfat /proc/filesystems && grep -qw msdos /proc/filesystems; then
    exec "$program_tests" --gtest_filter="$filter" # this kernel mounts them itself
fi
uml=$(command -v linux.uml || command -v linux || true)
[ -n "$uml" ] || skip "no User-mode Linux here (Debian's user-mode-linux)"
command -v insmod >/dev/null || skip "no insmod (kmod) to load the guest's modules"
modules=$(find /usr/lib/uml/modules -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)
[ -n "$modules" ] || skip "no modules for the User-mode Linux kernel"

guest=$(mktemp -d)
trap 'rm -rf "$guest"' EXIT
mkdir "$guest/tmp"
cat >"$guest/init" <<INIT
#!/bin/sh
# The guest's first process: the modules, a folder of its own for scratch files, the cases, off.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TMPDIR=$guest/tmp
echo booted >$guest/booted
mount -t proc proc /proc
mount -t tmpfs tmpfs $guest/tmp
for module in fs/nls/nls_cp437 fs/nls/nls_iso8859-1 fs/fat/fat fs/fat/vfat fs/fat/msdos drivers/block/loop; do
    insmod $modules/kernel/\$module.ko
done
$program_tests --gtest_filter='$filter' >$guest/log 2>&1
echo \$? >$guest/status
exec halt -f
INIT
chmod +x "$guest/init"
# The guest's memory is a file in TMPDIR; its console output is of no use but when it cannot boot.
TMPDIR=$guest timeout 600 "$uml" mem=384M root=/dev/root rootfstype=hostfs rootflags=/ rw \
    init="$guest/init" con=null con0=null,fd:1 >"$guest/console" 2>&1 </dev/null || true
[ -e "$guest/booted" ] || { tail -n 5 "$guest/console"; skip "the User-mode Linux guest cannot boot here"; }
cat "$guest/log" 2>/dev/null || true
[ -e "$guest/status" ] || { tail -n 20 "$guest/console"; echo "the guest ended before the cases did"; exit 1; }
status=$(cat "$guest/status")
grep -q '^\[  PASSED  \] [1-9]' "$guest/log" || { echo "no case ran in the guest"; exit 1; }
exit "$status"
