#!/usr/bin/env bash
# The Windows qelset.exe under Wine against the Linux qelset, on every settings file of
# tests/corpus and on generated ones: each pair of runs starts from the same folder and must give
# the same standard output, exit code, KOQEL.SYS and names left in the folder. Given the two qel
# programs, the same for each of qel's commands on the corpus, standard error included.
#   tests/windows/differential.sh LINUX_QELSET WINDOWS_QELSET.EXE WINE_PREFIX [GENERATED
#       [LINUX_QEL WINDOWS_QEL.EXE]]
# Prints each difference and closes with "N passed, N failed"; exits 1 when any failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(realpath "$1")
windows=$(realpath "$2")
prefix=$(realpath -m "$3")
generated=${4:-300}
linux_qel=${5:+$(realpath "$5")}
windows_qel=${6:+$(realpath "$6")}
# The prefix is made and its server started once; each run then starts Wine directly.
"$here/../../scripts/wine" "$prefix" --prepare
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d" WINELOADER=/usr/lib/wine/wine64
wine=(/usr/lib/wine/wine64)
corpus=$here/../corpus

scratch=$(mktemp -d)
# Keeps the run's own exit code: the clean-up's commands may fail (nothing is mounted, say).
trap 'code=$?; set +e; umount "$scratch/linux" "$scratch/windows" 2>/dev/null; chmod -R u+w "$scratch"; rm -rf "$scratch"; exit $code' EXIT
passed=0
failed=0

# What a run leaves: its exit code and output, and the folder's names and table.
outcome() { # folder
    printf 'exit %s\n' "$(<"$1.code")"
    od -An -c "$1.out"
    od -An -c "$1.err"
    (cd "$1" && ls -A)
    if [ -f "$1/KOQEL.SYS" ]; then od -An -tx1 "$1/KOQEL.SYS"; fi
}

same() {
    [ "$(<"$scratch/linux.code")" = "$(<"$scratch/windows.code")" ] && cmp -s "$scratch/linux.out" "$scratch/windows.out" &&
        cmp -s "$scratch/linux.err" "$scratch/windows.err" &&
        [ "$(cd "$scratch/linux" && echo .* *)" = "$(cd "$scratch/windows" && echo .* *)" ] &&
        { [ ! -f "$scratch/linux/KOQEL.SYS" ] || cmp -s "$scratch/linux/KOQEL.SYS" "$scratch/windows/KOQEL.SYS"; }
}

# Sets up both folders alike: the settings file, and the table as the kind says.
prepare() { # settings file, table kind: none | old | read-only | folder
    local side
    for side in linux windows; do
        rm -rf "${scratch:?}/$side" && mkdir "$scratch/$side"
        [ -z "$1" ] || cp "$1" "$scratch/$side/QELSET.DAT"
        case $2 in
        old) printf 'old table' >"$scratch/$side/KOQEL.SYS" ;;
        read-only) printf 'old table' >"$scratch/$side/KOQEL.SYS" && chmod a-w "$scratch/$side/KOQEL.SYS" ;;
        folder) mkdir "$scratch/$side/KOQEL.SYS" ;;
        esac
    done
}

# Runs the Windows program under Wine in its folder with standard input from input.
run_windows() { # input, program, arguments...
    local input=$1
    shift
    (cd "$scratch/windows" && "${wine[@]}" "$@" >"$scratch/windows.out" 2>"$scratch/windows.err" <"$input"
        echo $? >"$scratch/windows.code") || true
}

# Runs the Linux program and the Windows one, each in its folder with the same arguments, and
# counts whether they left the same.
compare() { # name, Linux program, Windows program, arguments...
    local name=$1 linux_program=$2 windows_program=$3
    shift 3
    local input=/dev/null
    [ ! -f "$scratch/linux/QELSET.DAT" ] || input=QELSET.DAT # the settings file, for "-"
    rm -f "$scratch"/*.code
    (cd "$scratch/linux" && "$linux_program" "$@" >"$scratch/linux.out" 2>"$scratch/linux.err" <"$input"
        echo $? >"$scratch/linux.code") || true
    rm -rf "$scratch/windows.before" && cp -a "$scratch/windows" "$scratch/windows.before"
    run_windows "$input" "$windows_program" "$@"
    # Wine now and then ends a program before it starts, with exit code 1 and nothing written: a
    # run that left nothing but that code is made once more, from the same folder.
    if ! same && [ ! -s "$scratch/windows.out" ] && [ ! -s "$scratch/windows.err" ] &&
        diff -r -q "$scratch/windows" "$scratch/windows.before" >/dev/null; then
        echo "run again, Wine having left nothing: $name"
        run_windows "$input" "$windows_program" "$@"
    fi
    # A SARIF log names the folder it was made in, which is another on each side (Z:\ on Wine).
    sed -i -E 's#("originalUriBaseIds":\{"CWD":\{"uri":)"[^"]*"#\1"the folder"#' "$scratch/linux.out" "$scratch/windows.out"
    if same; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "differs: $name"
        diff <(outcome "$scratch/linux") <(outcome "$scratch/windows") | head -20 || true
    fi
}

# A generated settings file: lines drawn from a pool of markers, numbers in every form, comments
# and blanks, mostly CR LF and sometimes LF, CR or nothing at the end, now and then a 1Ah byte or
# a line about as long as a line may be, and at times cut short.
line_ends=($'\r\n' $'\r\n' $'\r\n' $'\r\n' $'\r\n' $'\r\n' $'\r\n' $'\n' $'\r' $'\r\r\n' "")
words=(-1 -1 -1 -5 -32768 0 7 12 255 256 -12 +7 007 1.5 .5 1. 7FH FFFFH -7FH 7fH 7Fh 65535 70000
    4294967296 H - + 1.2.3 "12 trailing words" "  19" $'\t12' 12x comment "" " " $'\x1A' $'\x1A12'
    "a comment line")
generate() { # file, seed
    RANDOM=$2
    local count=$((RANDOM % 80 + 1)) line text=""
    for ((line = 0; line < count; ++line)); do
        if ((RANDOM % 40 == 0)); then
            text+=$(printf '%*s' $((245 + RANDOM % 12)) x)
        else
            text+=${words[RANDOM % ${#words[@]}]}
        fi
        text+=${line_ends[RANDOM % ${#line_ends[@]}]}
    done
    # A valid file now and then: three sections with their values after the drawn lines.
    if ((RANDOM % 3 == 0)); then
        for values in 5 21 21; do
            text+=$'-1\r\n'
            for ((line = 0; line < values; ++line)); do text+="$((RANDOM % 600 - 100))"$'\r\n'; done
        done
    fi
    printf '%s' "$text" >"$1"
    if ((RANDOM % 6 == 0)); then truncate -s $((RANDOM % ($(stat -c %s "$1") + 1))) "$1"; fi
}

kinds=(none old old read-only folder)
qelset() { # name, settings file, table kind
    prepare "$2" "$3"
    compare "qelset: $1 (table: $3)" "$linux" "$windows"
}
for settings in "$corpus"/*.DAT; do
    for kind in none old read-only; do qelset "${settings##*/}" "$settings" "$kind"; done
done
qelset "no settings file" "" none
for ((seed = 1; seed <= generated; ++seed)); do
    generate "$scratch/generated.DAT" "$seed"
    qelset "generated $seed" "$scratch/generated.DAT" "${kinds[seed % ${#kinds[@]}]}"
done

# A full disk, where the host lets a small one be mounted (root): the settings file and the old
# table on a 64 KB disk filled to its last byte, so that no byte of a new table finds room.
full_disk() { # name, program...: both sides of compare, and its arguments
    local side
    for side in linux windows; do
        rm -rf "${scratch:?}/$side" && mkdir "$scratch/$side"
        if ! mount -t tmpfs -o size=64k tmpfs "$scratch/$side" 2>/dev/null; then
            echo "skipped: $1 (no small disk can be mounted here)"
            [ "$side" = linux ] || umount "$scratch/linux"
            return 0
        fi
        cp "$corpus/example.DAT" "$scratch/$side/QELSET.DAT"
        printf 'old table' >"$scratch/$side/KOQEL.SYS"
        head -c 1M /dev/zero >"$scratch/$side/FILLER" 2>/dev/null || true
    done
    compare "$@"
    umount "$scratch/linux" "$scratch/windows"
}
full_disk "qelset: a full disk" "$linux" "$windows"
[ -z "$windows_qel" ] || full_disk "qel build: a full disk" "$linux_qel" "$windows_qel" build

# qel's commands on each corpus file, named as it is in the corpus; standard input is the file.
qel() { # name, arguments...
    local name=$1
    shift
    compare "qel $* ($name)" "$linux_qel" "$windows_qel" "$@"
}
if [ -n "$windows_qel" ]; then
    for settings in "$corpus"/*.DAT; do
        name=${settings##*/}
        prepare "$settings" old
        cp "$settings" "$scratch/linux/$name" && cp "$settings" "$scratch/windows/$name"
        qel "$name" check "$name"
        qel "$name" check --strict --format json "$name" -
        qel "$name" check --format sarif -Wno-byte-range "$name"
        qel "$name" explain "$name"
        qel "$name" build "$name" -o -
        qel "$name" diff KOQEL.SYS "$name"
        qel "$name" build "$name"
        qel "$name" dump
        qel "$name" explain --format json --entry 7
        qel "$name" diff "$name" "$corpus/example.DAT"
    done
    # A table the user marked read-only, and a name beyond ASCII, on the command line and in
    # the diagnostics.
    prepare "$corpus/comments_and_blanks.DAT" read-only
    qel "read-only table" build
    for side in linux windows; do cp "$corpus/number_forms.DAT" "$scratch/$side/Größe.DAT"; done
    qel "a name beyond ASCII" check --strict Größe.DAT
    qel "a name beyond ASCII" build Größe.DAT -o Größe.SYS
    prepare "" none
    for words in "--version" "help" "help check" "help checks" "bogus" "check" "dump MISSING.SYS" "build -o ."; do
        # shellcheck disable=SC2086 # the words are split on purpose
        qel "no files" $words
    done
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
