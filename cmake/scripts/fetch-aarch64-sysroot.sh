#!/usr/bin/env bash
# The few arm64 libraries the aarch64 test build links beyond the C and C++
# libraries of Debian's cross compiler (FreeType and Fontconfig, which JUCE's
# graphics code calls, and the JPEG, PNG and zlib libraries that Debian's JUCE
# uses instead of bundled copies), with the one header that differs by
# architecture (libjpeg's jconfig.h), taken from Debian 12's arm64 packages
# through the private apt configuration and unpacked into the cache folder.
# Nothing is installed on the system; the other headers are the build
# machine's, which Debian's cross compiler reads from /usr/include.
#
# Prints one line on success: SYSROOT=<folder with usr/lib/aarch64-linux-gnu>.
set -euo pipefail

log() { echo "fetch-aarch64-sysroot: $*" >&2; }
die() { echo "fetch-aarch64-sysroot: error: $*" >&2; exit 1; }

packages=(libfreetype6 libfontconfig1 libpng16-16 zlib1g libbrotli1 libexpat1 libjpeg62-turbo libjpeg62-turbo-dev
    libflac12 libogg0)

apt_profile=apt-arm64
apt_architecture=arm64
apt_sources="deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg arch=arm64] http://deb.debian.org/debian bookworm main"
source "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"

sysroot="$cache/aarch64-sysroot-$(echo "${packages[*]}" | sha256sum | cut -c1-12)"
lock_cache fetch-aarch64-sysroot

if [ ! -f "$sysroot/.complete" ]; then
    command -v dpkg-deb >/dev/null || die "dpkg-deb is missing (install dpkg)"
    prepare_apt
    work=$(mktemp -d "$cache/aarch64-sysroot.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    log "downloading ${packages[*]} (arm64)"
    (cd "$work" && apt-get "${apt_opts[@]}" download "${packages[@]/%/:arm64}" >&2) ||
        die "could not download the arm64 packages"
    mkdir -p "$work/root"
    for deb in "$work"/*.deb; do
        dpkg-deb -x "$deb" "$work/root"
    done
    touch "$work/root/.complete"
    rm -rf "$sysroot"
    mv "$work/root" "$sysroot"
    rm -rf "$work"
    trap - EXIT
fi
echo "SYSROOT=$sysroot"
