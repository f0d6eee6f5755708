#!/usr/bin/env bash
# Runs COMMAND (under xvfb-run), waits until it handles SIGTERM, which it does
# once its window is up, then sends SIGTERM as a desktop session does when it
# closes the program. Its stderr goes to ERR_FILE; exits with its status, or 1
# when it never got that far (it is then killed: it may wait in an error box).
#   start_and_close.sh COMMAND ERR_FILE
command=$1
err=$2
$command 2>"$err" &
pid=$!
sigterm_bit=$((1 << (15 - 1)))
for _ in $(seq 300); do
    status_file=$(cat "/proc/$pid/status" 2>/dev/null) || break
    grep -q '^State:\s*Z' <<<"$status_file" && break
    mask=$(sed -n 's/^SigCgt:\s*//p' <<<"$status_file")
    if (((16#$mask & sigterm_bit) != 0)); then
        kill -TERM "$pid"
        wait "$pid"
        status=$?
        echo "exit status $status after SIGTERM" >>"$err"
        exit "$status"
    fi
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "never ready to be closed: killed" >>"$err"
    wait "$pid"
    exit 1
fi
wait "$pid"
status=$?
echo "ended by itself with exit status $status" >>"$err"
[ "$status" -ne 0 ] || status=1
exit "$status"
