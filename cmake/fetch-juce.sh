#!/usr/bin/env bash
# Fetches JUCE 8.0.6 from Debian's source package (with our fixes from
# cmake/patches applied), and the VST3 SDK 3.8.0 from Debian's newer JUCE data
# package, into a cache folder outside every build folder. The system's apt sources are never touched: apt runs on a private
# configuration kept inside the cache.
#
# Prints two lines on success:
#   JUCE_DIR=<unpacked JUCE tree>
#   VST3_SDK_DIR=<VST3 SDK folder, or empty when only the bundled SDK is available>
set -euo pipefail

juce_version="8.0.6"
sdk_package="juce-modules-source-data"
sdk_package_version="9.0.4+ds-1"
sdk_subdir="usr/share/juce/modules/juce_audio_processors_headless/format_types/VST3_SDK"

log() { echo "fetch-juce: $*" >&2; }
die() { echo "fetch-juce: error: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"

juce_dir="$cache/juce-$juce_version"
sdk_dir="$cache/vst3sdk-3.8.0"

if [ ! -f "$juce_dir/.complete" ]; then
    command -v dpkg-source >/dev/null || die "dpkg-source is missing (install dpkg-dev)"
    prepare_apt
    version=$(apt-cache "${apt_opts[@]}" showsrc juce 2>/dev/null |
        sed -n 's/^Version: //p' | grep -E "^${juce_version//./\\.}\+" | sort -V | tail -n 1 || true)
    [ -n "$version" ] || die "Debian's source package juce $juce_version is not served by the mirror; cannot build"
    work=$(mktemp -d "$cache/juce-src.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    log "downloading Debian source package juce=$version"
    (cd "$work" && apt-get "${apt_opts[@]}" source --download-only "juce=$version" >&2) ||
        die "could not download juce=$version"
    rm -rf "$juce_dir"
    (cd "$work" && dpkg-source -x ./*.dsc "$juce_dir" >&2) || die "could not unpack juce=$version"
    echo "$version" > "$juce_dir/.complete"
    rm -rf "$work"
    trap - EXIT
fi

# Our own fixes to JUCE (cmake/patches, in name order), after Debian's. Checked
# on every run: a patch already in the tree is left alone, and one that applies
# neither way stops the build rather than building JUCE without it.
for fix in "$(dirname "${BASH_SOURCE[0]}")"/patches/*.patch; do
    [ -e "$fix" ] || continue
    command -v patch >/dev/null || die "the patch program is missing (install patch)"
    if patch -d "$juce_dir" -p1 -R --dry-run -s -f < "$fix" >/dev/null 2>&1; then
        continue
    fi
    patch -d "$juce_dir" -p1 --dry-run -s -f < "$fix" >/dev/null 2>&1 ||
        die "$(basename "$fix") no longer applies to $juce_dir"
    log "applying $(basename "$fix")"
    patch -d "$juce_dir" -p1 -s -f < "$fix" >&2 || die "could not apply $(basename "$fix")"
done

if [ ! -f "$sdk_dir/.complete" ] && [ ! -f "$sdk_dir/.unavailable" ]; then
    prepare_apt
    work=$(mktemp -d "$cache/sdk.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    if (cd "$work" && apt-get "${apt_opts[@]}" download "$sdk_package=$sdk_package_version" >&2); then
        dpkg-deb -x "$work"/*.deb "$work/data"
        [ -d "$work/data/$sdk_subdir" ] || die "$sdk_package $sdk_package_version has no $sdk_subdir"
        rm -rf "$sdk_dir"
        mkdir -p "$sdk_dir"
        cp -a "$work/data/$sdk_subdir" "$sdk_dir/VST3_SDK"
        touch "$sdk_dir/.complete"
    else
        log "WARNING: $sdk_package $sdk_package_version is no longer served;" \
            "building against the VST3 SDK bundled with JUCE $juce_version"
    fi
    rm -rf "$work"
    trap - EXIT
fi

echo "JUCE_DIR=$juce_dir"
if [ -f "$sdk_dir/.complete" ]; then
    echo "VST3_SDK_DIR=$sdk_dir/VST3_SDK"
else
    echo "VST3_SDK_DIR="
fi
