#!/bin/bash
# Measures what the README's set-up figures say: on a bare Debian 12 system
# (a minbase debootstrap tree under build/, entered with chroot) and pinned
# to a few cores, a fresh clone of the committed HEAD runs tools/demo.sh,
# then tools/test.sh, then the fuzz stage; each is timed, with the packages
# it downloaded. Then a second fresh clone runs demo and test again with
# every package installed. Prints one line a step; full output in
# build/logs/measure-setup.log. Needs root (debootstrap and chroot).
# usage: tools/measure-setup.sh [CORES]   (default 2)
set -euo pipefail
. "$(dirname "$0")/common.sh"
cores="${1:-2}"
[ "$(id -u)" -eq 0 ] || { say "tools/measure-setup.sh needs root: debootstrap and chroot"; exit 1; }
install_packages measure-packages.txt

root="$repo/build/bare-bookworm"
log="$logs/measure-setup.log"
: >"$log"
unmount_all() {
    for mount in dev/pts dev proc sys; do
        ! mountpoint -q "$root/$mount" || umount "$root/$mount"
    done
}
trap unmount_all EXIT
unmount_all
# Never remove a tree that still has the host's /dev or /proc mounted inside.
if grep -q " $root/" /proc/mounts; then
    say "$(shown "$root") still has file systems mounted; unmount them first"
    exit 1
fi
rm -rf "$root"
mkdir -p "$root"
logged "$log" "debootstrap" debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
# As an installed Debian 12 has it: the updates and the security archive too.
cat >"$root/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"

# in_bare COMMAND: runs COMMAND in the bare system, as root, on the first $cores cores.
in_bare() {
    taskset -c "0-$((cores - 1))" chroot "$root" env -i HOME=/root TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin sh -c "$1"
}
downloaded_bytes() {
    find "$root/var/cache/apt/archives" -maxdepth 1 -name '*.deb' -printf '%s\n' | awk '{ n += $1 } END { print n + 0 }'
}
in_bare "apt-get clean"
# Both clones of the same commit, whatever is committed meanwhile.
git clone --quiet "$repo" "$root/root/fresh"
git clone --quiet "$repo" "$root/root/installed"

# step NAME CLONE COMMAND: runs COMMAND in a fresh clone, printing its time and its downloads.
step() {
    name="$1" clone="$2" command="$3"
    before="$(downloaded_bytes)" lines_before="$(wc -l <"$log")"
    started="$(date +%s)"
    status=0
    logged "$log" "$name" in_bare "cd /root/$clone && $command" || status=$?
    seconds=$(($(date +%s) - started))
    megabytes="$(awk -v b="$(($(downloaded_bytes) - before))" 'BEGIN { printf "%.0f", b / 1e6 }')"
    verdict="$(tail -n "+$((lines_before + 1))" "$log" | grep '^tests: ' | tail -n 1 || true)"
    printf '%-34s %4d MB downloaded, %dm%02ds%s\n' "$name" "$megabytes" $((seconds / 60)) $((seconds % 60)) \
        "$([ "$status" -eq 0 ] || echo ", FAILED (status $status)")${verdict:+; $verdict}"
}

echo "bare Debian $(cat "$root/etc/debian_version") (debootstrap --variant=minbase bookworm), $cores of $(nproc) cores" \
    "($(lscpu | sed -n 's/^Model name: *//p')), load average $(cut -d ' ' -f 1 /proc/loadavg) at the start"
step "tools/demo.sh" fresh tools/demo.sh
step "tools/test.sh" fresh tools/test.sh
step "tools/test.sh --fuzz 60 fuzz" fresh "tools/test.sh --fuzz 60 fuzz"
step "tools/demo.sh, packages installed" installed tools/demo.sh
step "tools/test.sh, packages installed" installed tools/test.sh
echo "in all $(awk -v b="$(downloaded_bytes)" 'BEGIN { printf "%.0f", b / 1e6 }') MB of packages; full log: $(shown "$log")"
