#!/usr/bin/env bash
# Fetches JUCE 8.0.6 from Debian's source package, and the VST3 SDK 3.8.0 from
# Debian's newer JUCE data package, into a cache folder outside every build
# folder. The system's apt sources are never touched: apt runs on a private
# configuration kept inside the cache.
#
# The unpacked Debian tree stays as Debian made it. Our fixes (cmake/patches)
# go into a copy of it named after the patch set's hash, so clones with
# different patch sets use different trees side by side, and a changed patch
# simply makes a new one. All of it happens under a lock, so two configures at
# once never work on the same tree.
#
# Prints two lines on success:
#   JUCE_DIR=<patched JUCE tree>
#   VST3_SDK_DIR=<VST3 SDK folder, or empty when only the bundled SDK is available>
set -euo pipefail

juce_version="8.0.6"
sdk_package="juce-modules-source-data"
sdk_package_version="9.0.4+ds-1"
sdk_subdir="usr/share/juce/modules/juce_audio_processors_headless/format_types/VST3_SDK"

log() { echo "fetch-juce: $*" >&2; }
die() { echo "fetch-juce: error: $*" >&2; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"

# "-debian": the tree as Debian ships it, never patched in place, so that every patch set starts from it.
juce_dir="$cache/juce-$juce_version-debian"
sdk_dir="$cache/vst3sdk-3.8.0"
patches_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../patches" && pwd)"

lock_cache fetch-juce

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

# Our own fixes to JUCE (cmake/patches, in name order), after Debian's, in a
# tree of their own. A patch that does not apply stops the build rather than
# building JUCE without it.
patch_set=$(cd "$patches_dir" && for fix in *.patch; do [ -e "$fix" ] && { echo "$fix"; cat "$fix"; }; done |
    sha256sum | cut -c1-12)
patched_dir="$cache/juce-$juce_version-patched-$patch_set"
if [ ! -f "$patched_dir/.complete" ]; then
    command -v patch >/dev/null || die "the patch program is missing (install patch)"
    work=$(mktemp -d "$cache/juce-patched.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cp -a "$juce_dir/." "$work/"
    for fix in "$patches_dir"/*.patch; do
        [ -e "$fix" ] || continue
        log "applying $(basename "$fix")"
        patch -d "$work" -p1 -s -f < "$fix" >&2 || die "$(basename "$fix") does not apply to JUCE $juce_version"
    done
    echo "$patch_set" > "$work/.complete"
    rm -rf "$patched_dir"
    mv "$work" "$patched_dir"
    trap - EXIT
fi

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

echo "JUCE_DIR=$patched_dir"
if [ -f "$sdk_dir/.complete" ]; then
    echo "VST3_SDK_DIR=$sdk_dir/VST3_SDK"
else
    echo "VST3_SDK_DIR="
fi
