#!/bin/sh
# Makes the Debian package as a user would (cpack -G DEB) and checks its files and its control
# fields, among them the dependencies dpkg-shlibdeps computed on Debian's Qt 6 libraries, and
# that lintian finds nothing.
# Usage: check-package.sh BUILD_DIR VERSION
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=$1
version=$2

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
set -- "$work"/pkg/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made $# packages: $*"
deb=$1

dpkg-deb --contents "$deb" >"$work/contents" || fail "dpkg-deb --contents failed"
awk '$1 !~ /^d/ { print $6 }' "$work/contents" | sort >"$work/files"
while read -r file; do
    grep -qxF "./usr/$file" "$work/files" || fail "the package lacks /usr/$file"
done <"$here/installed-files.txt"
outside=$(grep -v '^\./usr/' "$work/files" || true)
[ -z "$outside" ] || fail "the package installs outside /usr: $outside"
for program in shelvex shelvex-catalog shelvex-start shelvex-tool shelvex-history shelvex-import; do
    grep -q "^-rwxr-xr-x .* \./usr/bin/$program\$" "$work/contents" || fail "/usr/bin/$program is not executable"
done

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = shelvex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libcsv3 libc6 libstdc++6; do
    echo ", $depends" | grep -qF ", $library (>= " ||
        fail "Depends lacks a computed version of $library: $depends"
done
for font in fonts-liberation fonts-dejavu-core; do
    echo ", $depends," | grep -qF ", $font," || fail "Depends lacks $font: $depends"
done
if echo "$depends" | grep -q "libqt6svg"; then
    fail "Depends names the icon drawer's library: $depends"
fi
# Lintian as a Debian maintainer runs it, every tag down to the pedantic and informational
# ones: among them the hardening of the programs (fortified functions, bindnow, relro, PIE)
# and their stripping.
lintian --pedantic -I --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
tags=$(grep -E '^[EWIPX]: ' "$work/lintian" || true)
[ -z "$tags" ] || fail "lintian: $tags"
echo "$(basename "$deb"): Depends: $depends"
