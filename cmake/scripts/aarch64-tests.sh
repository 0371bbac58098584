#!/usr/bin/env bash
# The tests that pin the output, on 64-bit ARM: cross-built with Debian's
# g++-aarch64-linux-gnu (tests/aarch64) and run under qemu-aarch64 from
# qemu-user. Without the cross compiler or qemu it says it skips.
#
#   aarch64-tests.sh build DIR   configure and build into DIR (JOBS jobs)
#   aarch64-tests.sh run DIR     run the built tests (exit 77 when they were not built)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
action="${1:?build or run}"
dir="${2:?build folder}"

missing=()
command -v aarch64-linux-gnu-g++ >/dev/null || missing+=(g++-aarch64-linux-gnu)
command -v qemu-aarch64 >/dev/null || missing+=(qemu-user)

case "$action" in
build)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "aarch64 tests skipped: ${missing[*]} not installed"
        exit 0
    fi
    fetched=$("$here/fetch-juce.sh")
    juce=$(echo "$fetched" | sed -n 's/^JUCE_DIR=//p')
    sdk=$(echo "$fetched" | sed -n 's/^VST3_SDK_DIR=//p')
    sysroot=$("$here/fetch-aarch64-sysroot.sh" | sed -n 's/^SYSROOT=//p')
    cmake -S "$here/../../tests/aarch64" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$here/../toolchains/aarch64-linux-gnu.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 -DCMAKE_C_FLAGS_RELEASE=-O2 \
        -DLUMIVEX_JUCE_DIR="$juce" -DLUMIVEX_VST3_SDK_DIR="$sdk" -DLUMIVEX_SYSROOT="$sysroot" >/dev/null
    cmake --build "$dir" --parallel "${JOBS:-$(nproc)}"
    echo "$sysroot" > "$dir/sysroot"
    ;;
run)
    if [ ! -x "$dir/lumivex_output_tests" ]; then
        echo "skipped: the aarch64 tests were not built (${missing[*]:-see make aarch64-test})"
        exit 77
    fi
    sysroot=$(cat "$dir/sysroot")
    # The C and C++ libraries from the cross compiler's folder, the rest from the fetched arm64 libraries.
    exec qemu-aarch64 -L /usr/aarch64-linux-gnu \
        -E LD_LIBRARY_PATH="$sysroot/usr/lib/aarch64-linux-gnu:$sysroot/lib/aarch64-linux-gnu" \
        "$dir/lumivex_output_tests"
    ;;
*)
    echo "usage: aarch64-tests.sh build|run DIR" >&2
    exit 2
    ;;
esac
