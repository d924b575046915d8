#!/bin/sh
# Installs into a staging root under a made-up prefix and checks that every listed file lands
# inside the prefix and nothing outside it, that the menu entries and AppStream files are
# valid and point at what was installed, that the icons have their sizes, and that the menu's
# launcher makes ~/Shelvex (or the folder it is given) and starts Shelvex there.
# Usage: check-install.sh BUILD_DIR
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
build=$1
prefix=/opt/shelvex-test

DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
    fail "cmake --install: $(cat "$work/install.log")"
root="$work/root$prefix"

outside=$(cd "$work/root" && find . ! -type d | grep -v "^\.$prefix/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
while read -r file; do
    [ -f "$root/$file" ] || fail "not installed: $prefix/$file"
done <"$here/installed-files.txt"
for program in shelvex shelvex-catalog shelvex-start shelvex-tool shelvex-history shelvex-import; do
    [ -x "$root/bin/$program" ] || fail "$prefix/bin/$program is not executable"
done

# The menu entries: valid, each starting an installed program with an installed icon.
for entry in "$root"/share/applications/*.desktop; do
    report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate $entry: $report"
    [ -z "$report" ] || fail "desktop-file-validate $entry: $report"
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$root/bin/$program" ] || fail "$entry starts $program, which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$entry: no icon $icon"
done

# The AppStream files: valid down to the pedantic hints, each launching an installed menu
# entry. (An "I: cid-maybe-not-rdns" is all that is left: the ids are the reverse of the
# vendor's domain, varrow.example, whose top level the checker does not know.)
for meta in "$root"/share/metainfo/*.metainfo.xml; do
    report=$(appstreamcli validate --pedantic --no-net "$meta" 2>&1) || fail "appstreamcli validate $meta: $report"
    hints=$(echo "$report" | grep -E '^ *[EWIP]: ' | grep -v '^ *I: .*cid-maybe-not-rdns' || true)
    [ -z "$hints" ] || fail "appstreamcli validate --pedantic $meta: $hints"
    entry=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$meta")
    [ -f "$root/share/applications/$entry" ] || fail "$meta launches $entry, which is not installed"
done

# Each program's latest AppStream release is its version as --version tells it (on no
# display), dated as the changelog's latest entry, which names that version; the entry is
# Shelvex's version, which is the package's.
changelog=$(gzip -dc "$root/share/doc/shelvex/changelog.gz" | sed -n '1,/^ -- /p')
released=$(date -u -d "$(echo "$changelog" | sed -n 's/^ -- .*>  //p')" +%Y-%m-%d) ||
    fail "the changelog's latest entry has no date"
for pair in shelvex:example.varrow.shelvex shelvex-catalog:example.varrow.catalog \
    shelvex-history:example.varrow.shelvex.history shelvex-import:example.varrow.shelvex.import; do
    program=${pair%%:*}
    meta="$root/share/metainfo/${pair#*:}.metainfo.xml"
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/bin/$program" --version) ||
        fail "$program --version failed: $said"
    release=$(sed -n 's|.*<release version="\([^"]*\)" date="\([^"]*\)".*|\1 \2|p' "$meta" | head -n 1)
    [ "$release" = "${said##* } $released" ] ||
        fail "$meta's latest release is \"$release\", not \"${said##* } $released\" ($program --version: $said)"
    echo "$changelog" | grep -qF "$said" || fail "the changelog's latest entry does not name $said"
done
package=$(echo "$changelog" | sed -n '1s/^shelvex (\([^)]*\)).*/\1/p')
[ "Shelvex $package" = "$("$root/bin/shelvex" --version)" ] ||
    fail "the changelog's latest entry is version $package, not Shelvex's $("$root/bin/shelvex" --version)"

# Each picture is the size its folder says, and the scalable ones are SVG.
for png in "$root"/share/icons/hicolor/*/apps/*.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    want="PNG image data, $(echo "$size" | sed 's/x/ x /')"
    file -b "$png" | grep -qF "$want" || fail "$png: $(file -b "$png"), not $want"
done
for svg in "$root"/share/icons/hicolor/scalable/apps/*.svg; do
    file -b "$svg" | grep -q "SVG" || fail "$svg: $(file -b "$svg")"
done

# The manual pages read without a warning; a page that includes another names an installed one.
for page in "$root"/share/man/man1/*.1.gz; do
    include=$(gzip -dc "$page" | sed -n 's/^\.so //p')
    if [ -n "$include" ]; then
        [ -f "$root/share/man/$include.gz" ] || fail "$page includes $include, which is not installed"
    else
        report=$(gzip -dc "$page" | groff -man -ww -z -Tutf8 2>&1) || fail "groff $page: $report"
        [ -z "$report" ] || fail "groff $page: $report"
    fi
done

# shelvex-tool's page names every command and option its --help names, and the exit codes.
page=$(gzip -dc "$root/share/man/man1/shelvex-tool.1.gz" | sed 's/\\-/-/g')
for command in "" export import check history restore owner; do
    help=$("$root/bin/shelvex-tool" $command --help) || fail "shelvex-tool $command --help failed"
    for word in $(echo "$help" | grep -oE -- '--[a-z]+' | sort -u) $command; do
        echo "$page" | grep -qF -- "$word" || fail "the manual page of shelvex-tool lacks $word"
    done
done

# The menu's launcher, for a user without ~/Shelvex: the folder is made and Shelvex works in it.
private_user
start launcher "$root/bin/shelvex-start"
wait_cwd "$pid" "$(cd "$work" && pwd -P)/home/Shelvex"
[ "$(readlink "/proc/$pid/exe")" = "$(cd "$root/bin" && pwd -P)/shelvex" ] ||
    fail "the launcher runs $(readlink "/proc/$pid/exe"), not the installed shelvex"
# Given a FOLDER first, the launcher makes and uses that one instead.
kill "$pid"
wait "$pid" 2>/dev/null || true
start launcher-folder "$root/bin/shelvex-start" "$work/my books" -style fusion
wait_cwd "$pid" "$(cd "$work" && pwd -P)/my books"
echo "installed into $prefix: $(find "$work/root" ! -type d | wc -l) files, all valid"
