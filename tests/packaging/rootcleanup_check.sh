#!/usr/bin/env bash
# The take-down of scripts/check-package's Debian root (scripts/lib/rootmounts.sh):
# it unmounts everything under the root, lazily when a process holds a mount, and
# never deletes through a mount — a folder of the machine bound into the root (as
# /dev once was) keeps its files, and a root it cannot unmount is refused, not deleted.
# Runs in a mount namespace of its own (and a user namespace when not root):
# nothing it mounts is seen outside it.
set -euo pipefail
lib=$1
if [[ -z "${LQ_ROOTCLEANUP_INNER:-}" ]]; then
    export LQ_ROOTCLEANUP_INNER=1
    ns=(unshare --mount --propagation private)
    [[ $(id -u) == 0 ]] || ns=(unshare --user --map-root-user --mount --propagation private)
    if ! "${ns[@]}" true 2>/dev/null; then
        # A kernel policy no package changes (a chrooted process, or user namespaces
        # switched off, may not mount): the one case that skips inside scripts/test-env too.
        echo "rootcleanup: SKIP: this machine lets this user make no mounts: '${ns[*]}' is refused" >&2
        exit 77
    fi
    exec "${ns[@]}" -- "$0" "$@"
fi
# shellcheck source=../../scripts/lib/rootmounts.sh
source "$lib"

scratch=$(mktemp -d /tmp/lumenquay-rootcleanup.XXXXXX)
sleeper=
finish() {
    [[ -n "$sleeper" ]] && kill "$sleeper" 2>/dev/null
    while read -r m; do umount -l "$m" 2>/dev/null || true; done < <(mounts_under "$scratch")
    rm -rf --one-file-system "$scratch"
}
trap finish EXIT
failures=0
fail() {
    echo "FAIL: $case: $*" >&2
    failures=$((failures + 1))
}

# A root with the machine's folder bound at dev, a mount nested in it, and proc.
make_root() {
    local r=$scratch/$1
    mkdir -p "$r/dev" "$r/proc" "$scratch/$1-machine/pts"
    echo "a device node" >"$scratch/$1-machine/node"
    mount --bind "$scratch/$1-machine" "$r/dev"
    mount -t tmpfs tmpfs "$r/dev/pts"
    mount -t tmpfs tmpfs "$r/proc"
}
# The root is gone, nothing is mounted under it, the machine's folder is whole.
expect_removed() {
    local r=$scratch/$1
    [[ ! -e "$r" ]] || fail "the root is still there"
    [[ -z "$(mounts_under "$r")" ]] || fail "still mounted: $(mounts_under "$r")"
    [[ -f "$scratch/$1-machine/node" ]] || fail "the machine's folder lost its files"
}

case="idle mounts"
make_root idle
remove_root "$scratch/idle" || fail "remove_root failed"
expect_removed idle

case="a process inside a mount (plain unmount refused, lazy one taken)"
make_root busy
(cd "$scratch/busy/dev/pts" && exec sleep 600) &
sleeper=$!
remove_root "$scratch/busy" || fail "remove_root failed"
expect_removed busy
kill "$sleeper"
sleeper=

case="mounts stacked on one folder"
make_root stacked
mount -t tmpfs tmpfs "$scratch/stacked/proc"
mount -t tmpfs tmpfs "$scratch/stacked/proc"
remove_root "$scratch/stacked" || fail "remove_root failed"
expect_removed stacked

case="a mount that cannot be taken down"
make_root stuck
message=$(umount() { return 1; } && remove_root "$scratch/stuck" 2>&1) && fail "remove_root succeeded"
[[ -f "$scratch/stuck-machine/node" ]] || fail "deleted through the mount: the machine's folder lost its files"
[[ -d "$scratch/stuck/dev/pts" ]] || fail "the root was deleted"
[[ "$message" == *"NOT deleting $scratch/stuck"* && "$message" == *"still mounted: $scratch/stuck/dev"* ]] \
    || fail "does not say what is still mounted: $message"

case="the check's clean-up when the logs cannot be copied (the output path is a file)"
make_root finished
mkdir -p "$scratch/finished/var/log/lumenquay-check"
echo "apt-get install" >"$scratch/finished/var/log/lumenquay-check/install.log"
echo "the user's file" >"$scratch/finished-out"
# As check-package-root runs it: its EXIT trap, under set -e.
message=$(bash -c 'set -euo pipefail
    source "$1"
    trap '\''finish_check "$2" 0 "$2/var/log/lumenquay-check" "" "$3" "$(id -u):$(id -g)"'\'' EXIT
    exit 0' _ "$(dirname "$lib")/checkcleanup.sh" "$scratch/finished" "$scratch/finished-out" 2>&1) \
    && fail "the clean-up succeeded though the logs are lost"
expect_removed finished
[[ "$message" == *"not a folder"* ]] || fail "does not say why the logs are not kept: $message"

((failures == 0)) || exit 1
echo "rootcleanup: ok"
