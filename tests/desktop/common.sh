# Shared by the desktop tests: a private temporary folder, a private user (home, settings
# with an owner name, runtime folder) and a way to watch a started program.
set -eu
LC_ALL=C
export LC_ALL
work=$(mktemp -d)
started=""
cleanup() {
    for pid in $started; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A fresh user: HOME, settings with an owner name (so nothing asks), a 0700 runtime folder.
private_user() {
    export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$HOME" "$XDG_CONFIG_HOME/Varrow Software" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    printf '[General]\nOwnerName=Desktop Test\n' >"$XDG_CONFIG_HOME/Varrow Software/Shelvex.conf"
    export QT_QPA_PLATFORM=offscreen SHELVEX_PRINT_DIR="$work/print"
}

# Starts a program in the background, its output in $work/NAME.err; sets $pid.
start() {
    name=$1
    shift
    "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    started="$started $pid"
}

# Waits (up to 10 s) until process $1 works in folder $2, i.e. it has got past its start.
wait_cwd() {
    i=0
    while [ "$(readlink "/proc/$1/cwd" 2>/dev/null)" != "$2" ]; do
        kill -0 "$1" 2>/dev/null || fail "process $1 ended before working in $2"
        i=$((i + 1))
        [ $i -lt 100 ] || fail "process $1 works in $(readlink "/proc/$1/cwd"), not in $2"
        sleep 0.1
    done
}

# Waits (up to 10 s) until file $1 holds text $2.
wait_text() {
    i=0
    until grep -qF -- "$2" "$1" 2>/dev/null; do
        i=$((i + 1))
        [ $i -lt 100 ] || fail "no \"$2\" in $1: $(cat "$1")"
        sleep 0.1
    done
}
