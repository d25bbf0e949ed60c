# shellcheck shell=bash
# Sourced by scripts/lib/check-package-root (and its test): the clean-up its
# EXIT trap runs.
# shellcheck source=rootmounts.sh
source "$(dirname "${BASH_SOURCE[0]}")/rootmounts.sh"

# Runs a command as UID:GID when this is root and they are someone else.
as_user() {
    local owner=$1
    shift
    if [[ $(id -u) == 0 && ${owner%:*} != 0 ]]; then
        setpriv --reuid="${owner%:*}" --regid="${owner#*:}" --clear-groups -- "$@"
    else
        "$@"
    fi
}

# copy_logs_out ROOT LOG_DIR OUT_DIR UID:GID: copies the plain files of LOG_DIR
# (a folder of the Debian root ROOT) into OUT_DIR, written by UID:GID, whose
# folder it is: one root may not write to (a home on NFS, which squashes root)
# gets them too. Anything in the root may have been planted by what ran there:
# a log folder reached through a link is not read, and a link or anything else
# but a plain file in it is named and left. Fails, saying why, when a log could
# not be copied.
copy_logs_out() {
    local root=$1 dir=$2 out=$3 owner=$4
    if as_user "$owner" test -e "$out" -a ! -d "$out"; then
        echo "check-package: the logs are not kept: $out is not a folder"
        return 1
    fi
    if ! as_user "$owner" test -d "$out" -a -w "$out" -a -x "$out"; then
        echo "check-package: the logs are not kept: cannot write to $out as user ${owner%:*}"
        return 1
    fi
    local own
    own="$(realpath -e -- "$root")/${dir#"$root"/}"
    # In a subshell that stays in the folder: names read from here on are
    # looked up in the folder checked, whatever is renamed on the way to it.
    (
        if ! cd -P -- "$dir" 2>/dev/null || [[ "$(pwd -P)" != "$own" ]]; then
            echo "check-package: not copied: $dir leads out of the root (a link)"
            exit 1
        fi
        shopt -s nullglob
        failed=0
        for name in *; do
            if [[ -L "$name" || ! -f "$name" ]]; then
                echo "check-package: not copied: $name is not a plain file of the root (a link?)"
                failed=1
                continue
            fi
            # nofollow on both ends: a link put in place meanwhile is neither
            # read nor written through.
            if ! error=$( (set -o pipefail
                dd if="$name" iflag=nofollow status=none \
                    | as_user "$owner" dd of="$out/$name" oflag=nofollow status=none) 2>&1); then
                echo "check-package: not copied: $name: ${error:-read failed}"
                failed=1
            fi
        done
        exit "$failed"
    ) || return 1
    echo "check-package: the logs are in $out/"
}

# finish_check ROOT KEEP LOG_DIR BOOTLOG OUT_DIR UID:GID, as the EXIT trap: ROOT is
# the Debian root (KEEP 1: it stays for the next run), LOG_DIR the check's log
# folder in it, BOOTLOG debootstrap's log outside it, OUT_DIR the user's folder
# for the logs, owned by UID:GID. Ends the script with its status, failed when
# the logs did not reach OUT_DIR.
finish_check() {
    local status=$?
    # Every step runs whatever failed before it: an error ends the trap under set -e.
    set +e
    local target=$1 keep=$2 log=$3 bootlog=$4 out=$5 owner=$6
    # Nothing started here outlives the check, nor writes into the root while it is
    # taken down (debootstrap and apt-get shrug off an interrupt). -1 is every other
    # process of this namespace: only as its first process.
    if (($$ == 1)); then
        kill -TERM -1 2>/dev/null
        sleep 1
        kill -KILL -1 2>/dev/null
    fi
    # What the check saw goes to the user, owned by them.
    if [[ ! -e "$log" && ! -L "$log" ]]; then
        echo "check-package: no logs: the check ended before the root was ready"
    elif ! copy_logs_out "$target" "$log" "$out" "$owner"; then
        status=1
        ((keep)) && echo "check-package: the logs stay in $log"
    fi
    [[ -z "$bootlog" ]] || rm -f -- "$bootlog" || status=1
    if ((keep)); then
        release_mounts "$target" || status=1
        echo "check-package: the Debian root stays in $target for the next run"
    elif remove_root "$target"; then
        echo "check-package: the Debian root is deleted, nothing is left mounted"
    else
        status=1
    fi
    exit "$status"
}
