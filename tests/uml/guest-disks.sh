#!/usr/bin/env bash
# Runs the table update's cases on DOS disks (vfat, msdos) and NFS v4.2, which the host's kernel
# lacks: in a User-mode Linux guest, which boots as an ordinary process with the host's files as
# its root, loads the FAT, loop and NFS modules, serves a folder of its own memory over NFS to
# itself and runs those cases of the program tests. Whatever the guest writes goes to folders it
# mounts in its own memory, not to the host's files. Exit 77 (skipped), with the reason, where no
# guest can boot here; otherwise the cases' own outcome.
set -euo pipefail
program_tests=$(realpath "$1")
filter='Disks/FileSystemTest.*/vfat*:Disks/FileSystemTest.*/msdos*:Disks/FileSystemTest.*/nfs*:Disks/DosDiskTest.*'
skip() { echo "skipped: $1"; exit 77; }

uml=$(command -v linux.uml || command -v linux || true)
[ -n "$uml" ] || skip "no User-mode Linux here (Debian's user-mode-linux)"
command -v modprobe >/dev/null || skip "no modprobe (kmod) to load the guest's modules"
# Without an NFS server to run, the guest's NFS case is skipped and the DOS disks' cases still run.
nfs=yes
for tool in rpc.nfsd rpc.mountd rpcbind exportfs mount.nfs4 ip flock; do
    command -v "$tool" >/dev/null || { nfs=no; echo "no $tool here: the NFS case is skipped"; }
done
modules=$(find /usr/lib/uml/modules -mindepth 1 -maxdepth 1 -type d 2>/dev/null | head -n 1)
[ -n "$modules" ] || skip "no modules for the User-mode Linux kernel"

guest=$(mktemp -d)
trap 'rm -rf "$guest"' EXIT
mkdir "$guest/tmp"
version=${modules##*/}
cat >"$guest/init" <<INIT
#!/bin/sh
# The guest's first process: the modules, folders of its own memory for what it writes, an NFS
# server, the cases, off.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root TMPDIR=$guest/tmp
echo booted >$guest/booted
mount -t proc proc /proc
mount -t sysfs sysfs /sys
for folder in $guest/tmp /run /var/lib/nfs; do mount -t tmpfs tmpfs \$folder; done
mkdir -p /run/modules/lib/modules/$version /run/export /var/lib/nfs/rpc_pipefs /var/lib/nfs/v4recovery
mount --bind $modules /run/modules/lib/modules/$version
for module in nls_cp437 nls_iso8859-1 vfat msdos loop nfsd nfsv4; do modprobe -d /run/modules \$module; done
if [ $nfs = yes ]; then
ip link set lo up
mount -t nfsd nfsd /proc/fs/nfsd
mount -t tmpfs tmpfs /run/export
touch /var/lib/nfs/etab /var/lib/nfs/rmtab
rpcbind -w
exportfs -o rw,no_root_squash,fsid=0,no_subtree_check 127.0.0.1:/run/export
rpc.mountd 2>/dev/null
echo 10 >/proc/fs/nfsd/nfsv4leasetime
echo 10 >/proc/fs/nfsd/nfsv4gracetime
rpc.nfsd 4
# The server takes its first lock only after about a minute; the cases' runs wait for none.
mkdir /run/warm && mount -t nfs4 -o vers=4.2 127.0.0.1:/ /run/warm && touch /run/warm/lock && flock -s /run/warm/lock true
rm -f /run/warm/lock
umount /run/warm
fi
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
