#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The Quillet developers
# Kill loop: the program is started again and again on the notebook the
# previous round left, typed into for a short random time (several tabs, a new
# tab now and then) and killed with SIGKILL at a random moment, often right
# when its autosave runs. After every kill the notebook on disk must be whole:
#
#   - every note file is its content from before the round followed by whole
#     lines typed into that tab, in order, each ending in CR LF: never cut in
#     the middle of a line, never holding another tab's lines;
#   - Tabs.ini is a whole list (the names from before, then some of the tabs
#     made in the round, in order), every name in it has its file and every
#     note file is named in it;
#   - nothing that had 2.5 s of quiet before the kill is missing: the
#     autosave comes 2 s after the last change.
#
# Every typed line is unique ("r<round>n<tab>l<number>"), so any mix-up shows.
# Tab 0 starts with a large note, which makes every autosave of it take long
# enough to be hit by a kill now and then.
#
# usage: QUILLET_KILL_ROUNDS=20 bash kill_loop.sh /path/to/build/quillet
#   QUILLET_KILL_ROUNDS  rounds (20 by default)
#   QUILLET_KILL_SEED    seed of the random choices (printed; random otherwise)
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
e2e_init "$@"

ROUNDS=${QUILLET_KILL_ROUNDS:-20}
[[ "$ROUNDS" =~ ^[1-9][0-9]*$ ]] || die "QUILLET_KILL_ROUNDS must be a positive number" "got '$ROUNDS'"
SEED=${QUILLET_KILL_SEED:-$((${EPOCHREALTIME/[.,]/} % 32768))}
RANDOM=$SEED
log "$ROUNDS rounds, seed $SEED (QUILLET_KILL_SEED=$SEED repeats the choices)"

MAX_TABS=5       # tabs made until there are this many
QUIET_MS=2500    # the autosave delay and a margin for a slow machine
SEED_LINES=20000 # lines of the large note in tab 0

x_start
app_install
MEMO="$APP_DIR/Memo"
PREV="$E2E_TMP/prev" # the notebook as the previous round left it
mkdir "$MEMO" "$PREV"
for ((i = 1; i <= SEED_LINES; i++)); do printf 'seed%05d\r\n' "$i"; done >"$MEMO/0.txt"
printf '0\r\n' >"$APP_DIR/Tabs.ini"
cp "$MEMO/0.txt" "$PREV/0.txt"

# Totals for the summary.
corrupt=0    # note files that are not a whole earlier or later content
lost_files=0 # note files missing lines that had the quiet time to be saved
lost_lines=0
list_errors=0   # Tabs.ini not a whole list, naming a missing file, or a file it does not name
declare -A seen_temporary=()
unnamed_kept=0  # new tabs' files a kill left before the list named them
stray=0         # temporary files left in the folders (the program never loads them)
late_unsaved=0  # lines typed over 2.5 s before the kill but still in a typing run, so not yet saved
in_save_kills=0 # kills the moment an autosave showed: a note written, not all files in place yet
declare -A seen_stray=()
declare -A orphan=() # tab -> 1: a note file Tabs.ini does not name (its copy is in PREV)

names=(0)   # the tab list at the start of a round
cur=0       # selected tab
created=()  # tabs made in this round, in order
change_t=() # time (ms) of every change in this round, in order
declare -A lines=()   # tab -> lines typed in this round, space separated
declare -A line_ev=() # tab -> index into change_t of each of those lines
declare -A made_ev=() # tab made in this round -> index into change_t
seq=0

# rand_ms LOW HIGH: sets R to a random whole number in [LOW, HIGH].
rand_ms() { R=$(($1 + (RANDOM * 32768 + RANDOM) % ($2 - $1 + 1))); }

# sleep_ms N
sleep_ms() { ((${1} > 0)) && nap "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; }

# changed: the program has taken everything sent so far; records the time.
changed() {
    win_sync "$APP_WIN" || die "round $round: program answers" "$(app_log)"
    now_ms
    change_t+=("$NOW_MS")
}

all_tabs() { printf '%s\n' "${names[@]}" "${created[@]}"; }

# select_tab INDEX [on-strip]: moves the focus to the strip (unless it is
# there already), selects the tab with the arrow keys, then clicks back into
# the edit area at the end of the text.
select_tab() {
    local to=$1 keys=() i
    [[ -z "${2:-}" ]] && keys+=(Tab)
    for ((i = cur; i < to; i++)); do keys+=(Right); done
    for ((i = cur; i > to; i--)); do keys+=(Left); done
    ((${#keys[@]} == 0)) || press "${keys[@]}" || die "round $round: select tab $to"
    if ! memo_click "$APP_WIN" || ! press ctrl+End; then die "round $round: back into the edit area"; fi
    cur=$to
    # Showing another tab's text is a change too: it puts the autosave off.
    changed
}

# type_line: types one unique line (and Enter) into the selected tab.
type_line() {
    local tabs
    mapfile -t tabs < <(all_tabs)
    local name=${tabs[cur]}
    seq=$((seq + 1))
    local line="r${round}n${name}l${seq}" keys=() i
    for ((i = 0; i < ${#line}; i++)); do keys+=("${line:i:1}"); done
    timeout 10 xdotool key --delay 4 "${keys[@]}" Return || die "round $round: type $line"
    changed
    lines[$name]+="$line "
    line_ev[$name]+="$((${#change_t[@]} - 1)) "
}

# listed NAME WORD...: true when NAME is one of the WORDs. (Not printf | grep
# -q: under pipefail, grep ending at the first match can leave printf a broken
# pipe, and the match reads as a miss.)
listed() {
    local name=$1 word
    shift
    for word; do [[ "$word" == "$name" ]] && return 0; done
    return 1
}

# new_tab: Ctrl+N on the strip, then selects the new (last) tab.
new_tab() {
    local tabs n
    mapfile -t tabs < <(all_tabs)
    # The program names a new tab with the first number from the count up that
    # neither a tab nor a file in Memo has.
    for ((n = ${#tabs[@]}; ; n++)); do
        listed "$n" "${tabs[@]}" && continue
        [[ -e "$MEMO/$n.txt" ]] || break
    done
    press Tab ctrl+n || die "round $round: Ctrl+N"
    changed
    created+=("$n")
    made_ev[$n]=$((${#change_t[@]} - 1))
    select_tab "${#tabs[@]}" on-strip
}

# written_bytes: sets WCHAR to the bytes the program has written so far
# (/proc/PID/io, read without starting a process).
written_bytes() {
    local io=() row
    mapfile -t io <"/proc/$APP_PID/io" 2>/dev/null
    WCHAR=0
    for row in "${io[@]}"; do
        [[ "$row" == wchar:* ]] && WCHAR=${row#wchar: }
    done
}

# watch_autosave: notes the program's written bytes and the time, for
# kill_in_autosave. Call it once the last change is in.
watch_autosave() {
    touch "$E2E_TMP/ref"
    written_bytes
    WATCH_START=$WCHAR
}

# kill_in_autosave DEADLINE_MS: kills the program the moment its autosave
# shows after watch_autosave: the large note written (the file not renamed
# into place yet), or a file put into one of the folders (the other files and
# the list may still be to come). Kills at DEADLINE_MS otherwise. Sets
# KILL_MS; returns 1 when the autosave was not seen in progress. Polls with shell
# built-ins only, to be quick.
kill_in_autosave() {
    local seen=0 tick polls=0
    exec {tick}<> <(:)
    while :; do
        written_bytes
        if ((WCHAR - WATCH_START > 65536)) || [[ "$MEMO" -nt "$E2E_TMP/ref" || "$APP_DIR" -nt "$E2E_TMP/ref" ]]; then
            # Seen at the first look, it may have ended already.
            ((polls > 0)) && seen=1
            break
        fi
        polls=$((polls + 1))
        now_ms
        ((NOW_MS >= $1)) && break
        read -r -t 0.001 -u "$tick" _
    done
    now_ms
    KILL_MS=$NOW_MS
    app_kill || die "round $round: kill -9"
    exec {tick}<&-
    ((seen))
}

# protected INDEX: true when the change INDEX was followed by a quiet time of
# QUIET_MS before the next change or the kill (KILL_MS).
protected() {
    local j prev next
    for ((j = $1; j < ${#change_t[@]}; j++)); do
        prev=${change_t[j]}
        next=${change_t[j + 1]:-$KILL_MS}
        ((next - prev >= QUIET_MS)) && return 0
    done
    return 1
}

# write_expected FILE BASE COUNT LINE...: BASE (a file, or empty) followed by
# the first COUNT lines, each with CR LF.
write_expected() {
    local file=$1 base=$2 count=$3
    shift 3
    {
        [[ -n "$base" ]] && cat "$base"
        ((count > 0)) && printf '%s\r\n' "${@:1:count}"
    } >"$file"
}

# check_round: compares the notebook on disk with what the round typed, adds
# to the totals and makes the disk the starting point of the next round.
check_round() {
    local problems=() tab file base k n p i size want_size
    local -a typed_lines line_events

    # Files in the folders that the program did not mean to leave.
    local entry
    for entry in "$MEMO"/* "$MEMO"/.[!.]* "$APP_DIR"/* "$APP_DIR"/.[!.]*; do
        [[ -e "$entry" ]] || continue
        case ${entry#"$APP_DIR"/} in
            Memo | Tabs.ini | quillet | quillet.ini | .quillet.lock | Memo/*.txt) continue ;;
            .quillet-??????.tmp | Memo/.quillet-??????.tmp)
                # A kill in the middle of a write leaves its temporary; the
                # next start must remove it.
                if [[ -z "${seen_temporary[$entry]:-}" ]]; then
                    seen_temporary[$entry]=1
                    continue
                fi
                ;;
        esac
        [[ -n "${seen_stray[$entry]:-}" ]] && continue
        seen_stray[$entry]=1
        stray=$((stray + 1))
        problems+=("temporary file left: ${entry#"$APP_DIR"/}")
    done

    # The list file.
    local list=() list_ok=1 raw
    if [[ -f "$APP_DIR/Tabs.ini" ]]; then
        raw=$(
            cat "$APP_DIR/Tabs.ini"
            echo x
        )
        raw=${raw%x}
        if [[ -n "$raw" && "$raw" != *$'\r\n' ]]; then
            list_ok=0
            problems+=("Tabs.ini does not end with CR LF: $(od -An -c "$APP_DIR/Tabs.ini" | tr -s ' ' | tail -c 60)")
        fi
        raw=${raw//$'\r\n'/$'\n'}
        [[ "$raw" == *$'\r'* ]] && list_ok=0 && problems+=("Tabs.ini holds a lone CR")
        mapfile -t list < <(printf '%s' "$raw")
    else
        list_ok=0
        problems+=("Tabs.ini is missing")
    fi
    # It must be the earlier names followed by some of the new ones, in order.
    local whole=0 m expect
    for ((m = 0; m <= ${#created[@]}; m++)); do
        expect=("${names[@]}" "${created[@]:0:m}")
        [[ "${list[*]}" == "${expect[*]}" && ${#list[@]} == "${#expect[@]}" ]] && whole=1 && break
    done
    if ((!whole)); then
        list_ok=0
        problems+=("Tabs.ini lists '${list[*]}'; expected '${names[*]}' followed by some of '${created[*]}'")
    fi
    for tab in "${list[@]}"; do
        [[ -f "$MEMO/$tab.txt" ]] && continue
        list_ok=0
        problems+=("Tabs.ini names $tab, which has no file")
    done
    for file in "$MEMO"/*.txt; do
        [[ -e "$file" ]] || continue
        tab=${file##*/} tab=${tab%.txt}
        listed "$tab" "${list[@]}" && continue
        # Reported in the round that left it.
        [[ -n "${orphan[$tab]:-}" ]] && cmp -s "$file" "$PREV/$tab.txt" && continue
        # A kill between a new tab's file and the list leaves the file unnamed:
        # its text is kept on disk (checked below like every file) and no later
        # tab takes its name, but the next start does not show it.
        if listed "$tab" "${created[@]}"; then
            unnamed_kept=$((unnamed_kept + 1))
            log "round $round: Memo/$tab.txt kept on disk, not yet named in Tabs.ini"
            continue
        fi
        list_ok=0
        if [[ -s "$file" ]]; then
            problems+=("Memo/$tab.txt is not named in Tabs.ini; it holds $(grep -c . "$file") line(s), which the next start does not show")
        else
            problems+=("Memo/$tab.txt is not named in Tabs.ini (empty)")
        fi
    done
    ((list_ok)) || list_errors=$((list_errors + 1))

    # Every note file.
    local expected="$E2E_TMP/expected"
    saved_report=""
    while IFS= read -r tab; do
        file="$MEMO/$tab.txt"
        base=""
        [[ -f "$PREV/$tab.txt" && -z "${orphan[$tab]:-}" ]] && base="$PREV/$tab.txt"
        read -r -a typed_lines <<<"${lines[$tab]:-}"
        read -r -a line_events <<<"${line_ev[$tab]:-}"
        n=${#typed_lines[@]}
        # Lines that had their quiet time must be there.
        p=0
        for ((i = 0; i < n; i++)); do protected "${line_events[i]}" && p=$((i + 1)); done
        if [[ ! -f "$file" ]]; then
            if [[ -n "$base" ]]; then
                corrupt=$((corrupt + 1))
                problems+=("Memo/$tab.txt is gone")
            elif ((p > 0)) || { [[ -n "${made_ev[$tab]:-}" ]] && protected "${made_ev[$tab]}"; }; then
                lost_files=$((lost_files + 1))
                lost_lines=$((lost_lines + p))
                problems+=("Memo/$tab.txt (new tab) is missing after its quiet time")
            fi
            continue
        fi
        # Which prefix of the typed lines is it? The size tells; then compare.
        size=$(stat -c %s "$file")
        want_size=0
        [[ -n "$base" ]] && want_size=$(stat -c %s "$base")
        k=-1
        for ((i = 0; i <= n; i++)); do
            ((i > 0)) && want_size=$((want_size + ${#typed_lines[i - 1]} + 2))
            if ((want_size == size)); then
                write_expected "$expected" "$base" "$i" "${typed_lines[@]}"
                cmp -s "$expected" "$file" && k=$i
                break
            fi
        done
        # A new tab whose name an earlier round left an unnamed file under: that
        # file, until the first autosave of the new tab replaces it.
        ((k < 0)) && [[ -n "${orphan[$tab]:-}" ]] && cmp -s "$file" "$PREV/$tab.txt" && k=0
        saved_report+=" $tab=$k/$n"
        if ((k < 0)); then
            corrupt=$((corrupt + 1))
            problems+=("Memo/$tab.txt ($size bytes) is not its earlier content plus whole typed lines; its end:"
                "  $(tail -c 80 "$file" | od -An -c | tr -s ' ' | tr -d '\n')"
                "  typed here: ${typed_lines[*]}")
            continue
        fi
        if ((k < p)); then
            lost_files=$((lost_files + 1))
            lost_lines=$((lost_lines + p - k))
            problems+=("Memo/$tab.txt lacks $((p - k)) line(s) typed over $QUIET_MS ms of quiet before the kill: ${typed_lines[*]:k:p-k}")
        fi
        # Older than QUIET_MS but typed in a run that kept the autosave waiting.
        for ((i = k; i < n; i++)); do
            ((KILL_MS - change_t[line_events[i]] >= QUIET_MS && i >= p)) && late_unsaved=$((late_unsaved + 1))
        done
    done < <(all_tabs)

    if ((${#problems[@]})); then
        fail "round $round (kill $KILL_MODE, $((KILL_MS - ${change_t[-1]:-$KILL_MS})) ms after the last change)" "${problems[@]}"
    fi

    log "round $round: tabs ${names[*]}${created[*]:+ + new ${created[*]}}, ${#change_t[@]} changes, kill ($KILL_MODE) $((KILL_MS - ${change_t[-1]:-$KILL_MS})) ms after the last, saved:${saved_report}"

    # The disk is where the next round starts.
    names=("${list[@]}")
    rm -f "$PREV"/*.txt
    orphan=()
    for file in "$MEMO"/*.txt; do
        [[ -e "$file" ]] || continue
        tab=${file##*/} tab=${tab%.txt}
        cp "$file" "$PREV/$tab.txt"
        listed "$tab" "${names[@]}" || orphan[$tab]=1
    done
}

# The rounds and the summary, in a function: bash has read all of it before
# the first round, so the file may change while a long run goes on.
main() {
    start_time=$SECONDS
    for ((round = 1; round <= ROUNDS; round++)); do
        created=()
        change_t=()
        lines=()
        line_ev=()
        made_ev=()
        cur=0
        app_start
        app_wait_window 15 || die "round $round: window appears" "program output:" "$(app_log)"
        if ! memo_click "$APP_WIN" || ! press ctrl+End; then die "round $round: click into the edit area"; fi

        # Typing: short gaps, now and then one long enough for the autosave.
        rand_ms 200 1000
        now_ms
        end=$((NOW_MS + R))
        long_gap=0
        while ((NOW_MS < end)); do
            mapfile -t tabs < <(all_tabs)
            rand_ms 0 99
            if ((R < 12 && ${#tabs[@]} < MAX_TABS)); then
                new_tab
            elif ((R < 30 && ${#tabs[@]} > 1)); then
                rand_ms 0 $((${#tabs[@]} - 2))
                ((R >= cur)) && R=$((R + 1))
                select_tab "$R"
            else
                type_line
            fi
            rand_ms 0 99
            if ((R < 6 && !long_gap)); then
                # The autosave runs in this gap; typing goes on after it.
                long_gap=1
                rand_ms 2000 2300
                end=$((end + R))
            else
                rand_ms 0 200
            fi
            sleep_ms "$R"
            now_ms
        done

        # The kill: at once, while the autosave writes, or after it surely ran.
        proc_alive "$APP_PID" || die "round $round: program still runs before the kill" "$(app_log)"
        app_find_box && fail "round $round: no message box" "program output:" "$(app_log)"
        rand_ms 0 99
        last=${change_t[-1]:-$NOW_MS}
        mode=$R
        now_ms
        if ((mode < 35)); then
            KILL_MODE=random
            rand_ms 0 300
            sleep_ms "$R"
        elif ((mode < 75)); then
            KILL_MODE=autosave
            watch_autosave
            sleep_ms $((last + 1900 - NOW_MS))
        else
            KILL_MODE=quiet
            rand_ms "$QUIET_MS" $((QUIET_MS + 250))
            sleep_ms $((last + R - NOW_MS))
        fi
        if [[ $KILL_MODE == autosave ]]; then
            if kill_in_autosave $((last + 2600)); then
                in_save_kills=$((in_save_kills + 1))
            else
                KILL_MODE=autosave-not-caught
            fi
        else
            now_ms
            KILL_MS=$NOW_MS
            app_kill || die "round $round: kill -9"
        fi
        check_round
    done

    summary="kill loop: $ROUNDS rounds in $((SECONDS - start_time)) s, $corrupt corrupt files, $lost_files lost files ($lost_lines lines), $list_errors list errors, $stray temporary files left, $unnamed_kept new files not yet listed, $in_save_kills kills inside an autosave, $late_unsaved lines still unsaved while typing went on"
    echo "$summary"
    check_eq "no corrupt note file" 0 "$corrupt"
    check_eq "no lost note file" 0 "$lost_files"
    check_eq "no broken tab list" 0 "$list_errors"
    e2e_finish
}

main
