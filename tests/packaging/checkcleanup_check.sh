#!/usr/bin/env bash
# The clean-up of scripts/check-package's root part (scripts/lib/checkcleanup.sh),
# run as its EXIT trap under `set -euo pipefail`: whatever fails in it (the
# user's folder for the logs is a file or cannot be written), the root and
# debootstrap's log never stay behind, and it says where the logs are or why
# they are not. Copying the logs out of the root follows no link planted there.
# Needs no privilege and mounts nothing: the roots here are plain folders.
set -euo pipefail
lib=$1
scratch=$(mktemp -d /tmp/lumenquay-checkcleanup.XXXXXX)
chmod 755 "$scratch"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $case: $*" >&2
    failures=$((failures + 1))
}

# As root the logs are written as the user the check was started by; here a
# user other than root, so that a folder of root's is one the user cannot write.
if [[ $(id -u) == 0 ]]; then
    user=65534:65534
else
    user=$(id -u):$(id -g)
fi
# A folder the user owns (or, with "locked", one they cannot write to).
user_folder() {
    mkdir -p "$1"
    if [[ ${2:-} == locked ]]; then
        [[ $(id -u) == 0 ]] || chmod 555 "$1"
    else
        chown "$user" "$1"
    fi
}
# The machine's secret a link in the root may point at.
secret=$scratch/shadow
echo "root:the machine's password hash" >"$secret"

# A root as the check leaves it: its log folder, debootstrap's log beside it.
make_root() {
    root=$scratch/$1
    logs=$root/var/log/lumenquay-check
    bootlog=$scratch/$1-debootstrap.log
    mkdir -p "$logs" "$root/usr/bin"
    echo "apt-get install ./lumenquay.deb" >"$logs/install.log"
    printf '\x89PNG the window' >"$logs/window.png"
    echo "debootstrap" >"$bootlog"
}
# Runs the clean-up as check-package-root's trap does, the script ending with STATUS.
finish() {
    local status=$1 keep=$2 out=$3
    rc=0
    output=$(bash -c 'set -euo pipefail
        source "$1"
        trap '\''finish_check "$2" "$3" "$4" "$5" "$6" "$7"'\'' EXIT
        exit "$8"' _ "$lib" "$root" "$keep" "$logs" "$bootlog" "$out" "$user" "$status" 2>&1) || rc=$?
}
expect_gone() {
    [[ ! -e "$root" ]] || fail "the root is still there: $(find "$root" | head -5)"
    [[ ! -e "$bootlog" ]] || fail "debootstrap's log is still there"
}
expect_said() {
    [[ "$output" == *"$1"* ]] || fail "does not say '$1': $output"
}

case="the logs reach the user's folder, owned by the user"
make_root copied
user_folder "$scratch/copied-out"
finish 0 0 "$scratch/copied-out"
((rc == 0)) || fail "status $rc: $output"
expect_gone
cmp -s "$scratch/copied-out/install.log" <(echo "apt-get install ./lumenquay.deb") || fail "install.log not copied"
cmp -s "$scratch/copied-out/window.png" <(printf '\x89PNG the window') || fail "window.png not copied"
[[ $(stat -c %u:%g "$scratch/copied-out/window.png") == "$user" ]] || fail "window.png not owned by $user"
expect_said "the logs are in $scratch/copied-out"

case="the output path is a file"
make_root file
echo "the user's file" >"$scratch/file-out"
finish 0 0 "$scratch/file-out"
((rc != 0)) || fail "status 0 though the logs are lost"
expect_gone
[[ $(cat "$scratch/file-out") == "the user's file" ]] || fail "the file was changed"
expect_said "the logs are not kept: $scratch/file-out is not a folder"

case="the output folder is not writable for the user (a home on NFS, which squashes root)"
make_root locked
user_folder "$scratch/locked-out" locked
finish 1 0 "$scratch/locked-out"
((rc == 1)) || fail "status $rc, not the check's 1"
expect_gone
[[ -z "$(ls -A "$scratch/locked-out")" ]] || fail "something was written: $(ls -A "$scratch/locked-out")"
expect_said "the logs are not kept: cannot write to $scratch/locked-out"

case="a kept root whose output path is a file"
make_root kept
echo "the user's file" >"$scratch/kept-out"
finish 0 1 "$scratch/kept-out"
((rc != 0)) || fail "status 0 though the logs did not reach the user"
[[ -f "$logs/install.log" ]] || fail "the kept root lost its logs"
[[ ! -e "$bootlog" ]] || fail "debootstrap's log is still there"
expect_said "the logs stay in $logs"
expect_said "the Debian root stays in $root"

case="a log planted in the root as a link to the machine's secret"
make_root planted
ln -sf "$secret" "$logs/install.log"
ln -s ../../../../shadow "$logs/app.log"
user_folder "$scratch/planted-out"
finish 0 0 "$scratch/planted-out"
expect_gone
grep -rqs "password hash" "$scratch/planted-out" && fail "the secret was copied out"
[[ -f "$scratch/planted-out/window.png" ]] || fail "the plain file beside the links was not copied"
[[ $(cat "$secret") == "root:the machine's password hash" ]] || fail "written through the link"
expect_said "not copied: install.log"
expect_said "not copied: app.log"

case="the root's log folder planted as a link out of the root"
make_root linkedfolder
mkdir "$scratch/machine-logs"
ln -s "$secret" "$scratch/machine-logs/shadow"
cp "$secret" "$scratch/machine-logs/auth.log"
rm -rf "$logs"
ln -s "$scratch/machine-logs" "$logs"
user_folder "$scratch/linkedfolder-out"
finish 0 0 "$scratch/linkedfolder-out"
expect_gone
[[ -z "$(ls -A "$scratch/linkedfolder-out")" ]] || fail "copied from outside the root: $(ls -A "$scratch/linkedfolder-out")"
[[ -f "$scratch/machine-logs/auth.log" ]] || fail "the folder the link led to lost its files"
expect_said "not copied"

((failures == 0)) || exit 1
echo "checkcleanup: ok"
