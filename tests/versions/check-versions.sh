# Checks that every file stating a program's version states the one in the top CMakeLists.txt:
# the Debian changelog's latest entry, each manual page's header, each AppStream file's latest
# release. Usage: check-versions.sh SOURCE_DIR SHELVEX_VERSION CATALOG_VERSION
set -eu
src=$1
shelvex=$2
catalog=$3
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}
expected() { # the version of the program a text names, by its name
    case $1 in
    *[Cc]atalog*) echo "$catalog" ;;
    *[Ss]helvex*) echo "$shelvex" ;;
    *) echo "" ;;
    esac
}

# The package is Shelvex's: "shelvex (5.2.121) unstable; urgency=medium".
latest=$(sed -n '1s/^shelvex (\([^)]*\)).*/\1/p' "$src/desktop/changelog")
[ "$latest" = "$shelvex" ] || fail "desktop/changelog: the latest entry is '$latest', not $shelvex"

pages=0
for page in "$src"/desktop/man/*.1; do
    header=$(sed -n '/^\.TH /{p;q;}' "$page")
    [ -n "$header" ] || continue # a page that only points to another (.so)
    pages=$((pages + 1))
    # .TH NAME SECTION "DATE" "Program VERSION" "User Commands"
    source=$(printf '%s\n' "$header" | awk -F'"' '{print $4}')
    want=$(expected "$source")
    [ -n "$want" ] || {
        fail "${page#"$src"/}: the header names no program: $header"
        continue
    }
    [ "${source##* }" = "$want" ] || fail "${page#"$src"/}: '$source', not version $want"
done
[ "$pages" -ge 2 ] || fail "only $pages manual pages with a header in desktop/man"

files=0
for info in "$src"/desktop/*.metainfo.xml; do
    files=$((files + 1))
    id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$info" | head -n 1)
    want=$(expected "$id")
    release=$(sed -n 's|.*<release [^>]*version="\([^"]*\)".*|\1|p' "$info" | head -n 1)
    [ -n "$want" ] || fail "${info#"$src"/}: the id '$id' names no program"
    [ "$release" = "$want" ] || fail "${info#"$src"/}: the latest release is '$release', not $want"
done
# Shelvex, Catalog, and the two windows beside Shelvex (history and import).
[ "$files" -eq 4 ] || fail "$files AppStream files in desktop/, not one for each program"

[ "$failed" -eq 0 ] && echo "versions agree: Shelvex $shelvex, Catalog $catalog"
exit "$failed"
