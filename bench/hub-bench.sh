#!/bin/sh
# Robot-link hub benchmark against a real `talvex serve`.
#   bench/hub-bench.sh BUILD_DIR N [WORKERS] [PUBLISHES]
# Starts talvex in a scratch folder, signs in N accounts (hubseed), opens N
# links from WORKERS generator processes (hubload), publishes calls through
# the operator API and prints delivery times and the server's memory per link.
set -eu
build=${1:?build directory}
links=${2:?number of links}
workers=${3:-$(( (links + 4999) / 5000 ))}
publishes=${4:-7}
http_port=${HTTP_PORT:-18480}
robot_port=${ROBOT_PORT:-18481}

# Each process may hold only so many open files: raise the soft limit to the hard one.
ulimit -n "$(ulimit -Hn)"

work=$(mktemp -d /tmp/hub-bench.XXXXXX)
"$build/server/talvex" serve --listen 127.0.0.1 --http-port "$http_port" --robot-port "$robot_port" \
    --store "$work/talvex.db" --publish "$work/publish" --admin-token-file "$work/admin.token" \
    --pwhash-limits min 2>"$work/talvex.log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; echo "log and data: $work"' EXIT
for _ in $(seq 50); do
    grep -q "robot link listening" "$work/talvex.log" && break
    sleep 0.1
done

"$build/bench/hubseed" --url "http://127.0.0.1:$http_port" --token-file "$work/admin.token" \
    --count "$links" --out "$work/accounts.txt"

"$build/bench/hubload" run --links "$links" --workers "$workers" --port "$robot_port" --sources 8 \
    --accounts "$work/accounts.txt" --server-pid "$server" --publishes "$publishes" \
    --publish-url "http://127.0.0.1:$http_port/Talvex/admin/call/open" \
    --header "Authorization: Bearer $(cat "$work/admin.token")" \
    --body '{"kind":"黄金","direction":"buy","open":"19%n0","stop":"1890","reason":"bench %n"}'
grep "broadcast" "$work/talvex.log" | tail -n "$publishes"
