#!/usr/bin/env bash
# The recipes of docs/install.md tried on a machine that never saw the project: a minimal Debian 12
# (bookworm, debootstrap's minbase variant: no compiler, no cmake, no sudo) is made in a
# directory, a clean clone of the committed tree is copied into it, and there, as root in a
# chroot, the package recipe runs as docs/install.md gives it:
#   scripts/install-deps.sh package
#   cmake --preset release && cmake --build build/release --parallel N
#   (cd build/release && cpack -G DEB)
#   apt-get install ./build/release/quellform_*.deb
# (here with -y, and without the recommended ffmpeg, to keep the check short) and the installed
# programs are started (quellform-flow --version and a short run, quellform
# --version). Every command and what it prints goes to standard output; the status is 0 only
# if all of them succeed.
#   scripts/fresh-debian-check.sh [ROOT_DIR]
# ROOT_DIR (default: a new directory under /tmp) is made with debootstrap, which takes a few
# minutes; a ROOT_DIR that already holds a Debian 12 root is used as it is (then no longer a
# fresh machine: whatever an earlier run installed is still there). The directory is left in
# place for a look inside; nothing stays mounted in it.
#   QUELLFORM_JOBS   compile jobs in the chroot (default: the number of CPUs, nproc)
#   DEBIAN_MIRROR    the mirror debootstrap and apt-get use (default http://deb.debian.org/debian)
# Needs root, debootstrap and git on this machine, and the network.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "fresh-debian-check: $*" >&2; }

jobs=${QUELLFORM_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  say "QUELLFORM_JOBS must be a whole number of compile jobs, 1 or more, not '$jobs'"
  exit 2
fi
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { say "must run as root (debootstrap and chroot)"; exit 2; }
for tool in debootstrap git chroot mount umount; do
  command -v "$tool" >/dev/null || { say "$tool is not installed"; exit 2; }
done

root=${1:-}
if [ -z "$root" ]; then
  root=$(mktemp -d /tmp/quellform-bookworm.XXXXXX)
  # apt-get fetches as the user _apt, who must reach the chroot's /var; mktemp made it private.
  chmod 755 "$root"
fi
mkdir -p "$root"
root=$(cd "$root" && pwd)
[ "$root" != / ] || { say "ROOT_DIR must not be /"; exit 2; }

if [ -f "$root/etc/debian_version" ] && grep -q '^12\.' "$root/etc/debian_version"; then
  say "using the Debian $(cat "$root/etc/debian_version") root already in $root"
else
  say "debootstrap bookworm (minbase) into $root from $mirror"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log" >&2; say "debootstrap failed (log: $root.debootstrap.log)"; exit 1; }
fi

# The committed tree only: no build directories, nothing uncommitted.
commit=$(git -C "$here" rev-parse HEAD)
rm -rf "$root/root/quellform"
git clone --quiet --no-checkout "$here" "$root/root/quellform"
git -C "$root/root/quellform" checkout --quiet --detach "$commit"
say "copied a clean clone at $commit to $root/root/quellform"

# The chroot's processes and devices, unmounted whatever happens. Services that packages would
# start are refused (policy-rc.d), as in any chroot.
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" || say "could not unmount ${mounted[i]}"
  done
}
trap cleanup EXIT
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
mount --bind /dev "$root/dev"
mounted+=("$root/dev")
mount --bind /dev/pts "$root/dev/pts"
mounted+=("$root/dev/pts")
# The host's resolver, in a file of the chroot's own (never through a link it may hold).
rm -f "$root/etc/resolv.conf"
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

say "the package recipe, as root in the chroot, with $jobs compile jobs"
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin JOBS="$jobs" \
  /bin/bash -euo pipefail -c '
    cd /root/quellform
    set -x
    command -v sudo || true
    scripts/install-deps.sh package
    cmake --preset release
    cmake --build build/release --parallel "$JOBS" >/root/build.log 2>&1 ||
      { tail -n 40 /root/build.log; exit 1; }
    tail -n 3 /root/build.log
    (cd build/release && cpack -G DEB)
    apt-get install -y -q --no-install-recommends ./build/release/quellform_*.deb
    quellform-flow --version
    quellform --version
    quellform-flow --c3 0.3 --steps 2
    dpkg -L quellform | grep -E "copyright|changelog|man1"
  '
say "all recipe steps succeeded in $root"
