#!/usr/bin/env bash
# aubio's static library and headers (Debian's libaubio-dev), unpacked into the cache folder: the beat
# analysis links aubio statically, for its FFT and spectral flux. Installing libaubio-dev would also install
# its shared library and the codecs that is built with (some eighty packages of FFmpeg's), which nothing
# here uses. Prints AUBIO_DIR=<folder with usr/include and usr/lib>.
set -euo pipefail

log() { echo "fetch-aubio: $*" >&2; }
die() { echo "fetch-aubio: error: $*" >&2; exit 1; }

cache="${LUMIVEX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivex}"
mkdir -p "$cache"
exec 9>"$cache/fetch-aubio.lock"
flock 9

arch=$(dpkg --print-architecture)
# The version of this machine's own package sources (Debian 12's), so the library matches its C library.
candidate() { apt-cache policy libaubio-dev 2>/dev/null | sed -n 's/^ *Candidate: //p'; }
version=$(candidate)
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
    # A machine whose package lists were cleared (as container images are) reads them again first.
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo -n)
    log "reading the package lists (apt-get update)"
    "${sudo_cmd[@]}" apt-get update -q >&2 || true
    version=$(candidate)
fi
[ -n "$version" ] && [ "$version" != "(none)" ] || die "libaubio-dev is not in this machine's package lists (apt-get update?)"
dir="$cache/aubio-$version-$arch"
if [ ! -f "$dir/.complete" ]; then
    work=$(mktemp -d "$cache/aubio.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    log "downloading libaubio-dev $version"
    (cd "$work" && apt-get download -q -o APT::Sandbox::User="$(id -un)" "libaubio-dev=$version" >&2) || die "could not download libaubio-dev $version"
    dpkg-deb -x "$work"/libaubio-dev_*.deb "$work/unpacked"
    [ -f "$(ls "$work"/unpacked/usr/lib/*/libaubio.a 2>/dev/null | head -n 1)" ] || die "libaubio-dev $version has no libaubio.a"
    rm -rf "$dir"
    mv "$work/unpacked" "$dir"
    touch "$dir/.complete"
    rm -rf "$work"
    trap - EXIT
fi
echo "AUBIO_DIR=$dir"
