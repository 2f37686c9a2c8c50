#!/usr/bin/env bash
# terminal_session.sh KELMARIX KELMARIX_IMPORT SOURCE_DIR SHARED_DATA WORK
#
# Runs kelmarix in a real terminal, a tmux pane of 120 by 50 characters on a server of its own, in a
# fresh folder: the keys are sent as a person types them and the screen is read back, waiting for
# each expected text. Six starts: the first start with its default settings builds the index
# (Phase II); the second changes to Phase III through the phase menu, reviews the first sample game,
# switches diagnostics on and lets the other games pass; the third starts Phase IV, which the phase
# menu now offers, without a tally; the fourth is a diagnostic Phase III run that overwrites the
# output; the fifth reaches the Phase IV dialogue with the hits of that run; the sixth ends at the
# skip menu with Ctrl-D.
# Exit code 77 (skipped) without tmux or without an ECO list to import.
set -u

kelmarix="$1"
import="$2"
source_dir="$3"
shared="$4"
work="$5"

if ! command -v tmux >/dev/null 2>&1; then
    echo "terminal_session skipped: tmux is not installed (Debian package tmux)"
    exit 77
fi
eco=/usr/share/scid/data/scid.eco
[ -r "$eco" ] || eco="$shared/eco/lichess-c.tsv"
if [ ! -r "$eco" ]; then
    echo "terminal_session skipped: no ECO list (Debian package scid-data, or $shared/eco)"
    exit 77
fi

rm -rf "$work"
folder="$work/folder"
state="$work/state"
mkdir -p "$folder" "$state"

socket="kelmarix-terminal-$$"
unset TMUX
export TERM="${TERM:-xterm}"
[ "$TERM" = dumb ] && export TERM=xterm
tm() { tmux -L "$socket" -f /dev/null "$@"; }
# The server and its socket go whatever way the test ends.
finish() {
    tm kill-server >/dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

start_number=0
session=
failures=0

fail() {
    echo "FAIL (start $start_number): $*"
    failures=$((failures + 1))
}

# The whole pane with its history, wrapped lines joined and trailing blanks kept.
everything() { tm capture-pane -p -J -N -S - -t "$session" 2>/dev/null; }
# What the window shows now.
visible() { tm capture-pane -p -J -N -t "$session" 2>/dev/null; }

# wait_for <text> [<occurrences>] [<seconds>]: polls the pane until the text stands on it (in as many
# lines as asked); on a timeout the check fails and the pane is shown.
wait_for() {
    local text="$1" count="${2:-1}" seconds="${3:-30}"
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -le "$deadline" ]; do
        if [ "$(everything | grep -cF -- "$text")" -ge "$count" ]; then
            return 0
        fi
        sleep 0.1
    done
    fail "no \"$text\" (x$count) within ${seconds}s; the pane shows:"
    everything | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
    echo "=== end of pane"
    return 1
}

# Each check of what the pane holds, or of what the window shows.
expect_pane() {
    everything | grep -qF -- "$1" || fail "the pane lacks \"$1\""
}
expect_visible() {
    visible | grep -qF -- "$1" || fail "the window does not show \"$1\""
}
expect_not_visible() {
    ! visible | grep -qF -- "$1" || fail "the window shows \"$1\""
}

# Types a line as a person would: its characters, then Enter.
type_line() {
    [ -n "$1" ] && tm send-keys -t "$session" -l -- "$1"
    tm send-keys -t "$session" Enter
}

# Starts kelmarix in a session of its own; its exit code goes to a file of the state folder. The
# sessions of earlier starts stay until the server is killed, so that the server never has to start
# again while the last one is going away.
start() {
    start_number=$((start_number + 1))
    session="kx$start_number"
    rm -f "$state/rc"
    tm new-session -d -s "$session" -x 120 -y 50 -c "$folder" \
        "'$kelmarix'; echo \$? >'$state/rc.tmp'; mv '$state/rc.tmp' '$state/rc'; exec sleep 600" ||
        { fail "tmux could not start"; exit 1; }
}

# Waits for the end of the run and checks its exit code.
expect_exit() {
    local deadline=$((SECONDS + 30))
    while [ ! -e "$state/rc" ] && [ "$SECONDS" -le "$deadline" ]; do sleep 0.1; done
    if [ ! -e "$state/rc" ]; then
        fail "kelmarix did not end"
        return
    fi
    [ "$(cat "$state/rc")" = "$1" ] || fail "exit code $(cat "$state/rc"), expected $1"
}

# A run that cannot go on (a wait that timed out) ends the test here.
give_up() {
    echo "$failures failed check(s)"
    exit 1
}

"$import" "$eco" "$folder/ECOMast.txt" >"$state/import.log" 2>&1 || { echo "kelmarix-import failed:"; cat "$state/import.log"; exit 1; }
cp "$source_dir/samples/Trial.txt" "$folder/Trial.txt"
master_lines=$(sed -n 's/^.* entries read, \([0-9]*\) written$/\1/p' "$state/import.log")
games=$(grep -c '^\[Event ' "$folder/Trial.txt")

# --- 1: the first start, with the defaults, builds the index -----------------------------------
start
wait_for ' Press Enter to continue... ' || give_up
expect_pane ' a default .INI file has been assigned'
type_line ''
wait_for 'Change item number? > ' || give_up
# The window was cleared before the title: the title block stands at its top.
[ "$(visible | sed -n 2p)" = '                            Kelmarix' ] || fail "the title is not at the top of the window"
expect_not_visible ' a default .INI file has been assigned'
expect_visible '                          Version 2.1'
expect_visible '           Assign PGN Games ECO (& other) Classifications'
expect_visible '    (enter H for Help)'
expect_visible '                Phase          1 : Phase II'
expect_visible '                Line Master    2 : ECOMast.txt'
type_line ''
wait_for ' Done. Press Enter... ' 1 240 || give_up
expect_pane " $master_lines key code lines read from ECOMast.txt"
# A dot for every 100 master lines, the window wrapping them at its 100th column.
dots=$(everything | sed -n '/^ indexing/,/^$/p' | tr -cd . | wc -c)
[ "$dots" = $((master_lines / 100)) ] || fail "$dots progress dots for $master_lines master lines"
expect_pane ' Writing index'
type_line ''
expect_exit 0
for file in Kelmarix.INI Kelmarix.NX1 Kelmarix.NX2; do
    [ -s "$folder/$file" ] || fail "no $file after Phase II"
done
[ "$(wc -l <"$folder/Kelmarix.NX1")" = "$master_lines" ] || fail "Kelmarix.NX1 does not hold $master_lines lines"
[ "$(stat -c %s "$folder/Kelmarix.NX2")" = $((126 * master_lines)) ] || fail "Kelmarix.NX2 is not $master_lines records"

# --- 2: Phase III through the phase menu, the review of the first game, "a" --------------------
start
wait_for 'Change item number? > ' || give_up
expect_not_visible ' a default .INI file has been assigned'
expect_visible '                Phase          1 : Phase II'
type_line 1
wait_for '   3 Phase III' || give_up
# Phase IV is offered only to diagnostic runs.
expect_not_visible '   4 Phase IV'
type_line 3
wait_for '                Phase          1 : Phase III' || give_up
expect_visible '                Options        2 : Standard [L,G,X,D]'
expect_visible '                PGN Input      5 : Trial.txt'
expect_visible '                PGN Output     6 : TrialOut.txt'
type_line ''
wait_for ' s - skip menu > ' || give_up
expect_pane " $games read from Trial.txt"
expect_pane ' #1 --------------------------------------------------------------------'
expect_pane ' Anderssen,Adolf - Kieseritzky,Lionel / 1851 / London ENG London / 1-0'
expect_pane '1.e4 e5 2.f4 exf4 3.Bc4 Qh4+ 4.Kf1 b5'
expect_pane ' Ply depth: 8 (4...)'
expect_pane ' old: '
expect_pane ' new: C33 '
type_line n
wait_for ' diagnostics will show once option "a" entered' || give_up
wait_for ' s - skip menu > ' 2 || give_up
type_line a
wait_for ' option in effect: assign when absent' || give_up
wait_for " $games written to TrialOut.txt" || give_up
wait_for ' Done. Press Enter... ' || give_up
type_line ''
expect_exit 0
if [ -s "$folder/TrialOut.txt" ]; then
    [ "$(grep -c '^\[Event ' "$folder/TrialOut.txt")" = "$games" ] || fail "TrialOut.txt does not hold $games games"
    grep -q '^\[ECO "C33"\]' "$folder/TrialOut.txt" || fail "TrialOut.txt lacks the ECO tag of the first game"
    grep -q '^\[Opening "' "$folder/TrialOut.txt" || fail "TrialOut.txt lacks opening tags"
else
    fail "no TrialOut.txt"
fi
[ -e "$folder/Kelmarix.NX3" ] && fail "diagnostics switched on during the run recorded hits"

# --- 3: Phase IV, now offered by the phase menu, without a tally -------------------------------
start
wait_for 'Change item number? > ' || give_up
expect_visible '                Phase          1 : Phase III'
expect_visible '                Options        2 : Current [L,G,N,X,D]'
type_line 1
wait_for '   4 Phase IV' || give_up
type_line 4
wait_for '                Phase          1 : Phase IV' || give_up
expect_visible '                Options        2 : Build'
expect_visible '                Stats out      3 : toss.txt'
type_line ''
wait_for ' no statistics possible (Kelmarix.NX3 missing)' || give_up
expect_pane ' Index file 3 could not be found. No statistics possible'
wait_for ' Done. Press Enter... ' || give_up
type_line ''
expect_exit 0

# --- 4: a diagnostic Phase III run over the existing output file -------------------------------
old_output="$(cat "$folder/TrialOut.txt")"
start
wait_for 'Change item number? > ' || give_up
type_line 1
wait_for '   4 Phase IV' || give_up
type_line 3
wait_for '                Phase          1 : Phase III' || give_up
type_line ''
wait_for ' s - skip menu > ' || give_up
type_line a
wait_for ' The file TrialOut.txt already exists' || give_up
wait_for '   c - cancel' || give_up
type_line o
wait_for " $games written to TrialOut.txt" || give_up
wait_for ' Done. Press Enter... ' || give_up
type_line ''
expect_exit 0
[ "$(cat "$folder/TrialOut.txt")" = "$old_output" ] || fail "the same options wrote another TrialOut.txt"
[ "$(stat -c %s "$folder/Kelmarix.NX3" 2>/dev/null)" = "$master_lines" ] || fail "Kelmarix.NX3 is not one byte per master line"

# --- 5: the Phase IV dialogue with the hits of that run ----------------------------------------
start
wait_for 'Change item number? > ' || give_up
type_line 1
wait_for '   4 Phase IV' || give_up
type_line 4
wait_for '                Phase          1 : Phase IV' || give_up
type_line ''
wait_for ' Hits > ' || give_up
expect_pane ' Loading index 3'
everything | grep -qE "^ There are $master_lines opening lines with hits ranging from 0 to [1-9][0-9]*\.$" ||
    fail "no introduction of $master_lines lines with hits"
# The lines with one hit; each full page of the listing waits for Enter and then clears the window.
type_line 1
pages=0
deadline=$((SECONDS + 30))
while ! everything | grep -qF ' Enter a value between 0 and '; do
    if [ "$(everything | grep -cF ' Press Enter for more (else type c) > ')" -gt "$pages" ]; then
        pages=$((pages + 1))
        type_line ''
        while visible | grep -qF ' Hits > 1'; do
            [ "$SECONDS" -le "$deadline" ] || { fail "the window was not cleared after a page"; give_up; }
            sleep 0.1
        done
    fi
    [ "$SECONDS" -le "$deadline" ] || { fail "the listing of the lines with one hit did not end"; give_up; }
    sleep 0.1
done
expect_pane ' C33 '
wait_for ' Hits > ' 2 || give_up
type_line ''
wait_for ' continue? (y/n) > ' || give_up
type_line n
wait_for ' Done. Press Enter... ' || give_up
type_line ''
expect_exit 0

# --- 6: Ctrl-D at the skip menu ends the run at once; no file of the folder changes ------------
checksums() { (cd "$folder" && sha1sum Kelmarix.INI Kelmarix.NX1 Kelmarix.NX2 Kelmarix.NX3 TrialOut.txt); }
listing() { (cd "$folder" && ls -A); }
before="$(checksums)"
files_before="$(listing)"
start
wait_for 'Change item number? > ' || give_up
type_line 1
wait_for '   4 Phase IV' || give_up
type_line 3
wait_for '                Phase          1 : Phase III' || give_up
type_line ''
wait_for ' s - skip menu > ' || give_up
tm send-keys -t "$session" C-d
expect_exit 0
expect_not_visible ' Done. Press Enter... '
# The settings were saved when the phase started, with what the screen changed (Phase III again).
after="$(checksums)"
[ "$(grep -v Kelmarix.INI <<<"$before")" = "$(grep -v Kelmarix.INI <<<"$after")" ] ||
    fail "files changed after Ctrl-D at the skip menu"
[ "$(listing)" = "$files_before" ] || fail "the folder holds other files after Ctrl-D: $(listing)"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed check(s)"
    exit 1
fi
echo "six starts in a terminal passed"
