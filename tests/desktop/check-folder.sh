#!/bin/sh
# "shelvex FOLDER" works in FOLDER; a folder it cannot use gets a message (on the standard
# error too) instead of a crash, and the program waits for the message to be read; two
# folders are a wrong command line.
# Usage: check-folder.sh SHELVEX
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
shelvex=$1
private_user
real=$(cd "$work" && pwd -P)

mkdir "$work/my books"
start good "$shelvex" "$work/my books"
wait_cwd "$pid" "$real/my books"

touch "$work/a file"
for case in "missing|$work/missing|No such file or directory" "file|$work/a file|Not a directory"; do
    name=${case%%|*}
    rest=${case#*|}
    folder=${rest%%|*}
    reason=${rest#*|}
    start "$name" "$shelvex" "$folder"
    wait_text "$work/$name.err" "Shelvex cannot use the folder \"$folder\" for its collection: $reason."
    sleep 0.3
    kill -0 "$pid" 2>/dev/null || fail "shelvex ended at once for $folder instead of showing the message"
done

# A wrong command line is told on the terminal, before any window: exit code 2.
status=0
"$shelvex" "$work/my books" "$work" >/dev/null 2>"$work/two.err" || status=$?
[ "$status" -eq 2 ] || fail "two folders: exit code $status, not 2"
grep -qF "only one FOLDER can be given" "$work/two.err" || fail "two folders: $(cat "$work/two.err")"
echo "folder argument: used, refused with a message, never a crash"
