#!/usr/bin/env bash
# Installs the Debian packages one part of the project needs, touching only the
# ones that are missing. Runs as root or through sudo.
#
#   install-deps.sh build   what building the plug-in and the programs needs (make, make demo, make install)
#   install-deps.sh deb     that, and what the Debian package is made with (make deb)
#   install-deps.sh test    what make test needs besides: the test libraries, the sanitizer compiler, and the
#                           hosts and tools the tests drive (each optional one skips with a message if it
#                           cannot be installed)
#   install-deps.sh bench   what make bench measures against
#   install-deps.sh beat-eval   what make beat-eval renders its corpus with (mma, fluidsynth, three General MIDI
#                           sound fonts, mido, numpy, sox) and the tools it compares with (aubio, bpm-tools,
#                           and node with npm for Essentia, each skipped with a message if it cannot be installed)
#   install-deps.sh hostile what make hostile-set makes its files with (sox and the encoders users have)
set -euo pipefail

group="${1:-build}"

build=(
    build-essential cmake pkg-config dpkg-dev ccache patch
    libasound2-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxrender-dev libxcomposite-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev zlib1g-dev libpng-dev libjpeg-dev libflac-dev
    libsoxr-dev libsndfile1-dev libmpg123-dev libfftw3-dev
    fonts-liberation
)
packages=("${build[@]}")
optional=()
case "$group" in
build) ;;
deb) packages+=(help2man) ;;
test)
    packages+=(googletest libgtest-dev libgmock-dev libxtst-dev liblilv-dev lv2-dev
        clang-format clang libclang-rt-14-dev curl locales)
    # Wanted but not needed: the real-host tests run in Ardour 7, Audacity and jalv, the window tests
    # under xvfb-run (the Standalone program plays on a JACK server of the test's own, from jackd2; strace
    # counts the programs an open editor starts, with gsettings, from libglib2.0-bin, there to be
    # started); the output tests are cross-built for aarch64 and run under qemu; the package gets its
    # manual pages from help2man and is checked by lintian and desktop-file-validate; the tag tests
    # tag files with the encoders users have. Where one cannot be installed, what needs it says so and
    # skips.
    optional=(ardour audacity jalv xvfb xauth jackd2 g++-aarch64-linux-gnu qemu-user help2man lintian
        desktop-file-utils sordi strace libglib2.0-bin flac vorbis-tools opus-tools lame)
    ;;
bench) packages+=(libbenchmark-dev time) optional=(librubberband-dev) ;;
hostile) packages+=(sox flac vorbis-tools opus-tools lame) ;;
beat-eval)
    packages+=(mma fluidsynth fluid-soundfont-gm timgm6mb-soundfont musescore-general-soundfont python3-mido
        python3-numpy sox)
    optional=(aubio-tools bpm-tools nodejs npm)
    ;;
*)
    echo "install-deps.sh: unknown group $group (build, deb, test, bench, beat-eval or hostile)" >&2
    exit 2
    ;;
esac

cache="${LUMIVEX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivex}"
# An optional package that could not be installed is not tried again for a week.
unavailable="$cache/unavailable-packages"
mkdir -p "$unavailable"
find "$unavailable" -type f -mtime +7 -delete 2>/dev/null || true

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
missing_optional=()
for p in "${optional[@]}"; do
    installed "$p" || [ -e "$unavailable/$p" ] || missing_optional+=("$p")
done

if [ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ]; then
    exit 0
fi

case "$group" in
test) echo "make test installs what only the tests need: the test libraries, clang for the sanitizer run, and" \
    "the hosts and tools the tests drive (${missing[*]} ${missing_optional[*]})" ;;
bench) echo "make bench installs Google Benchmark and what it measures against: ${missing[*]} ${missing_optional[*]}" ;;
beat-eval) echo "make beat-eval installs what renders its corpus and the tools it compares with:" \
    "${missing[*]} ${missing_optional[*]}" ;;
hostile) echo "make hostile-set installs the encoders its files are made with: ${missing[*]}" ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "error: need root or sudo to install: ${missing[*]} ${missing_optional[*]}" >&2; exit 1; }
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing Debian packages: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
for p in "${missing_optional[@]}"; do
    echo "Installing optional Debian package: $p"
    if ! "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "$p"; then
        echo "warning: could not install $p; what needs it will be skipped (not retried until $(date -d '+7 days' +%F))" >&2
        date > "$unavailable/$p"
    fi
done
