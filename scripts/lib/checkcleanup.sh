# shellcheck shell=bash
# Sourced by scripts/lib/check-package-root (and its test): the clean-up its
# EXIT trap runs.
# shellcheck source=rootmounts.sh
source "$(dirname "${BASH_SOURCE[0]}")/rootmounts.sh"

# finish_check ROOT KEEP LOG_DIR BOOTLOG OUT_DIR UID:GID, as the EXIT trap: ROOT is
# the Debian root (KEEP 1: it stays for the next run), LOG_DIR the check's log
# folder in it, BOOTLOG debootstrap's log outside it, OUT_DIR the user's folder
# for the logs, owned by UID:GID. Ends the script with its status.
finish_check() {
    local status=$?
    local target=$1 keep=$2 log=$3 bootlog=$4 out=$5 owner=$6
    # Nothing started here outlives the check, nor writes into the root while it is
    # taken down (debootstrap and apt-get shrug off an interrupt). -1 is every other
    # process of this namespace: only as its first process.
    if (($$ == 1)); then
        kill -TERM -1 2>/dev/null || true
        sleep 1
        kill -KILL -1 2>/dev/null || true
    fi
    # What the check saw goes to the user, owned by them.
    if [[ -d "$log" ]]; then
        local f
        for f in "$log"/*; do
            [[ -f "$f" ]] && install -o "${owner%:*}" -g "${owner#*:}" -m 644 "$f" "$out/"
        done
    fi
    rm -f "$bootlog"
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
