# Sourced by scripts/lib/check-package-root (and its test): taking down a
# throw-away Debian root without ever deleting through a mount. A plain
# `umount … || true` followed by `rm -rf` deletes whatever is still mounted
# under the folder — with the machine's /dev bound there, its device nodes.

# Every mount at or under DIR, deepest first (a nested mount sorts after its parent).
mounts_under() {
    local dir=$1
    findmnt -rn -o TARGET | awk -v d="$dir" '$0 == d || index($0, d "/") == 1' | sort -r
}

# Unmounts everything at or under DIR: a plain unmount, a lazy one when that
# fails (a process still has a file open there), and a few rounds for mounts
# stacked on one another. Fails, naming them, when anything is still mounted.
release_mounts() {
    local dir=$1 round mount
    local -a left
    for round in 1 2 3 4; do
        mapfile -t left < <(mounts_under "$dir")
        ((${#left[@]})) || return 0
        for mount in "${left[@]}"; do
            umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true
        done
    done
    mapfile -t left < <(mounts_under "$dir")
    ((${#left[@]})) || return 0
    printf 'still mounted: %s\n' "${left[@]}" >&2
    return 1
}

# Deletes DIR once nothing is mounted under it; refuses (and keeps it) otherwise.
remove_root() {
    local dir=$1
    if ! release_mounts "$dir"; then
        echo "NOT deleting $dir: something is still mounted under it (see above)." >&2
        echo "Unmount it (umount -l PATH), check with: findmnt -R $dir; then delete the folder." >&2
        return 1
    fi
    # Also never crosses into another file system, should a mount appear meanwhile.
    rm -rf --one-file-system -- "$dir"
}
