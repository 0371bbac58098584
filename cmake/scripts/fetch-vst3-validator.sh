#!/usr/bin/env bash
# Builds Steinberg's VST3 validator from the component tarballs of Debian's
# vst3sdk source package, into the cache folder next to JUCE. The package's
# .dsc is no longer served for this version, so `apt-get source` cannot unpack
# it; the tarballs are fetched by the URIs apt reports, checked against the
# SHA-256 sums apt knows, and unpacked here.
#
# Prints one line on success: VALIDATOR=<path of the validator program>.
# With --where it only prints where the validator is (or will be), building nothing.
# The build uses CMAKE_BUILD_PARALLEL_LEVEL jobs (make's JOBS), or all cores.
set -euo pipefail

version="3.7.10.14+~4.13.3-4"
upstream="3.7.10.14+~4.13.3"

log() { echo "fetch-vst3-validator: $*" >&2; }
die() { echo "fetch-vst3-validator: error: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"
target="$cache/vst3-validator-$upstream"

if [ "${1:-}" = "--where" ] || [ -x "$target/validator" ]; then
    echo "VALIDATOR=$target/validator"
    exit 0
fi

prepare_apt

work=$(mktemp -d "$cache/validator.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

uris=$(apt-get "${apt_opts[@]}" source --print-uris "vst3sdk=$version" 2>/dev/null | grep "^'.*orig" | grep -v vstgui4 || true)
[ -n "$uris" ] || die "Debian's vst3sdk $version is not listed by the mirror"
while read -r uri name _ sum; do
    log "downloading $name"
    curl -fsSL -o "$name" "${uri//\'/}" || die "could not download $name"
    echo "${sum#SHA256:}  $name" | sha256sum -c --quiet - || die "checksum mismatch for $name"
done <<< "$uris"

mkdir sdk
tar xzf "vst3sdk_$upstream.orig.tar.gz" -C sdk --strip-components=1
for component in base cmake pluginterfaces public-sdk; do
    folder=$component
    [ "$component" = public-sdk ] && folder=public.sdk
    mkdir -p "sdk/$folder"
    tar xzf "vst3sdk_$upstream.orig-$component.tar.gz" -C "sdk/$folder" --strip-components=1
done
# The GUI hosting examples need gtkmm and JACK; the validator needs neither.
rm -rf sdk/public.sdk/samples/vst-hosting/{audiohost,editorhost,inspectorapp}

log "building the validator"
cmake -S sdk -B build -DCMAKE_BUILD_TYPE=Release -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
    -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_RUN_VST_VALIDATOR=OFF >&2
cmake --build build --target validator --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2

mkdir -p "$target"
cp build/bin/Release/validator "$target/validator"
echo "VALIDATOR=$target/validator"
