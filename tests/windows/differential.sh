#!/usr/bin/env bash
# The Windows qelset.exe under Wine against the Linux qelset, on every settings file of
# tests/corpus and on generated ones: each pair of runs starts from the same folder and must give
# the same standard output, exit code, KOQEL.SYS and names left in the folder.
#   tests/windows/differential.sh LINUX_QELSET WINDOWS_QELSET.EXE WINE_PREFIX [GENERATED]
# Prints each difference and closes with "N passed, N failed"; exits 1 when any failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(realpath "$1")
windows=$(realpath "$2")
prefix=$(realpath -m "$3")
generated=${4:-300}
# The prefix is made and its server started once; each run then starts Wine directly.
"$here/../../scripts/wine" "$prefix" --prepare
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d" WINELOADER=/usr/lib/wine/wine64
wine=(/usr/lib/wine/wine64)
corpus=$here/../corpus

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
passed=0
failed=0

# What a run leaves: its exit code and output, and the folder's names and table.
outcome() { # folder
    printf 'exit %s\n' "$(<"$1.code")"
    od -An -c "$1.out"
    (cd "$1" && ls -A)
    if [ -f "$1/KOQEL.SYS" ]; then od -An -tx1 "$1/KOQEL.SYS"; fi
}

same() {
    [ "$(<"$scratch/linux.code")" = "$(<"$scratch/windows.code")" ] && cmp -s "$scratch/linux.out" "$scratch/windows.out" &&
        [ "$(cd "$scratch/linux" && echo .* *)" = "$(cd "$scratch/windows" && echo .* *)" ] &&
        { [ ! -f "$scratch/linux/KOQEL.SYS" ] || cmp -s "$scratch/linux/KOQEL.SYS" "$scratch/windows/KOQEL.SYS"; }
}

# Runs both programs on the same start: the settings file, and the table as the kind says.
compare() { # name, settings file, table kind: none | old | read-only | folder
    local name=$1 settings=$2 kind=$3 side
    for side in linux windows; do
        rm -rf "${scratch:?}/$side" && mkdir "$scratch/$side"
        [ -z "$settings" ] || cp "$settings" "$scratch/$side/QELSET.DAT"
        case $kind in
        old) printf 'old table' >"$scratch/$side/KOQEL.SYS" ;;
        read-only) printf 'old table' >"$scratch/$side/KOQEL.SYS" && chmod a-w "$scratch/$side/KOQEL.SYS" ;;
        folder) mkdir "$scratch/$side/KOQEL.SYS" ;;
        esac
    done
    (cd "$scratch/linux" && "$linux" >"$scratch/linux.out" 2>&1 </dev/null; echo $? >"$scratch/linux.code")
    (cd "$scratch/windows" && "${wine[@]}" "$windows" >"$scratch/windows.out" 2>&1 </dev/null
        echo $? >"$scratch/windows.code")
    if same; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "differs: $name (table: $kind)"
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
for settings in "$corpus"/*.DAT; do
    for kind in none old read-only; do compare "${settings##*/}" "$settings" "$kind"; done
done
compare "no settings file" "" none
for ((seed = 1; seed <= generated; ++seed)); do
    generate "$scratch/generated.DAT" "$seed"
    compare "generated $seed" "$scratch/generated.DAT" "${kinds[seed % ${#kinds[@]}]}"
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
