#!/usr/bin/env bash
# failure_injection.sh KELMARIX KELMARIX_IMPORT WORK
#
# Runs the real kelmarix with standard input ending in the middle of each kind of prompt, with output
# files that cannot be created, with a file size limit standing for a full disk, with a damaged index
# and with a signal while a file is being written, one row of the table below each. Every row checks
# the exit code, the message or prompt the run ended on, and that the files already in the folder are
# still there byte for byte, with no temporary file left beside them.
set -u

kelmarix="$1"
import="$2"
work="$3"

rm -rf "$work"
mkdir -p "$work"
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A small Line Master of its own, so that the rows do not depend on any outside ECO list.
master_tsv() {
    printf 'eco\tname\tpgn\n'
    cat <<'EOF'
A00	Van't Kruijs Opening	1. e3
A04	Zukertort Opening	1. Nf3
A10	English Opening	1. c4
B00	King's Pawn	1. e4
B01	Scandinavian Defense	1. e4 d5
B06	Modern Defense	1. e4 g6
B07	Pirc Defense	1. e4 d6 2. d4 Nf6
B10	Caro-Kann Defense	1. e4 c6
B12	Caro-Kann Defense: Advance Variation	1. e4 c6 2. d4 d5 3. e5
B20	Sicilian Defense	1. e4 c5
C00	French Defense	1. e4 e6
C01	French Defense: Exchange Variation	1. e4 e6 2. d4 d5 3. exd5 exd5
C20	King's Pawn Game	1. e4 e5
C30	King's Gambit	1. e4 e5 2. f4
C33	King's Gambit Accepted: Bishop's Gambit	1. e4 e5 2. f4 exf4 3. Bc4
C33	King's Gambit Accepted: Bishop's Gambit, Bryan Countergambit	1. e4 e5 2. f4 exf4 3. Bc4 Qh4+ 4. Kf1 b5
C40	King's Knight Opening	1. e4 e5 2. Nf3
C41	Philidor Defense	1. e4 e5 2. Nf3 d6
C42	Petrov's Defense	1. e4 e5 2. Nf3 Nf6
C44	King's Pawn Game: Tayler Opening	1. e4 e5 2. Nf3 Nc6
C45	Scotch Game	1. e4 e5 2. Nf3 Nc6 3. d4
C50	Italian Game	1. e4 e5 2. Nf3 Nc6 3. Bc4
C51	Italian Game: Evans Gambit	1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. b4
C52	Italian Game: Evans Gambit, Main Line	1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. b4 Bxb4 5. c3 Ba5
C60	Ruy Lopez	1. e4 e5 2. Nf3 Nc6 3. Bb5
C65	Ruy Lopez: Berlin Defense	1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6
D00	Queen's Pawn Game	1. d4 d5
D02	Queen's Pawn Game: London System	1. d4 d5 2. Nf3 Nf6 3. Bf4
D06	Queen's Gambit	1. d4 d5 2. c4
E00	Indian Defense	1. d4 Nf6 2. c4 e6
EOF
}

# run_kelmarix <folder> <typed> [<file size limit in 1024-byte blocks>]: runs kelmarix in the folder
# with the typed text (printf escapes) as its whole standard input; sets out and rc. Under a limit,
# SIGXFSZ is ignored, so that a write beyond it fails with EFBIG instead of killing the program.
run_kelmarix() {
    local folder="$1" typed="$2" limit="${3:--}"
    out="$(
        cd "$folder" || exit 125
        if [ "$limit" != - ]; then
            trap '' XFSZ
            ulimit -f "$limit"
        fi
        printf '%b' "$typed" | timeout 120 "$kelmarix" 2>&1
    )"
    rc=$?
}

# --- The folders the rows start from -------------------------------------------------------------

fresh="$work/fresh"
mkdir -p "$fresh"
master_tsv >"$work/master.tsv"
"$import" "$work/master.tsv" "$fresh/ECOMast.txt" >"$work/import.log" || { echo "kelmarix-import failed"; exit 1; }
printf '%s\r\n' '[Event "London"]' '[Site "London ENG"]' '[Date "1851.??.??"]' '[Round "?"]' \
    '[White "Anderssen, Adolf"]' '[Black "Kieseritzky, Lionel"]' '[Result "1-0"]' '' \
    '1.e4 e5 2.f4 exf4 3.Bc4 Qh4+ 4.Kf1 b5 5.Bxb5 Nf6 6.Nf3 Qh6 7.d3 Nh5 1-0' '' \
    '[Event "Berlin"]' '[Site "Berlin GER"]' '[Date "1852.??.??"]' '[Round "?"]' \
    '[White "Anderssen, Adolf"]' '[Black "Dufresne, Jean"]' '[Result "1-0"]' '' \
    '1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 4.b4 Bxb4 5.c3 Ba5 6.d4 exd4 7.O-O d3 1-0' '' \
    '[Event "Paris"]' '[Site "Paris FRA"]' '[Date "1858.??.??"]' '[Round "?"]' \
    '[White "Morphy, Paul"]' '[Black "Duke Karl, Count Isouard"]' '[Result "1-0"]' '[ECO "C41"]' '' \
    '1.e4 e5 2.Nf3 d6 3.d4 Bg4 4.dxe5 Bxf3 5.Qxf3 dxe5 6.Bc4 Nf6 7.Qb3 Qe7 1-0' '' >"$fresh/Trial.txt"
# Padding games, so that the output file is well beyond the size limits of the rows below.
for i in $(seq 1 40); do
    printf '%s\r\n' '[Event "Club"]' "[Round \"$i\"]" '[White "Smith"]' '[Black "Jones"]' \
        '[Result "1/2-1/2"]' '' '1.d4 d5 2.c4 e6 3.Nc3 Nf6 4.Bg5 Be7 5.e3 O-O 1/2-1/2' '' >>"$fresh/Trial.txt"
done

# prepare <folder> <typed> <file>: a run that readies a base folder; it must end with exit code 0
# and leave the file.
prepare() {
    run_kelmarix "$1" "$2"
    if [ "$rc" != 0 ] || [ ! -s "$1/$3" ]; then
        echo "Preparing $1 failed (exit code $rc, $3):"
        echo "$out"
        exit 1
    fi
}

# base3: index built, TrialOut.txt written, a tally of a diagnostic run, and the settings left on
# Phase III with the Standard options and N (switched on at the skip menu).
base3="$work/base3"
cp -r "$fresh" "$base3"
prepare "$base3" '\n\n\n' Kelmarix.NX2
prepare "$base3" '1\n3\n\nn\na\n\n' TrialOut.txt
prepare "$base3" '\na\no\n\n' Kelmarix.NX3

# base4: the same files, the settings on Phase IV; a statistics file of an earlier run.
base4="$work/base4"
cp -r "$base3" "$base4"
prepare "$base4" '1 4\n\n\nn\n\n' Kelmarix.INI
printf 'an earlier listing\r\n' >"$base4/toss.txt"

# base2: the same files, the settings on Phase II. Phase II deletes the tally; it comes back, so that
# the rows can see that a failed build keeps it.
base2="$work/base2"
cp -r "$base3" "$base2"
prepare "$base2" '1 2\n\n\n' Kelmarix.NX2
cp "$base3/Kelmarix.NX3" "$base2/Kelmarix.NX3"
cmp -s "$base2/Kelmarix.NX2" "$base3/Kelmarix.NX2" || { echo "Phase II does not rebuild the same index"; exit 1; }

# baseout: the output file named out/TrialOut.txt, written once while the folder out/ existed.
baseout="$work/baseout"
cp -r "$base3" "$baseout"
mkdir "$baseout/out"
prepare "$baseout" '6 out/TrialOut.txt\n\n\na\n\n' out/TrialOut.txt
rm -r "$baseout/out"

# Limits between the sizes of the files written, in blocks of 1024 bytes: the settings file always
# fits; the first limit stops the index text file, the second the record file after a complete text
# file, the third the PGN output.
nx1_size=$(stat -c %s "$base3/Kelmarix.NX1")
nx2_size=$(stat -c %s "$base3/Kelmarix.NX2")
out_size=$(stat -c %s "$base3/TrialOut.txt")
text_limit=$((nx1_size / 1024))
records_limit=$(((nx1_size + 1023) / 1024))
output_limit=$((out_size / 1024 / 2))
if [ "$text_limit" -lt 1 ] || [ $((records_limit * 1024)) -ge "$nx2_size" ] || [ "$output_limit" -lt 1 ]; then
    echo "The fixture does not fit the limits: NX1 $nx1_size, NX2 $nx2_size, TrialOut.txt $out_size bytes"
    exit 1
fi

# --- Mutations applied to a row's copy of its base folder ---------------------------------------

cut_record() { truncate -s $((nx2_size - 63)) Kelmarix.NX2; }  # the last record cut in its middle
file_for_folder() { printf 'not a folder\n' >out; }           # out/TrialOut.txt through a plain file
# A folder with a file in it where the file is expected.
folder_for_file() { rm -f "$1" && mkdir "$1" && printf 'kept\n' >"$1/inside"; }
folder_for_output() { folder_for_file TrialOut.txt; }
folder_for_text() { folder_for_file Kelmarix.NX1; }
folder_for_records() { folder_for_file Kelmarix.NX2; }
folder_for_tally() { folder_for_file Kelmarix.NX3; }

# --- The rows ------------------------------------------------------------------------------------

# The folder's files as they were: every file byte for byte, keyed by its name.
snapshot() {
    (cd "$1" && find . -type f | LC_ALL=C sort | while read -r f; do printf '%s %s\n' "$(sha1sum <"$f" | cut -c1-40)" "$f"; done)
}

# row <name> <base> <mutation|-> <limit|-> <typed> <exit code> <last line> <files that may change>
#     [<texts the output must hold>...]
# The last line is the one the run ended on (the prompt at which the input ran out); the files that
# may change are a space-separated list of names, which must then still exist.
row() {
    local name="$1" base="$2" mutation="$3" limit="$4" typed="$5" code="$6" last="$7" may="$8"
    shift 8
    local folder="$work/row-$name"
    rm -rf "$folder"
    cp -r "$base" "$folder"
    if [ "$mutation" != - ]; then
        (cd "$folder" && "$mutation")
    fi
    local before after
    before="$(snapshot "$folder")"
    run_kelmarix "$folder" "$typed" "$limit"
    after="$(snapshot "$folder")"
    local bad=0
    if [ "$rc" != "$code" ]; then
        fail "$name: exit code $rc, expected $code"
        bad=1
    fi
    local tail_line
    tail_line="$(printf '%s' "$out" | tail -n 1)"
    if [ "$tail_line" != "$last" ]; then
        fail "$name: the run ended on \"$tail_line\", expected \"$last\""
        bad=1
    fi
    local text
    for text in "$@"; do
        if ! grep -qF -- "$text" <<<"$out"; then
            fail "$name: the output lacks \"$text\""
            bad=1
        fi
    done
    # Files of the folder before and after, less those the row lets change (which must remain).
    local keep_before="$before" keep_after="$after" file
    for file in $may; do
        keep_before="$(awk -v f="./$file" '$2 != f' <<<"$keep_before")"
        keep_after="$(awk -v f="./$file" '$2 != f' <<<"$keep_after")"
        [ -f "$folder/$file" ] || { fail "$name: $file is gone"; bad=1; }
    done
    if [ "$keep_before" != "$keep_after" ]; then
        fail "$name: the folder's files changed:"
        diff <(echo "$keep_before") <(echo "$keep_after")
        bad=1
    fi
    if [ "$bad" = 0 ]; then
        echo "ok: $name"
    else
        echo "--- output of $name:"
        echo "$out"
        echo "---"
    fi
}

box_end=' Press Enter... '
halt='Press Enter to Halt...'

# Standard input ending at each kind of prompt: exit code 0, nothing written.
row first-start-pause "$fresh" - - '' 0 ' Press Enter to continue... ' '' \
    ' a default .INI file has been assigned'
row item-prompt "$base3" - - '' 0 '         Change item number? > ' '' '                Phase          1 : Phase III'
row line-editor "$base3" - - '6\n' 0 '                    > ' '' \
    ' Underwrite with changes or press Enter to accept.' ' PGN Games (output) > TrialOut.txt'
row options-menu "$base3" - - '2\n' 0 ' > ' '' '   2 Standard output (assign when missing) [L,G,X,D]'
row bad-path-question "$base3" - - '6 nodir/x.txt\n\n' 0 ' File nodir/x.txt has bad path. Try again? y/n > ' ''
row tidy-question "$base3" - - '1 1\n4\n' 0 ' Select the Tidy option? y/n > ' '' ' Tidy Option'
row phase-menu "$base3" - - '1\n' 0 ' > ' '' '   3 Phase III' '   4 Phase IV'
row skip-menu "$base3" - - '\n' 0 ' s - skip menu > ' '' ' Ply depth: 8 (4...)' ' new: C33'
row existing-output-question "$base3" - - '\na\n' 0 ' > ' '' ' The file TrialOut.txt already exists' \
    '   c - cancel'
row done-pause "$base3" - - '\na\no\n' 0 ' Done. Press Enter... ' 'Kelmarix.NX3' \
    ' 43 written to TrialOut.txt'
row hits-prompt "$base4" - - '\n' 0 ' Hits > ' '' ' Enter a hit value for a display of the lines.'
row stats-file-question "$base4" - - '\n0f\n' 0 ' > ' '' ' The file toss.txt already exists'
row hits-prompt-after-file "$base4" - - '\n0f\no\n' 0 ' Hits > ' '' ' sent to file'
row listing-pause "$base4" - - '\n0\n' 0 ' Press Enter for more (else type c) > ' ''
row continue-question "$base4" - - '\n\n' 0 ' continue? (y/n) > ' ''

# A tally file that cannot be created: the hits of the diagnostic run are lost without a word.
row tally-is-a-folder "$base3" folder_for_tally - '\na\no\n\n' 0 ' Done. Press Enter... ' '' \
    ' 43 written to TrialOut.txt'

# A full disk for the statistics file: the lines sent to it are lost, the earlier file is not.
row stats-file-full "$base4" - 0 '\n0f\no\n\nn\n' 231 "$box_end" '' \
    '| An I/O error has occurred at 463. The result code is 27 '

# An index record file cut in the middle of its last record.
row cut-record-enter "$base3" cut_record - '\n\n' 0 "$halt" '' 'Terminating Error: Bad index (2) ref: 4398'
row cut-record-end-of-input "$base3" cut_record - '\n' 0 "$halt" '' 'Terminating Error: Bad index (2) ref: 4398'
row cut-record-error-box "$base3" cut_record - '\nx\n' 231 "$box_end" '' '| Bad index (2) ref: 4398'

# A PGN output file that cannot be created: its folder is gone, or a plain file stands in its place.
row output-folder-missing "$baseout" - - '\na\n' 231 "$box_end" '' \
    '| An I/O error has occurred at 628. The result code is 2 '
row output-folder-is-a-file "$baseout" file_for_folder - '\na\n' 231 "$box_end" '' \
    '| An I/O error has occurred at 628. The result code is 20 '
row output-is-a-folder "$base3" folder_for_output - '\na\n' 231 "$box_end" '' \
    '| An I/O error has occurred at 628. The result code is 21 '

# A full disk for the PGN output (27 is EFBIG), overwriting and appending: the games written meet the
# limit first, as the old games are copied only when the new ones are complete.
row output-full-overwrite "$base3" - "$output_limit" '\na\no\n' 231 "$box_end" '' \
    '| An I/O error has occurred at 614. The result code is 27 '
row output-full-append "$base3" - "$output_limit" '\na\na\n' 231 "$box_end" '' \
    '| An I/O error has occurred at 614. The result code is 27 '

# A full disk for the index: the text file, or the record file once the text file is complete.
row index-text-full "$base2" - "$text_limit" '\n' 0 "$halt" '' 'Terminating Error: write error 8265'
row index-records-full "$base2" - "$records_limit" '\n' 0 "$halt" '' 'Terminating Error: write error 8265'
# Index files that cannot be created, as a folder stands in their place.
row index-text-is-a-folder "$base2" folder_for_text - '\n' 0 ' Could not open Kelmarix.NX1' ''
row index-records-is-a-folder "$base2" folder_for_records - '\n' 0 "$halt" '' 'Terminating Error: write error 8264'

# --- Signals while a file is being written --------------------------------------------------------

# Phase IV waits at " Hits > " with the statistics file open under its temporary name. SIGINT, SIGTERM
# and SIGHUP end the program with 128 + the signal and leave every file of the folder as it was, with
# no temporary file. The program is started with the signals' default handling, as from a terminal (a
# background job of a script would otherwise ignore SIGINT).
for sig in INT TERM HUP; do
    name="signal-$sig"
    folder="$work/row-$name"
    rm -rf "$folder"
    cp -r "$base4" "$folder"
    before="$(snapshot "$folder")"
    fifo="$work/$name.fifo"
    rm -f "$fifo"
    mkfifo "$fifo"
    (cd "$folder" && exec env --default-signal=INT,TERM,HUP "$kelmarix" <"$fifo" >"$work/$name.out" 2>&1) &
    pid=$!
    exec {writer}>"$fifo"
    printf '\n0f\no\n' >&"$writer"
    for _ in $(seq 1 600); do
        compgen -G "$folder/toss.txt.*.tmp" >/dev/null && break
        sleep 0.1
    done
    compgen -G "$folder/toss.txt.*.tmp" >/dev/null || fail "$name: the statistics file was never opened"
    kill -s "$sig" "$pid"
    wait "$pid"
    rc=$?
    exec {writer}>&-
    expected=$((128 + $(kill -l "$sig")))
    [ "$rc" = "$expected" ] || fail "$name: exit code $rc, expected $expected"
    [ "$(snapshot "$folder")" = "$before" ] || fail "$name: the folder's files changed"
    [ "$failures" -eq 0 ] && echo "ok: $name"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed check(s)"
    exit 1
fi
echo "all rows passed"
