# Sourced by the fetch scripts: apt on a private configuration inside the
# cache folder, so the system's apt sources are never touched. The caller
# defines log and die. A caller that wants other sources (another Debian
# release or architecture) sets apt_profile to a name of its own and
# apt_sources to its source lines before sourcing this.

cache="${LUMIVEX_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivex}"
apt_dir="$cache/${apt_profile:-apt}"
mkdir -p "$cache"
key=/usr/share/keyrings/debian-archive-keyring.gpg
apt_sources="${apt_sources:-deb-src [signed-by=$key] http://deb.debian.org/debian trixie main
deb-src [signed-by=$key] http://deb.debian.org/debian sid main
deb [signed-by=$key arch=amd64] http://deb.debian.org/debian sid main}"

apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::State::status=/var/lib/dpkg/status"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=$(id -un)"
    # Mirrors that are snapshots serve Release files past their Valid-Until date (sid's expires within a
    # week); apt then refuses the whole update. Every package fetched here is pinned to a version, so stale
    # lists change nothing we take, and the signatures are still checked.
    -o "Acquire::Check-Valid-Until=false"
    ${apt_architecture:+-o "APT::Architectures::=$apt_architecture"}
    -q
)

# Holds a lock of the cache folder's for the rest of the calling script, so that
# two builds never fill the same folder at once.
lock_cache() {
    command -v flock >/dev/null || die "flock is missing (install util-linux)"
    exec 9>"$cache/$1.lock"
    flock 9
}

apt_ready=0
prepare_apt() {
    [ "$apt_ready" -eq 1 ] && return 0
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    echo "$apt_sources" > "$apt_dir/sources.list"
    log "updating the private package lists in $apt_dir"
    apt-get "${apt_opts[@]}" update >&2 || die "apt-get update failed for the private sources in $apt_dir"
    apt_ready=1
}
