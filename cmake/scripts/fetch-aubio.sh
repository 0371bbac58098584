#!/usr/bin/env bash
# aubio's static library and headers (Debian 12's libaubio-dev), unpacked into the cache folder: the beat
# analysis links aubio statically, for its FFT and spectral flux. Installing libaubio-dev would also install
# its shared library and the codecs that is built with (some eighty packages of FFmpeg's), which nothing
# here uses. Fetched through the private apt configuration, as the other fetches are: the system's package
# lists are never read or updated. Prints AUBIO_DIR=<folder with usr/include and usr/lib>.
set -euo pipefail

log() { echo "fetch-aubio: $*" >&2; }
die() { echo "fetch-aubio: error: $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
# Debian 12's own, so that the library matches the machine's C library.
apt_profile=apt-bookworm
apt_sources="deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg arch=$arch] http://deb.debian.org/debian bookworm main"
source "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"
lock_cache fetch-aubio

# Once unpacked, a version is used as it is: no lists are read again.
for done in "$cache"/aubio-*-"$arch"/.complete; do
    if [ -f "$done" ]; then
        echo "AUBIO_DIR=$(dirname "$done")"
        exit 0
    fi
done

command -v dpkg-deb >/dev/null || die "dpkg-deb is missing (install dpkg)"
prepare_apt
version=$(apt-cache "${apt_opts[@]}" policy libaubio-dev 2>/dev/null | sed -n 's/^ *Candidate: //p')
[ -n "$version" ] && [ "$version" != "(none)" ] || die "libaubio-dev is not in Debian 12's package lists"
dir="$cache/aubio-$version-$arch"
work=$(mktemp -d "$cache/aubio.XXXXXX")
trap 'rm -rf "$work"' EXIT
log "downloading libaubio-dev $version"
(cd "$work" && apt-get "${apt_opts[@]}" download "libaubio-dev=$version" >&2) || die "could not download libaubio-dev $version"
dpkg-deb -x "$work"/libaubio-dev_*.deb "$work/unpacked"
[ -f "$(ls "$work"/unpacked/usr/lib/*/libaubio.a 2>/dev/null | head -n 1)" ] || die "libaubio-dev $version has no libaubio.a"
rm -rf "$dir"
mv "$work/unpacked" "$dir"
touch "$dir/.complete"
echo "AUBIO_DIR=$dir"
