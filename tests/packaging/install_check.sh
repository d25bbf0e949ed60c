#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop needs of it:
# a valid .desktop file that claims the lumenquay: links, the icon, valid AppStream
# metainfo, and that the desktop's own lookup sends a lumenquay: link to the app.
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/lumenquay-install.XXXXXX)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
share=$prefix/share
for f in bin/lumenquay share/applications/lumenquay.desktop \
         share/icons/hicolor/scalable/apps/lumenquay.svg \
         share/metainfo/com.lumenquay.Lumenquay.metainfo.xml; do
    [[ -e $prefix/$f ]] || fail "not installed: $f"
done
[[ -x $prefix/bin/lumenquay ]] || fail "bin/lumenquay is not executable"

desktop-file-validate "$share/applications/lumenquay.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic "$share/metainfo/com.lumenquay.Lumenquay.metainfo.xml" >/dev/null \
    || fail "appstreamcli validate"
grep -qx 'MimeType=x-scheme-handler/lumenquay;' "$share/applications/lumenquay.desktop" \
    || fail "the .desktop file does not claim lumenquay: links"
grep -q '^Exec=lumenquay %u$' "$share/applications/lumenquay.desktop" || fail "Exec does not take the link"

# The desktop's lookup: with only this prefix's data, a lumenquay: link opens the app.
update-desktop-database "$share/applications"
handler=$(env -i PATH="$PATH" HOME="$prefix" XDG_DATA_HOME="$share" XDG_DATA_DIRS="$share" \
          XDG_CONFIG_HOME="$prefix/config" XDG_CONFIG_DIRS="$prefix/config" \
          xdg-mime query default x-scheme-handler/lumenquay)
[[ $handler == lumenquay.desktop ]] || fail "lumenquay: links go to '$handler'"
echo "install: ok"
