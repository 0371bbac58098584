#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need,
# touching only the ones that are missing. Runs as root or through sudo.
set -euo pipefail

packages=(
    build-essential cmake pkg-config dpkg-dev ccache
    libasound2-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxrender-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev zlib1g-dev libpng-dev libjpeg-dev libflac-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev librubberband-dev
    fonts-liberation xvfb xauth clang-format clang libclang-rt-14-dev curl locales patch
)
# The real-DAW test runs in Ardour 7; where it cannot be installed that test skips.
optional=(ardour)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

missing_optional=()
for p in "${optional[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing_optional+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "error: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
    echo "Installing optional Debian packages: ${missing_optional[*]}"
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing_optional[@]}" ||
        echo "warning: could not install ${missing_optional[*]}; the tests that need them will be skipped" >&2
fi
