# shellcheck shell=bash disable=SC2154 # $scratch is the sourcing script's
# Shared by scripts/bench and scripts/bench-qel: wall times as medians of alternating runs, user
# instructions by callgrind, and the resident set at exit. Sourced; $scratch must be set.

# alternate_medians folder runs command... (commands separated by "::"): runs the commands one
# after the other, runs times over (after one run of each to warm the page cache), and prints the
# median wall time of each in milliseconds, one a line. Alternating spreads the machine's load
# over all of them alike, where best-of-N runs of one then the other would not.
alternate_medians() {
    local folder=$1 runs=$2
    shift 2
    local -a commands=() current=()
    local word
    for word in "$@"; do
        if [ "$word" = "::" ]; then
            commands+=("${current[*]}")
            current=()
        else
            current+=("$word")
        fi
    done
    commands+=("${current[*]}")
    local k run
    for k in "${!commands[@]}"; do
        (cd "$folder" && eval "${commands[$k]}" >/dev/null 2>&1) || true
        : >"$scratch/times.$k"
    done
    for ((run = 0; run < runs; ++run)); do
        for k in "${!commands[@]}"; do
            local start end
            start=$(date +%s%N)
            (cd "$folder" && eval "${commands[$k]}" >/dev/null 2>&1) || true
            end=$(date +%s%N)
            echo $(((end - start) / 1000)) >>"$scratch/times.$k"
        done
    done
    for k in "${!commands[@]}"; do
        sort -n "$scratch/times.$k" | awk '{ t[NR] = $1 } END { m = t[int((NR + 1) / 2)]; printf "%d.%03d\n", m / 1000, m % 1000 }'
    done
}

# User-space instructions of one run of command in folder, counted by callgrind (this machine's
# perf may count no hardware events).
user_instructions() {
    local folder=$1
    shift
    (cd "$folder" && valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" "$@" \
        >/dev/null 2>"$scratch/callgrind.log") || true
    awk '/Collected :/ { print $NF }' "$scratch/callgrind.log"
}

# The resident set in KB of one run of command in folder as it stands at its exit: strace holds the
# process at the entry of exit_group while /proc/PID/smaps_rollup is read. Peak figures of
# getrusage or time move in steps of 128 KB, the batches in which the kernel counts pages.
resident_at_exit() {
    local folder=$1
    shift
    (cd "$folder" && exec strace -qq -o /dev/null -e trace=exit_group -e inject=exit_group:delay_enter=2000000 \
        "$@" >/dev/null 2>&1) &
    local tracer=$! traced='' tries
    for ((tries = 0; tries < 400; ++tries)); do
        traced=$(pgrep -P "$tracer" | head -1)
        if [ -n "$traced" ] && [ "$(cut -d' ' -f1 "/proc/$traced/syscall" 2>/dev/null)" = 231 ]; then
            awk '/^Rss:/ { print $2 }' "/proc/$traced/smaps_rollup"
            break
        fi
        sleep 0.01
    done
    wait "$tracer" || true
}
