#!/usr/bin/env bash
# Fetches JUCE 8.0.6 from Debian's source package, and the VST3 SDK 3.8.0 from
# Debian's newer JUCE data package, into a cache folder outside every build
# folder. The system's apt sources are never touched: apt runs on a private
# configuration kept inside the cache.
#
# Prints two lines on success:
#   JUCE_DIR=<unpacked JUCE tree>
#   VST3_SDK_DIR=<VST3 SDK folder, or empty when only the bundled SDK is available>
set -euo pipefail

cache="${LUMIVEX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivex}"
juce_version="8.0.6"
sdk_package="juce-modules-source-data"
sdk_package_version="9.0.4+ds-1"
sdk_subdir="usr/share/juce/modules/juce_audio_processors_headless/format_types/VST3_SDK"

juce_dir="$cache/juce-$juce_version"
sdk_dir="$cache/vst3sdk-3.8.0"
apt_dir="$cache/apt"

log() { echo "fetch-juce: $*" >&2; }
die() { echo "fetch-juce: error: $*" >&2; exit 1; }

mkdir -p "$cache"

apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::State::status=/var/lib/dpkg/status"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)"
    -q
)

apt_ready=0
prepare_apt() {
    [ "$apt_ready" -eq 1 ] && return 0
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local key=/usr/share/keyrings/debian-archive-keyring.gpg
    cat > "$apt_dir/sources.list" <<SOURCES
deb-src [signed-by=$key] http://deb.debian.org/debian trixie main
deb-src [signed-by=$key] http://deb.debian.org/debian sid main
deb [signed-by=$key arch=amd64] http://deb.debian.org/debian sid main
SOURCES
    log "updating the private package lists in $apt_dir"
    apt-get "${apt_opts[@]}" update >&2 || die "apt-get update failed for the private sources in $apt_dir"
    apt_ready=1
}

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
