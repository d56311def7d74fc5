# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# shellcheck shell=bash
# shellcheck disable=SC2034 # the APP_* globals are read by the tests
# Shared helpers for the end-to-end tests: the real binary on a private Xvfb
# display, driven with xdotool. A test sources this file, then calls
# e2e_init "$@" (its one argument is the path of the built quillet).
#
# Everything started here is recorded by PID and ended by the EXIT trap, and
# every temporary folder is removed, so nothing is left running after a test,
# whatever way it ends. Every wait is bounded.
#
# Conventions: functions that find something set a global (APP_DIR, APP_PID,
# APP_WIN, APP_STATUS) instead of printing it, so they can be called without a
# subshell; win_geometry and xtool print their answer.

set -u -o pipefail

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_NAME=$(basename "${BASH_SOURCE[1]:-e2e}" .sh)

E2E_PIDS=()      # every process started, in order
E2E_TMP=""       # root of every temporary folder of this run
E2E_NAP=""       # the FIFO nap waits on
E2E_PASSED=0
E2E_FAILED=0
QUILLET_BIN=""   # absolute path of the binary under test
QUILLET_BUILD="" # its folder; screenshots go there
APP_DIR=""       # folder of the copy started last
APP_PID=""       # PID of the copy started last
APP_WIN=""       # its main window, once found
APP_STATUS=""    # its exit status, once reaped
XVFB_PID=""
TRAY_PID=""
TRAY_PANEL=""    # trayer's panel window that holds the icon, once found
TRAY_ICON=""     # the program's tray icon window, once found
TRAY_LAST_PRESS="" # X server time (ms) by when the last press on the icon was taken
APP_MENU=""      # the program's open popup menu, once found
WM_PID=""
CLIP_PID=""

APP_BOX=""       # the program's message box, once found
APP_PREFIX=()    # command app_start puts before ./quillet (prlimit ...)
APP_ARGS=()      # arguments app_start passes to ./quillet
XVFB_ARGS=()     # more arguments for Xvfb (-ac lets another user connect)
TEST_USER=""     # the unprivileged user of user_setup
AS_USER=()       # command prefix that runs as TEST_USER (user_env)
E2E_IMMUTABLE=() # paths made immutable here; the EXIT trap clears them
E2E_MOUNTS=()    # file systems mounted here; the EXIT trap unmounts them
E2E_REMOVE=()    # folders made outside the temporary root; the EXIT trap removes them
E2E_USERS=()     # users added here (useradd); the EXIT trap deletes them
E2E_KEEP=()      # files outside the temporary root put back by the EXIT trap (keep_file)
E2E_SESSIONS=()  # runtime folders of desktop sessions started here; the EXIT trap ends what still runs in them
BUS_PID=""       # the private session bus of bus_start
BUS_DIR=""       # its folder: configuration, socket, service files
BUS_COUNT=0
BUS_AS=()        # command prefix bus_start runs the bus under (another user)
AUTOSAVE_MS=2000 # the program saves this long after the last change
LAST_CHANGE_US=0 # wall clock (µs) by when the program had taken the last typing (type_more)
NOW_MS=0         # set by now_ms

# Every limit of a wait in these tests is a guard against a hang, never a
# speed check: on a machine busy with other work (a compile, other tests,
# desktop start-ups) a start or an answer may take many times as long as on
# an idle one. Each limit is stretched by this factor; a test that passes
# never waits for one to run out.
E2E_PATIENCE=${QUILLET_E2E_PATIENCE:-4}

# ------------------------------------------------------------------ reporting

log() { printf '%s: %s\n' "$E2E_NAME" "$*" >&2; }

pass() {
    E2E_PASSED=$((E2E_PASSED + 1))
    printf 'ok   - %s\n' "$1"
}

# fail LABEL [DETAIL...]: records a failure and goes on.
fail() {
    E2E_FAILED=$((E2E_FAILED + 1))
    printf 'FAIL - %s\n' "$1"
    shift
    local line
    for line in "$@"; do printf '       %s\n' "$line"; done
}

# die LABEL [DETAIL...]: records a failure and ends the test (exit 1).
die() {
    fail "$@"
    exit 1
}

# check LABEL COMMAND...: passes when COMMAND succeeds.
check() {
    local label=$1
    shift
    if "$@"; then pass "$label"; else fail "$label" "command failed: $*"; fi
}

# require LABEL COMMAND...: like check, but a failure ends the test.
require() {
    local label=$1
    shift
    if "$@"; then pass "$label"; else die "$label" "command failed: $*"; fi
}

# check_eq LABEL EXPECTED ACTUAL
check_eq() {
    if [[ "$2" == "$3" ]]; then
        pass "$1"
    else
        fail "$1" "expected: '$2'" "actual:   '$3'"
    fi
}

# check_file_bytes LABEL FILE EXPECTED: FILE holds exactly the bytes of the
# string EXPECTED (build it with printf -v to spell CR LF and the like).
check_file_bytes() {
    local label=$1 file=$2 expected=$3
    if [[ ! -f "$file" ]]; then
        fail "$label" "missing file: $file"
        return
    fi
    local want="$E2E_TMP/expected.$$"
    printf '%s' "$expected" >"$want"
    if cmp -s "$want" "$file"; then
        pass "$label"
    else
        local line details=("file $file differs from the expected bytes" "expected ($(wc -c <"$want") bytes):")
        while IFS= read -r line; do details+=("  $line"); done < <(od -An -c "$want" | head -n 20)
        details+=("actual ($(wc -c <"$file") bytes):")
        while IFS= read -r line; do details+=("  $line"); done < <(od -An -c "$file" | head -n 20)
        fail "$label" "${details[@]}"
    fi
    rm -f "$want"
}

# e2e_finish: prints the summary and exits 0 only when nothing failed. The
# EXIT trap prints the same summary when a test ends early.
E2E_SUMMARY_DONE=0
e2e_summary() {
    [[ $E2E_SUMMARY_DONE == 1 ]] && return
    E2E_SUMMARY_DONE=1
    printf '%d passed, %d failed\n' "$E2E_PASSED" "$E2E_FAILED"
}

e2e_finish() {
    e2e_summary
    [[ $E2E_FAILED == 0 ]] && exit 0
    exit 1
}

# ---------------------------------------------------------------- processes

# nap SECONDS: waits SECONDS (fractions too) without starting a process: a
# read with a time-out on a FIFO of the test's own that nobody writes to.
# The polls below run many times a second, and a sleep process each time
# cost more processor time than the programs they wait for.
nap() {
    local nothing
    if [[ -p "$E2E_NAP" ]]; then
        read -r -t "$1" nothing <>"$E2E_NAP"
    else
        sleep "$1"
    fi
    return 0
}

# proc_alive PID: true while PID runs (a child that ended but has not been
# reaped yet counts as ended).
proc_alive() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    stat=${stat##*) }
    [[ "${stat:0:1}" != Z ]]
}

# bounded SECONDS COMMAND...: runs COMMAND and returns its status, as
# timeout(1) does: after SECONDS it is ended (TERM) and the status is 124.
# The shell waits itself (nap between looks): a timeout process for each
# key press and click cost as much as the xdotool it guarded.
bounded() {
    local deadline=$((SECONDS + $1 + 1)) pid
    shift
    "$@" &
    pid=$!
    while proc_alive "$pid"; do
        if ((SECONDS >= deadline)); then
            kill -TERM "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            return 124
        fi
        nap 0.01
    done
    wait "$pid"
}

# wait_exit PID SECONDS: waits until PID has ended; then sets APP_STATUS to
# its exit status (128+N when ended by signal N) and returns 0. Returns 1 if
# it still runs after SECONDS.
wait_exit() {
    local pid=$1 deadline=$((SECONDS + ($2) * E2E_PATIENCE))
    while proc_alive "$pid"; do
        ((SECONDS >= deadline)) && return 1
        nap 0.05
    done
    wait "$pid" 2>/dev/null
    APP_STATUS=$?
    # Reaped: the PID may be reused by now, so it must never be signalled again.
    local i
    for i in "${!E2E_PIDS[@]}"; do
        [[ "${E2E_PIDS[i]}" == "$pid" ]] && unset 'E2E_PIDS[i]'
    done
    E2E_PIDS=("${E2E_PIDS[@]}")
    return 0
}

# stop_pid PID: ends a process started here: TERM, up to 5 s, then KILL.
stop_pid() {
    local pid=$1
    proc_alive "$pid" && kill -TERM "$pid" 2>/dev/null
    if ! wait_exit "$pid" 5; then
        log "process $pid ignored SIGTERM; killing it"
        kill -KILL "$pid" 2>/dev/null
        wait_exit "$pid" 5 || log "process $pid survived SIGKILL"
    fi
}

# session_pids DIR: the processes (but this shell) whose environment has
# XDG_RUNTIME_DIR=DIR: whatever a desktop session of the test started (the
# services its bus started, the programs they started in turn). Reads /proc
# with builtins only, so no process of its own is among them.
session_pids() {
    local p entries
    for p in /proc/[0-9]*; do
        p=${p#/proc/}
        [[ $p == "$$" || $p == "$BASHPID" ]] && continue
        { mapfile -d '' entries <"/proc/$p/environ"; } 2>/dev/null || continue
        [[ $'\n'"$(printf '%s\n' "${entries[@]}")" == *$'\n'"XDG_RUNTIME_DIR=$1"$'\n'* ]] && echo "$p"
    done
}

# session_stop DIR: ends every process of session_pids DIR: TERM, up to 5 s, then KILL.
session_stop() {
    local p deadline=$((SECONDS + (5) * E2E_PATIENCE))
    for p in $(session_pids "$1"); do kill -TERM "$p" 2>/dev/null; done
    while [[ -n "$(session_pids "$1")" ]] && ((SECONDS < deadline)); do nap 0.05; done
    for p in $(session_pids "$1"); do
        log "process $p ($(cat "/proc/$p/comm" 2>/dev/null)) of the session ignored SIGTERM; killing it"
        kill -KILL "$p" 2>/dev/null
    done
}

e2e_cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        stop_pid "${E2E_PIDS[i]}"
    done
    for i in "${!E2E_SESSIONS[@]}"; do
        session_stop "${E2E_SESSIONS[i]}"
    done
    for i in "${!E2E_IMMUTABLE[@]}"; do
        chattr -i "${E2E_IMMUTABLE[i]}" 2>/dev/null
    done
    for ((i = ${#E2E_MOUNTS[@]} - 1; i >= 0; i--)); do
        umount "${E2E_MOUNTS[i]}" 2>/dev/null || umount -l "${E2E_MOUNTS[i]}" 2>/dev/null ||
            log "could not unmount ${E2E_MOUNTS[i]}"
    done
    for i in "${!E2E_REMOVE[@]}"; do
        rm -rf "${E2E_REMOVE[i]}"
    done
    for i in "${!E2E_USERS[@]}"; do
        user_delete "${E2E_USERS[i]}"
    done
    for i in "${!E2E_KEEP[@]}"; do
        if [[ -e "$E2E_TMP/keep.$i" ]]; then
            cp -p "$E2E_TMP/keep.$i" "${E2E_KEEP[i]}"
        else
            rm -f "${E2E_KEEP[i]}"
        fi
    done
    [[ -n "$E2E_TMP" && -d "$E2E_TMP" ]] && rm -rf "$E2E_TMP"
    e2e_summary
    ((status == 0 && E2E_FAILED > 0)) && status=1
    exit "$status"
}

# e2e_init BINARY: checks the binary, makes the temporary root, installs the
# clean-up trap and builds xtool. Call it first.
e2e_init() {
    if [[ $# -ne 1 || ! -x "$1" ]]; then
        echo "usage: bash $E2E_NAME.sh /path/to/build/quillet" >&2
        exit 2
    fi
    QUILLET_BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    QUILLET_BUILD=$(dirname "$QUILLET_BIN")
    local tool
    for tool in Xvfb xdotool xwininfo cc pkg-config; do
        command -v "$tool" >/dev/null || { echo "$E2E_NAME: $tool is missing (scripts/install-deps)" >&2; exit 2; }
    done
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/quillet-e2e.XXXXXX")
    trap e2e_cleanup EXIT
    # Whatever the tools started here keep in the temporary folder goes with it.
    mkdir -m 0700 "$E2E_TMP/tmp"
    export TMPDIR="$E2E_TMP/tmp"
    mkfifo -m 0600 "$E2E_TMP/nap" && E2E_NAP=$E2E_TMP/nap
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    # ctest hands over the xtool the build made (QUILLET_E2E_XTOOL); run by
    # hand, the test builds its own.
    if [[ -x "${QUILLET_E2E_XTOOL:-}" && ! "$E2E_LIB_DIR/xtool.c" -nt "$QUILLET_E2E_XTOOL" ]]; then
        cp "$QUILLET_E2E_XTOOL" "$E2E_TMP/xtool" || die "copy xtool"
    else
        # shellcheck disable=SC2046 # the flags are separate words
        cc -std=gnu11 -O1 -Wall -o "$E2E_TMP/xtool" "$E2E_LIB_DIR/xtool.c" $(pkg-config --cflags --libs xcb zlib) ||
            die "build xtool"
    fi
}

# xtool close WINDOW | owner SELECTION | sync WINDOW | bind TEXT | row ... (see xtool.c)
xtool() { "$E2E_TMP/xtool" "$@"; }

# ---------------------------------------------------------------- X server

# xvfb_try: one attempt at starting Xvfb on a free display. Sets XVFB_PID and
# DISPLAY and returns 0 once a client can connect; returns 1 otherwise, with
# that server ended again.
xvfb_try() {
    local numfile="$E2E_TMP/display"
    : >"$numfile"
    # -noreset: a test that kills its only client must not find the server
    # in the middle of a reset when it starts the next one. No GLX: nothing
    # here draws with OpenGL, and the server's GLX loads Mesa's software
    # renderer (LLVM) at every start, two thirds of its start's processor time.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset -extension GLX "${XVFB_ARGS[@]}" \
        3>"$numfile" >"$E2E_TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    E2E_PIDS+=("$XVFB_PID")
    local deadline=$((SECONDS + (10) * E2E_PATIENCE))
    # Xvfb writes the number and a new line once it accepts clients.
    until [[ -s "$numfile" && "$(tail -c 1 "$numfile" | od -An -c)" == *'\n' ]]; do
        if ! proc_alive "$XVFB_PID" || ((SECONDS >= deadline)); then
            log "Xvfb gave no display number:" "$(cat "$E2E_TMP/xvfb.log")"
            stop_pid "$XVFB_PID"
            return 1
        fi
        nap 0.05
    done
    DISPLAY=":$(head -n 1 "$numfile")"
    export DISPLAY
    # Another server on this machine ending at the same moment may take the
    # socket of a display number it just gave up: check that ours answers.
    deadline=$((SECONDS + (5) * E2E_PATIENCE))
    until xtool owner WM_S0 >/dev/null 2>&1; do
        if ! proc_alive "$XVFB_PID" || ((SECONDS >= deadline)); then
            log "Xvfb $XVFB_PID on $DISPLAY does not answer"
            stop_pid "$XVFB_PID"
            return 1
        fi
        nap 0.05
    done
    return 0
}

# x_start: starts Xvfb on a free display (five attempts), sets DISPLAY and the
# environment the program runs in. Dies if no server answers.
x_start() {
    local attempt
    for attempt in 1 2 3 4 5; do
        xvfb_try && break
        ((attempt == 5)) && die "start Xvfb" "no usable X server after 5 attempts"
        nap "0.$((RANDOM % 10))"
    done
    export QT_QPA_PLATFORM=xcb
    export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    export DBUS_SESSION_BUS_ADDRESS=disabled:
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    # WAYLAND_DISPLAY would make the program take the desktop portal for its hot key.
    unset XAUTHORITY SESSION_MANAGER QT_IM_MODULE XMODIFIERS WAYLAND_DISPLAY
    log "Xvfb $XVFB_PID on $DISPLAY"
}

# debian13_only WHAT: skips the test (status 77) anywhere but Debian 13, where
# WHAT (a desktop installed for the tests there only) is tested.
debian13_only() {
    grep -q '^VERSION_CODENAME=trixie' /etc/os-release && return 0
    echo "$E2E_NAME: skipped: $1 is tested on Debian 13" >&2
    exit 77
}

# desktop_session: a desktop session of the test's own: the C.UTF-8 locale,
# nothing of an outer display or input method, a home with its XDG folders
# and a runtime folder. What the session starts (the bus's services and what
# they start) ends with the test.
desktop_session() {
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset DISPLAY XAUTHORITY SESSION_MANAGER QT_IM_MODULE XMODIFIERS QT_QPA_PLATFORM
    export HOME="$E2E_TMP/home" XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    E2E_SESSIONS+=("$XDG_RUNTIME_DIR")
}

# two_displays: two X servers, as two machines' desktops: x_start, then a
# second Xvfb. Sets DISPLAY_A and DISPLAY_B; `on A|B` picks one.
two_displays() {
    local attempt
    x_start
    DISPLAY_A=$DISPLAY
    for attempt in 1 2 3 4 5; do
        xvfb_try && break
        ((attempt == 5)) && die "start a second Xvfb"
        nap "0.$((RANDOM % 10))"
    done
    DISPLAY_B=$DISPLAY
    PID_A="" WIN_A="" PID_B="" WIN_B="" DIR_A="" DIR_B=""
}

# on A|B: the copy of the program the next commands act on (after
# two_displays; its folder DIR_X, process PID_X and window WIN_X).
on() {
    if [[ $1 == A ]]; then
        DISPLAY=$DISPLAY_A APP_DIR=$DIR_A APP_PID=$PID_A APP_WIN=$WIN_A
    else
        DISPLAY=$DISPLAY_B APP_DIR=$DIR_B APP_PID=$PID_B APP_WIN=$WIN_B
    fi
    export DISPLAY
}

# tray_start: starts trayer and waits (10 s at most) until it owns the
# system tray selection of screen 0. Three attempts: on a machine where other
# X servers start and end at the same time, trayer now and then fails to open
# a display that answered a moment before.
tray_start() {
    local attempt deadline
    for attempt in 1 2 3; do
        trayer --edge top --align right --widthtype request --height 24 >"$E2E_TMP/trayer.log" 2>&1 &
        TRAY_PID=$!
        E2E_PIDS+=("$TRAY_PID")
        deadline=$((SECONDS + (10) * E2E_PATIENCE))
        until [[ "$(xtool owner _NET_SYSTEM_TRAY_S0 2>/dev/null)" =~ ^0x[1-9a-f] ]]; do
            if ! proc_alive "$TRAY_PID"; then
                ((attempt == 3)) && die "start trayer" "trayer ended:" "$(cat "$E2E_TMP/trayer.log")"
                log "trayer ended (attempt $attempt):" "$(cat "$E2E_TMP/trayer.log")"
                wait_exit "$TRAY_PID" 1
                continue 2
            fi
            ((SECONDS >= deadline)) && die "start trayer" "_NET_SYSTEM_TRAY_S0 not owned within $((10 * E2E_PATIENCE)) s"
            nap 0.05
        done
        break
    done
}

# wm_start: starts the jwm window manager (no tray of its own, one desktop)
# and waits (10 s at most) until it manages screen 0.
wm_start() {
    command -v jwm >/dev/null || { echo "$E2E_NAME: jwm is missing (scripts/install-deps)" >&2; exit 2; }
    local rc="$E2E_TMP/jwmrc"
    printf '%s\n' '<?xml version="1.0"?>' '<JWM>' '    <Desktops width="1" height="1"/>' '</JWM>' >"$rc"
    HOME="$E2E_TMP" jwm -f "$rc" >"$E2E_TMP/jwm.log" 2>&1 &
    WM_PID=$!
    E2E_PIDS+=("$WM_PID")
    local deadline=$((SECONDS + (10) * E2E_PATIENCE))
    until [[ "$(xtool owner WM_S0 2>/dev/null)" =~ ^0x[1-9a-f] ]]; do
        proc_alive "$WM_PID" || die "start jwm" "jwm ended:" "$(cat "$E2E_TMP/jwm.log")"
        ((SECONDS >= deadline)) && die "start jwm" "WM_S0 not owned within $((10 * E2E_PATIENCE)) s"
        nap 0.05
    done
    log "jwm $WM_PID manages the screen"
}

# bus_start [NAME=COMMAND...]: starts a private D-Bus session bus (as BUS_AS
# when set) and points DBUS_SESSION_BUS_ADDRESS at it. Its configuration is
# written here and includes nothing of the machine's: it listens on a socket
# in the temporary root and may start only the services given (NAME
# activates COMMAND), from a service folder of its own, so no service
# installed on this machine (a desktop portal, an input method, dconf, the
# accessibility bus) can start on it. Checked: its ListActivatableNames holds
# those names and nothing else. Sets BUS_PID and BUS_DIR.
bus_start() {
    command -v dbus-daemon >/dev/null || die "dbus-daemon is installed (scripts/install-deps)"
    BUS_COUNT=$((BUS_COUNT + 1))
    BUS_DIR="$E2E_TMP/bus.$BUS_COUNT"
    mkdir -p "$BUS_DIR/services" "$BUS_DIR/home"
    local service name expected=org.freedesktop.DBus
    for service in "$@"; do
        name=${service%%=*}
        printf '%s\n' '[D-BUS Service]' "Name=$name" "Exec=${service#*=}" >"$BUS_DIR/services/$name.service"
        expected+=" $name"
    done
    printf '%s\n' '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"' \
        ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">' \
        '<busconfig>' \
        '  <type>session</type>' \
        '  <keep_umask/>' \
        "  <listen>unix:path=$BUS_DIR/socket</listen>" \
        '  <auth>EXTERNAL</auth>' \
        "  <servicedir>$BUS_DIR/services</servicedir>" \
        '  <policy context="default">' \
        '    <allow send_destination="*" eavesdrop="true"/>' \
        '    <allow eavesdrop="true"/>' \
        '    <allow own="*"/>' \
        '  </policy>' \
        '</busconfig>' >"$BUS_DIR/session.conf"
    # BUS_AS runs it as another user: the folder is that user's.
    if ((${#BUS_AS[@]})); then
        chown -R "$("${BUS_AS[@]}" id -u):$("${BUS_AS[@]}" id -g)" "$BUS_DIR"
    fi
    # A service it starts gets a home of its own, not this user's.
    "${BUS_AS[@]}" env HOME="$BUS_DIR/home" XDG_CONFIG_HOME="$BUS_DIR/home/.config" \
        XDG_DATA_HOME="$BUS_DIR/home/.local/share" XDG_CACHE_HOME="$BUS_DIR/home/.cache" \
        dbus-daemon --nofork --nopidfile --config-file="$BUS_DIR/session.conf" --print-address=1 \
        >"$BUS_DIR/address" 2>"$BUS_DIR/log" &
    BUS_PID=$!
    E2E_PIDS+=("$BUS_PID")
    local deadline=$((SECONDS + (10) * E2E_PATIENCE))
    until [[ "$(head -n 1 "$BUS_DIR/address" 2>/dev/null)" == unix:* ]]; do
        proc_alive "$BUS_PID" && ((SECONDS < deadline)) || die "start a private session bus" "$(cat "$BUS_DIR/log")"
        nap 0.05
    done
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$BUS_DIR/address")
    export DBUS_SESSION_BUS_ADDRESS
    local names
    names=$(bus_activatable)
    expected=$(tr ' ' '\n' <<<"$expected" | LC_ALL=C sort | paste -sd ' ' -)
    [[ "$names" == "$expected" ]] ||
        die "the private bus activates nothing of the machine's" "ListActivatableNames: $names" "expected: $expected"
    log "session bus $BUS_PID at $DBUS_SESSION_BUS_ADDRESS; it may start: $names"
}

# bus_activatable: the names the bus of bus_start can start
# (ListActivatableNames), sorted, on one line.
bus_activatable() {
    "${BUS_AS[@]}" dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.ListActivatableNames 2>&1 |
        sed -n 's/^ *string "\(.*\)"$/\1/p' | LC_ALL=C sort | paste -sd ' ' -
}

# bus_stop: ends the bus of bus_start.
bus_stop() {
    [[ -n "$BUS_PID" ]] && stop_pid "$BUS_PID"
    BUS_PID=""
}

# clip_set TEXT: makes TEXT the CLIPBOARD selection, served by an xclip that
# runs until the test ends; waits (5 s at most) until xclip owns it.
clip_set() {
    printf '%s' "$1" | xclip -quiet -selection clipboard >"$E2E_TMP/xclip.log" 2>&1 &
    CLIP_PID=$!
    E2E_PIDS+=("$CLIP_PID")
    local deadline=$((SECONDS + (5) * E2E_PATIENCE))
    until [[ "$(xtool owner CLIPBOARD 2>/dev/null)" =~ ^0x[1-9a-f] ]]; do
        proc_alive "$CLIP_PID" && ((SECONDS < deadline)) || return 1
        nap 0.05
    done
}

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds
# (returns 0) or SECONDS (stretched by E2E_PATIENCE) have passed (returns 1).
wait_until() {
    local deadline=$((SECONDS + ($1) * E2E_PATIENCE))
    shift
    until "$@"; do
        ((SECONDS >= deadline)) && return 1
        nap 0.05
    done
    return 0
}

# screenshot NAME: saves the whole screen as e2e-NAME.png in
# $QUILLET_E2E_SHOTS (default: the binary's folder) and logs the path. For
# people to look at; nothing asserts on pixels.
screenshot() {
    local dir=${QUILLET_E2E_SHOTS:-$QUILLET_BUILD}
    local file="$dir/e2e-$1.png"
    if timeout 20 "$E2E_TMP/xtool" png root "$file"; then
        log "screenshot: $file"
    else
        log "screenshot failed: $file"
    fi
}

# ---------------------------------------------------------------- the program

# shellcheck disable=SC2120 # PARENT is optional
# app_install [PARENT]: copies the binary into a fresh empty folder (made in
# PARENT, by default the temporary root); sets APP_DIR.
app_install() {
    APP_DIR=$(mktemp -d "${1:-$E2E_TMP}/app.XXXXXX")
    cp "$QUILLET_BIN" "$APP_DIR/quillet"
}

# shellcheck disable=SC2120 # DIR is optional
# app_start [DIR]: starts DIR/quillet (default APP_DIR) from inside DIR, as a
# user would; output goes to DIR/../<name>.log. Sets APP_PID, clears APP_WIN
# and APP_STATUS.
app_start() {
    local dir=${1:-$APP_DIR}
    APP_DIR=$dir
    (cd "$dir" && exec "${APP_PREFIX[@]}" ./quillet "${APP_ARGS[@]}") >>"$dir.log" 2>&1 &
    APP_PID=$!
    E2E_PIDS+=("$APP_PID")
    APP_WIN=""
    APP_STATUS=""
    log "quillet $APP_PID in $dir"
}

# dir_entries DIR: the names in DIR (hidden ones too), sorted, on one line.
dir_entries() {
    find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | LC_ALL=C sort | paste -sd ' ' -
}

# app_log: what the program printed so far.
app_log() { cat "$APP_DIR.log" 2>/dev/null; }

# app_wait_window [SECONDS]: waits (10 s by default) until the program APP_PID
# has a viewable top-level window titled exactly "Quillet"; sets APP_WIN.
# Returns 1 on time-out or when the program ends first. (The waits for
# windows poll inside one xtool process: a poll of processes started every
# 50 ms cost more than the program's own start.)
app_wait_window() {
    local id
    id=$(xtool find "$APP_PID" Quillet $(((${1:-10}) * E2E_PATIENCE * 1000))) || return 1
    APP_WIN=$id
}

# app_find_window: sets APP_WIN to the top-level window of APP_PID titled
# exactly "Quillet", mapped or not. Returns 1 when there is none.
app_find_window() {
    local id
    for id in $(xdotool search --all --pid "$APP_PID" --name '^Quillet$' 2>/dev/null); do
        if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == Quillet ]]; then
            APP_WIN=$id
            return 0
        fi
    done
    return 1
}

# app_window_named TITLE [SECONDS]: prints the viewable window of APP_PID
# titled exactly TITLE (a dialog, the rename box), waiting 10 s at most. The
# title is _NET_WM_NAME, the one a desktop shows: in the C locale Qt writes
# the legacy WM_NAME in Latin-1, which garbles Japanese.
app_window_named() {
    xtool find "$APP_PID" "$1" $(((${2:-10}) * E2E_PATIENCE * 1000))
}

# sway_start [CONFIG-LINE...]: a headless sway (one 1280x800 output, then
# CONFIG-LINE...). sway refuses to run as root: as root it runs as an ordinary
# user made for this run (setpriv keeps the PID; SWAY_USER names it), in a
# runtime folder of that user's; the program and the tools, as root, may still
# use its sockets. Sets COMPOSITOR_PID, WAYLAND_DISPLAY and SWAYSOCK.
sway_start() {
    local dir="$E2E_TMP/sway" as=()
    SWAY_USER=""
    mkdir -m 0700 "$dir" "$dir/runtime"
    printf '%s\n' 'output HEADLESS-1 resolution 1280x800' "$@" >"$dir/config"
    if (($(id -u) == 0)); then
        user_add sway "$dir/home"
        SWAY_USER=$REPLY
        chown -R "$SWAY_USER:" "$dir"
        as=(setpriv --reuid="$SWAY_USER" --regid="$(id -g "$SWAY_USER")" --init-groups)
    fi
    env -i PATH=/usr/bin:/bin HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as[@]}" sway -c "$dir/config" \
        >"$E2E_TMP/sway.log" 2>&1 &
    COMPOSITOR_PID=$!
    E2E_PIDS+=("$COMPOSITOR_PID")
    local deadline=$((SECONDS + (10) * E2E_PATIENCE))
    until SWAYSOCK=$(compgen -G "$dir/runtime/sway-ipc.*.sock") && [[ -S "$dir/runtime/wayland-1" ]]; do
        proc_alive "$COMPOSITOR_PID" && ((SECONDS < deadline)) || die "sway starts" "$(cat "$E2E_TMP/sway.log")"
        nap 0.05
    done
    export SWAYSOCK WAYLAND_DISPLAY="$dir/runtime/wayland-1"
}

# sway_windows: the titles of the program's windows that sway shows, one per line.
sway_windows() {
    swaymsg -t get_tree 2>/dev/null |
        jq -r --argjson pid "$APP_PID" '.. | objects | select(.pid? == $pid and .visible? == true) | .name'
}

# sway_wait_windows EXPECTED [SECONDS]: waits (10 s by default) until the
# program's shown windows, sorted and joined by spaces, are EXPECTED.
sway_wait_windows() {
    local deadline=$((SECONDS + (${2:-10}) * E2E_PATIENCE))
    until [[ "$(sway_windows | LC_ALL=C sort | paste -sd ' ' -)" == "$1" ]]; do
        ((SECONDS >= deadline)) && return 1
        nap 0.1
    done
}

# win_shown WINDOW: true while WINDOW is viewable (mapped, and so are its ancestors).
win_shown() {
    [[ "$(xwininfo -id "$1" 2>/dev/null)" == *'Map State: IsViewable'* ]]
}

# win_withdrawn WINDOW: true while WINDOW exists and is unmapped, and no window
# manager keeps it as iconic (WM_STATE gone or Withdrawn): hidden to the tray.
win_withdrawn() {
    [[ "$(xwininfo -id "$1" 2>/dev/null)" == *'Map State: IsUnMapped'* ]] || return 1
    ! [[ "$(xprop -id "$1" WM_STATE 2>/dev/null)" =~ window\ state:\ (Normal|Iconic) ]]
}

# top_level_of WINDOW: the child of the root that holds WINDOW (its frame under
# a reparenting window manager, else WINDOW itself).
top_level_of() {
    local top=$1 parent root="" info
    info=$(xwininfo -root)
    [[ "$info" =~ Window\ id:\ ([^ ]+) ]] && root=${BASH_REMATCH[1]}
    while :; do
        info=$(xwininfo -children -id "$top" 2>/dev/null)
        [[ "$info" =~ Parent\ window\ id:\ ([^ ]+) ]] || return 1
        parent=${BASH_REMATCH[1]}
        [[ "$parent" == "$root" ]] && break
        top=$parent
    done
    echo "$top"
}

# win_on_top WINDOW: true when no viewable top-level window above WINDOW (its
# frame, under a window manager) in the stacking order overlaps it.
win_on_top() {
    local top
    top=$(top_level_of "$1") || return 1
    local x y w h id
    read -r x y w h < <(win_geometry "$top")
    # xwininfo lists the children of the root top-most first.
    for id in $(xwininfo -root -children | awk '$1 ~ /^0x/ { print $1 }'); do
        ((id == top)) && return 0
        win_shown "$id" || continue
        local ox oy ow oh
        read -r ox oy ow oh < <(win_geometry "$id")
        if ((ox < x + w && x < ox + ow && oy < y + h && y < oy + oh)); then
            log "window $id ($ow x $oh at $ox,$oy) covers $1"
            return 1
        fi
    done
    return 1
}

# tray_wait_icon [SECONDS]: waits (10 s by default) until a window of APP_PID
# is embedded in a trayer panel, viewable and placed (Qt first puts it at 0,0);
# sets TRAY_ICON and TRAY_PANEL. Returns 1 on time-out.
tray_wait_icon() {
    local found
    found=$(xtool icon "$APP_PID" 0 trayer $(((${1:-10}) * E2E_PATIENCE * 1000))) || return 1
    read -r TRAY_ICON TRAY_PANEL <<<"$found"
}

# tray_press BUTTON: clicks BUTTON (1 left, 3 right) on the middle of
# TRAY_ICON. Two left presses less than Qt's double-click time (400 ms) apart
# by the X server's clock, which stamps the events, count as a double click:
# a press comes at least 600 ms of server time after the last one, however
# late the server handled either of them.
# tray_press BUTTON double: two clicks 100 ms apart, a double click.
tray_press() {
    if [[ -n "$TRAY_LAST_PRESS" ]]; then
        xtool time $((TRAY_LAST_PRESS + 600)) >/dev/null || return 1
    fi
    local x y w h repeat=()
    [[ "${2:-}" == double ]] && repeat=(--repeat 2 --delay 100)
    read -r x y w h < <(win_geometry "$TRAY_ICON")
    bounded 10 xdotool mousemove $((x + w / 2)) $((y + h / 2)) click "${repeat[@]}" "$1" || return 1
    tray_pressed
}

# tray_pressed: records the server time after a press on the icon (xdotool
# has ended, so the server has taken its press before this).
tray_pressed() {
    TRAY_LAST_PRESS=$(xtool time) || TRAY_LAST_PRESS=""
    [[ -n "$TRAY_LAST_PRESS" ]]
}

# menu_wait [SECONDS]: waits (5 s by default) until APP_PID shows a popup menu:
# a viewable override-redirect top-level window other than its main window;
# sets APP_MENU. Returns 1 on time-out.
menu_wait() {
    local deadline=$((SECONDS + (${1:-5}) * E2E_PATIENCE)) id parent root
    root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
    while :; do
        for id in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null); do
            [[ "$id" == "$APP_WIN" || "$id" == "$TRAY_ICON" ]] && continue
            local info
            info=$(xwininfo -children -id "$id" 2>/dev/null; xwininfo -id "$id" 2>/dev/null)
            parent=$(awk '/Parent window id:/ { print $4 }' <<<"$info")
            if [[ "$parent" == "$root" && "$info" == *'Override Redirect State: yes'* ]]; then
                APP_MENU=$id
                return 0
            fi
        done
        ((SECONDS >= deadline)) && return 1
        nap 0.05
    done
}

# ini_write FILE LINE...: writes the lines to FILE, each ended with CR LF as
# the program writes its settings file.
ini_write() {
    local file=$1
    shift
    printf '%s\r\n' "$@" >"$file"
}

# win_geometry WINDOW: prints "LEFT TOP WIDTH HEIGHT" of the window on the
# screen. Without a window manager there is no frame: outer = client.
win_geometry() {
    local info status line x="" y="" w="" h=""
    info=$(xwininfo -id "$1")
    status=$?
    while IFS= read -r line; do
        case $line in
            *'Absolute upper-left X:'*) x=${line##* } ;;
            *'Absolute upper-left Y:'*) y=${line##* } ;;
            *' Width:'* | Width:*) [[ $line =~ ^\ *Width: ]] && w=${line##* } ;;
            *' Height:'* | Height:*) [[ $line =~ ^\ *Height: ]] && h=${line##* } ;;
        esac
    done <<<"$info"
    echo "$x $y $w $h"
    return "$status"
}

# win_focus WINDOW: gives the window the keyboard focus (there is no window
# manager to do it) and waits until the server reports it, 5 s at most.
win_focus() {
    bounded 5 xdotool windowfocus --sync "$1"
}

# type_text TEXT: types TEXT into the window that has the keyboard focus.
# ASCII goes through xdotool type. Other characters (Japanese) first get keys
# of their own (xtool bind) and are then pressed by keysym: xdotool type would
# remap one spare key for each of them while the program may still be reading
# the previous one, which drops or repeats characters on a busy machine.
type_text() {
    local text=$1 run="" keys=() ch cp key i
    xtool bind "$text" || return 1
    for ((i = 0; i < ${#text}; i++)); do
        ch=${text:i:1}
        printf -v cp '%d' "'$ch"
        if ((cp < 128)); then
            if ((${#keys[@]})); then
                bounded 30 xdotool key --delay 20 "${keys[@]}" || return 1
                keys=()
            fi
            run+=$ch
        else
            if [[ -n "$run" ]]; then
                bounded 30 xdotool type --delay 20 -- "$run" || return 1
                run=""
            fi
            printf -v key 'U%04X' "$cp"
            keys+=("$key")
        fi
    done
    if ((${#keys[@]})); then bounded 30 xdotool key --delay 20 "${keys[@]}" || return 1; fi
    if [[ -n "$run" ]]; then bounded 30 xdotool type --delay 20 -- "$run" || return 1; fi
    return 0
}

# press KEY...: presses keys into the window that has the focus (Return, ctrl+n).
press() {
    bounded 10 xdotool key --delay 20 "$@"
}

# memo_click WINDOW: clicks into the edit area (below the tab strip), which
# gives it the keyboard focus the way a user would.
memo_click() {
    bounded 10 xdotool mousemove --window "$1" 200 150 click 1
}

# win_sync WINDOW: returns once the program has handled every key and event
# sent to WINDOW before (two ping round trips, 5 s at most). Use it before
# signalling the program, so typed text is surely in.
win_sync() {
    xtool sync "$1"
}

# win_close WINDOW: sends WM_DELETE_WINDOW, as a window manager's close button.
win_close() {
    xtool close "$1"
}

# second_start LABEL [ARG...]: starts another copy in APP_DIR (with ARG as its
# command line) and requires it to end by itself with status 0 (30 s at most:
# a guard against a hang, room for a sanitizer build on a busy machine); the
# first copy stays the one the helpers act on.
second_start() {
    local label=$1 first_pid=$APP_PID first_win=$APP_WIN first_icon=$TRAY_ICON
    shift
    APP_ARGS=("$@")
    app_start
    if app_wait_exit 30; then
        pass "$label: second copy ends by itself"
        check_eq "$label: second copy's exit status" 0 "$APP_STATUS"
    else
        fail "$label: second copy ends by itself" "still running 30 s after its start"
    fi
    APP_ARGS=()
    APP_PID=$first_pid APP_WIN=$first_win TRAY_ICON=$first_icon
}

# app_wait_exit [SECONDS]: waits (10 s by default) for APP_PID to end; sets
# APP_STATUS. Returns 1 if it still runs.
app_wait_exit() {
    wait_exit "$APP_PID" "${1:-10}"
}

# tab_centers WINDOW: prints the x of each visible tab's middle, in window
# coordinates, one per line, from the window's pixels: the tab frames are the
# darker columns (grey level 200 or less) of a pixel row just below the
# strip's top edge.
tab_centers() {
    xtool row "$1" 0 6 420 |
        awk '$2 > 200 { next }
             n && $1 > last + 1 { print int((start + $1) / 2) }
             { if (!n || $1 > last + 1) start = $1; last = $1; n++ }'
}

# tab_strip_y: the y of the tab labels' middle, in window coordinates.
tab_strip_y() { echo 13; }

# start_window: starts the program in APP_DIR, waits for its window and
# clicks into its edit area.
start_window() {
    app_start
    app_wait_window 15 || die "window appears" "program output:" "$(app_log)"
    pass "window appears"
    require "click into the edit area" memo_click "$APP_WIN"
}

# type_more TEXT: types TEXT at the end of the selected tab's text and waits
# until the program has taken it.
type_more() {
    memo_click "$APP_WIN" && press ctrl+End && type_text "$1" && win_sync "$APP_WIN" || return 1
    local now=${EPOCHREALTIME/[.,]/}
    LAST_CHANGE_US=$((10#$now))
}

# autosave_passed: returns once the autosave that the last type_more started
# has run: AUTOSAVE_MS after the program had taken the keys (and 300 ms for
# the timer's coarse accuracy) the program answers two pings, so its event
# loop has gone past the timer and whatever the save showed is on the screen.
autosave_passed() {
    local now=${EPOCHREALTIME/[.,]/} rest
    rest=$((LAST_CHANGE_US + (AUTOSAVE_MS + 300) * 1000 - 10#$now))
    ((rest > 0)) && nap "$(printf '%d.%06d' $((rest / 1000000)) $((rest % 1000000)))"
    win_sync "$APP_WIN"
}

# ---------------------------------------------------------------- faults

# no_box LABEL: no message box is shown once the autosave of the last
# type_more has run (a box stays until someone closes it, so one shown
# earlier is still there).
no_box() {
    if ! autosave_passed; then
        fail "$1" "the program does not answer" "program output:" "$(app_log)"
    elif app_find_box; then
        fail "$1" "a message box is shown" "program output:" "$(app_log)"
        box_accept
    else
        pass "$1"
    fi
}

# fingerprint FILE: its inode and bytes; a file rewritten (even with the
# same bytes) gets a new inode from the rename.
fingerprint() { printf '%s %s' "$(stat -c %i "$1" 2>/dev/null)" "$(md5sum <"$1" 2>/dev/null)"; }

# now_ms: sets NOW_MS to the wall clock in milliseconds (no subshell).
now_ms() {
    local us=${EPOCHREALTIME/[.,]/}
    NOW_MS=$((10#$us / 1000))
}

# file_is FILE EXPECTED: FILE holds exactly the bytes of EXPECTED. Read by
# the shell itself (it is polled): a read to a NUL byte that finds one means
# the file holds a NUL, which EXPECTED cannot.
file_is() {
    local text
    [[ -f "$1" ]] || return 1
    IFS= read -r -d '' text <"$1" && return 1
    [[ "$text" == "$2" ]]
}

# wait_file_bytes FILE EXPECTED [SECONDS]: waits (5 s by default) until FILE
# holds exactly the bytes of EXPECTED; returns 1 if it does not by then.
wait_file_bytes() {
    local deadline=$((SECONDS + (${3:-5}) * E2E_PATIENCE))
    until file_is "$1" "$2"; do
        ((SECONDS >= deadline)) && return 1
        nap 0.1
    done
}

# app_kill: kill -9 APP_PID, as a crash or a power cut would end it; waits
# (5 s at most) until it is gone and sets APP_STATUS.
app_kill() {
    kill -KILL "$APP_PID" 2>/dev/null
    wait_exit "$APP_PID" 5
}

# app_find_box: sets APP_BOX to a viewable window of APP_PID, other than the
# main window, titled like the executable (any case): the program's message
# box. Returns 1 when there is none. The main window is told by its type too:
# its first (most wanted) type is the normal one, not a dialog. A box about
# notes read after the start comes once the window is up, maybe
# before APP_WIN is known.
app_find_box() {
    APP_BOX=$(xtool find-box "$APP_PID" quillet "${APP_WIN:-0}" 0)
}

# app_wait_box [SECONDS]: waits (10 s by default) for the message box; sets
# APP_BOX. Returns 1 on time-out or when the program ends first.
app_wait_box() {
    APP_BOX=$(xtool find-box "$APP_PID" quillet "${APP_WIN:-0}" $(((${1:-10}) * E2E_PATIENCE * 1000)))
}

# box_accept: presses Return in APP_BOX and waits (5 s at most) until it is
# gone. The caller gives the main window the focus back (memo_click).
box_accept() {
    # The box may have been found the moment it was mapped: the program
    # handles its showing and the focus before it gets the key.
    win_focus "$APP_BOX" && win_sync "$APP_BOX" || return 1
    press Return || return 1
    local deadline=$((SECONDS + (5) * E2E_PATIENCE))
    while [[ "$(xwininfo -id "$APP_BOX" 2>/dev/null)" == *'Map State: IsViewable'* ]]; do
        ((SECONDS >= deadline)) && return 1
        nap 0.05
    done
}

# immutable_works DIR: true when chattr +i on a folder in DIR stops even root
# from creating files in it (not on tmpfs, for one).
immutable_works() {
    local probe
    probe=$(mktemp -d "$1/immutable-probe.XXXXXX" 2>/dev/null) || return 1
    local works=1
    if chattr +i "$probe" 2>/dev/null; then
        : 2>/dev/null >"$probe/file" || works=0
        chattr -i "$probe"
    fi
    rm -rf "$probe"
    return "$works"
}

# set_immutable PATH / clear_immutable PATH: chattr +i / -i; the EXIT trap
# clears whatever is left set.
set_immutable() {
    chattr +i "$1" || return 1
    E2E_IMMUTABLE+=("$1")
}
clear_immutable() {
    chattr -i "$1"
}

# tmpfs_mount DIR SIZE: mounts a tmpfs of SIZE (mount's spelling: 256k) on
# DIR; the EXIT trap unmounts it. Returns 1 where mounting is not allowed.
tmpfs_mount() {
    mount -t tmpfs -o "size=$2,mode=0755" tmpfs "$1" 2>/dev/null || return 1
    E2E_MOUNTS+=("$1")
}

# ---------------------------------------------------------------- another user

# user_add TAG [HOME]: an ordinary user for this run. Run by root: a new
# user (uid 1000 and up, as useradd gives them) named after the test, TAG and
# this shell's PID, whose home is HOME (by default a folder in the temporary
# root); the EXIT trap ends its processes and deletes it with its home. Run
# by anyone else: that user itself. Sets REPLY to the name. The temporary
# root is opened for others to pass through (mode 0711).
user_add() {
    local tag=$1 home=${2:-} name attempt status
    if [[ $(id -u) != 0 ]]; then
        REPLY=$(id -un)
        return 0
    fi
    name=${E2E_NAME#test_}
    name="qe-${name//_/-}"
    name="${name:0:20}-$tag$$"
    home=${home:-$E2E_TMP/home-$name}
    chmod go+x "$E2E_TMP"
    # Tests running at the same time may hold the user database's lock.
    for attempt in $(seq 1 50); do
        useradd --no-create-home --home-dir "$home" --shell /usr/sbin/nologin "$name" 2>"$E2E_TMP/useradd.log"
        status=$?
        ((status == 0)) && break
        ((status == 10 && attempt < 50)) || die "useradd $name" "status $status" "$(cat "$E2E_TMP/useradd.log")"
        nap 0.2
    done
    E2E_USERS+=("$name")
    mkdir -p "$home"
    chown "$name:" "$home"
    chmod 0700 "$home"
    log "made the user $name ($(id -u "$name"))"
    REPLY=$name
}

# user_delete NAME: ends the processes left of the user NAME (made here for
# this run only), one by one by PID, and deletes the user and its home.
user_delete() {
    local name=$1 pid attempt status
    for pid in $(pgrep -u "$name" 2>/dev/null); do kill -TERM "$pid" 2>/dev/null; done
    wait_until 5 eval "! pgrep -u '$name' >/dev/null"
    for pid in $(pgrep -u "$name" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    wait_until 5 eval "! pgrep -u '$name' >/dev/null"
    for attempt in $(seq 1 50); do
        userdel --remove "$name" 2>"$E2E_TMP/userdel.log"
        status=$?
        # 12: the home could not be removed (already gone); 10: the database is locked.
        ((status == 0 || status == 12)) && break
        ((status == 10 && attempt < 50)) || break
        nap 0.2
    done
    id -u "$name" >/dev/null 2>&1 && log "could not delete the user $name:" "$(cat "$E2E_TMP/userdel.log")"
    return 0
}

# user_setup: picks the unprivileged user the program runs as, as it would on
# a desktop: run by root, a user made for this run (user_add); run by anyone
# else, that user itself. Sets TEST_USER. Makes the temporary root readable
# by that user. Start Xvfb with XVFB_ARGS=(-ac) so that user may connect.
user_setup() {
    user_add user
    TEST_USER=$REPLY
    chmod 0755 "$E2E_TMP"
}

# user_home NAME: makes a fresh home folder (and a runtime and temporary
# folder) for TEST_USER under the temporary root; prints its path.
user_home() {
    local home="$E2E_TMP/$1"
    mkdir -p "$home/home" "$home/runtime" "$home/tmp"
    chmod 0700 "$home/runtime"
    [[ $(id -u) == 0 ]] && chown -R "$TEST_USER:" "$home"
    echo "$home"
}

# user_env BASE [NAME=VALUE...]: sets AS_USER to run a command as TEST_USER
# with nothing of this shell's environment but the display: HOME=BASE/home,
# a fresh runtime and temporary folder, and the given variables.
user_env() {
    local base=$1
    shift
    AS_USER=()
    if [[ $(id -u) == 0 ]]; then
        AS_USER=(setpriv "--reuid=$(id -u "$TEST_USER")" "--regid=$(id -g "$TEST_USER")" --clear-groups --)
    fi
    AS_USER+=(env -i "DISPLAY=$DISPLAY" "HOME=$base/home" "XDG_RUNTIME_DIR=$base/runtime" "TMPDIR=$base/tmp"
        QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS=disabled: LANG=C.UTF-8 LC_ALL=C.UTF-8 PATH=/usr/bin:/bin "$@")
}

# keep_file FILE: the EXIT trap puts FILE back as it is now (or removes it
# when it does not exist now).
keep_file() {
    local i=${#E2E_KEEP[@]}
    E2E_KEEP+=("$1")
    [[ -e "$1" ]] && cp -p "$1" "$E2E_TMP/keep.$i"
    return 0
}

# build_root: prints the build folder that holds the binary under test (the
# one with CMakeCache.txt), for install and package steps.
build_root() {
    local dir=$QUILLET_BUILD
    while [[ "$dir" != / && ! -f "$dir/CMakeCache.txt" ]]; do dir=$(dirname "$dir"); done
    [[ -f "$dir/CMakeCache.txt" ]] && echo "$dir"
}

# exec_argv ENTRY: prints the arguments of the Exec key of the desktop entry
# ENTRY, one per line, as a launcher splits them: string escapes first, then
# the double-quote rules (those of the shell inside double quotes), %% as %.
exec_argv() {
    local value args=()
    value=$(sed -n 's/^Exec=//p' "$1" | head -n 1)
    value=${value//\\\\/$'\x01'}
    value=${value//\\n/$'\n'}
    value=${value//\\t/$'\t'}
    value=${value//$'\x01'/\\}
    value=${value//%%/%}
    eval "args=($value)"
    printf '%s\n' "${args[@]}"
}
