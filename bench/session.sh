#!/usr/bin/env bash
# A demo download against the cost of its TLS handshakes: starts orvena-portal with the demo
# scenario and runs, in alternated pairs, `orvena-cli download` of the demo account and one
# curl process making the same 8 requests, each on a new TLS connection without session reuse.
# Prints the medians and the median ratio of the pairs, with and without the session's fixed
# waits: the 6 ticks of the 10 ms command timer between the steps (60 ms by design).
#
# With --baseline EXE, an orvena-cli of an earlier build is timed in the same pairs, for a
# before/after figure that the machine's load cannot skew. With --cpus LIST every side runs
# under `taskset -c LIST`: the client wakes from its timer waits and starts a thread for each
# request on whichever core the system picks, often one that has yet to wake and warm its
# caches, while curl stays on one; on the same cores that difference is taken out.
#
#   bench/session.sh [--pairs N] [--no-build] [--baseline EXE] [--cpus LIST]
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=15
no_build=0
baseline=
pin=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --pairs) pairs=$2; shift 2 ;;
    --no-build) no_build=1; shift ;;
    --baseline) baseline=$2; shift 2 ;;
    --cpus) pin=(taskset -c "$2"); shift 2 ;;
    *) echo "usage: bench/session.sh [--pairs N] [--no-build] [--baseline EXE] [--cpus LIST]" >&2
      exit 2 ;;
  esac
done
(( pairs >= 10 )) || { echo "session.sh: at least 10 pairs" >&2; exit 2; }
source bench/bench_lib.sh
readonly fixed_waits_ms=60

build_targets orvena-cli orvena-portal
start_portal

origin="https://$portal_host:$https_port"
# One curl process; "Connection: close" and --no-sessionid make every request a new TLS
# connection with a full handshake. The cookie engine ("cookie" empty) is shared by all.
{
  first=1
  for request in "${demo_requests[@]}"; do
    read -r method path body <<<"$request"
    [[ $first == 1 ]] || echo "next"
    first=0
    echo "url = \"$origin$path\""
    [[ $method == POST ]] && echo "data = \"$body\""
    cat <<CONFIG
cacert = "$work/ca.pem"
resolve = "$portal_host:$https_port:127.0.0.1"
no-sessionid
compressed
cookie = ""
header = "Connection: close"
output = "/dev/null"
silent
write-out = "%{http_code}:%{num_connects} "
CONFIG
  done
} >"$work/curl.conf"

download_with() {
  ORVENA_PASSWORD=demo "${pin[@]}" "$1" "${client_args[@]}" download --login demo \
    --usage --invoices --fast --sn ZTE0012345 >/dev/null 2>"$work/cli.err"
}
run_cli() {
  download_with "$build/cli/orvena-cli"
}
run_baseline() {
  download_with "$baseline"
}
run_curl() {
  "${pin[@]}" curl -K "$work/curl.conf" >"$work/curl.out"
}
# The same requests trusting what the client trusts: the system's roots (the bundle libcurl was
# built with) and the portal's CA. The client must load the system's roots, which costs about
# 30 ms of parsing once per process; curl given only the portal's CA does not pay it.
system_bundle=$(curl-config --ca 2>/dev/null || true)
[[ -r "$system_bundle" ]] || system_bundle=/etc/ssl/certs/ca-certificates.crt
cat "$system_bundle" "$work/ca.pem" >"$work/roots.pem"
sed "s|^cacert = .*|cacert = \"$work/roots.pem\"|" "$work/curl.conf" >"$work/curl-roots.conf"
run_curl-roots() {
  "${pin[@]}" curl -K "$work/curl-roots.conf" >"$work/curl-roots.out"
}
# The requests the portal logged after line $1 of its log.
portal_requests() {
  tail -n +"$(($1 + 1))" "$work/portal.log" |
    sed -n 's/^orvena-portal: https \([A-Z]* [^ ]* [0-9]*\).*/\1/p'
}
log_lines() {
  wc -l <"$work/portal.log"
}

# Both sides must make the same requests and get the same answers.
mark=$(log_lines)
run_cli || { cat "$work/cli.err" >&2; exit 1; }
portal_requests "$mark" >"$work/cli.requests"
mark=$(log_lines)
run_curl
portal_requests "$mark" >"$work/curl.requests"
if ! diff -u "$work/cli.requests" "$work/curl.requests" >&2; then
  echo "session.sh: curl does not make the requests of the download" >&2
  exit 1
fi
[[ "$(cat "$work/curl.out")" == "302:1 200:1 200:1 200:1 200:1 200:1 200:1 200:1 " ]] || {
  echo "session.sh: unexpected curl answers: $(cat "$work/curl.out")" >&2
  exit 1
}

if [[ -n $baseline ]]; then
  run_baseline || { cat "$work/cli.err" >&2; exit 1; }
  sides="cli curl curl-roots baseline"
else
  sides="cli curl curl-roots"
fi
TIMEFORMAT='%3R %3U %3S'
echo "$(machine_load) before"
((${#pin[@]} == 0)) || echo "every side under: ${pin[*]}"
: >"$work/cli.ms"
: >"$work/curl.ms"
: >"$work/curl-roots.ms"
: >"$work/ratio_roots_nowait"
: >"$work/cli.cpu"
: >"$work/curl.cpu"
: >"$work/ratio"
: >"$work/ratio_nowait"
: >"$work/ratio_cpu"
: >"$work/baseline.ms"
: >"$work/baseline.cpu"
: >"$work/ratio_baseline"
for ((i = 0; i < pairs; ++i)); do
  # The order alternates, so that a drift of the machine's load falls on both sides alike.
  order=$sides
  ((i % 2)) && order=$(tr ' ' '\n' <<<"$sides" | tac | tr '\n' ' ')
  for side in $order; do
    # Wall time, and the client's own processor time (user + system), which the load of a
    # shared machine disturbs less.
    { time "run_$side"; } 2>"$work/time"
    read -r real user sys <"$work/time"
    awk -v r="$real" 'BEGIN { printf "%.1f\n", r * 1000 }' >>"$work/$side.ms"
    [[ $side == curl-roots ]] ||
      awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.1f\n", (u + s) * 1000 }' >>"$work/$side.cpu"
  done
  cli=$(tail -n1 "$work/cli.ms")
  curl=$(tail -n1 "$work/curl.ms")
  awk -v a="$cli" -v b="$curl" -v w="$fixed_waits_ms" \
    'BEGIN { printf "%.4f\n", a / b; printf "%.4f\n", (a - w) / b > "/dev/stderr" }' \
    >>"$work/ratio" 2>>"$work/ratio_nowait"
  awk -v a="$cli" -v b="$(tail -n1 "$work/curl-roots.ms")" -v w="$fixed_waits_ms" \
    'BEGIN { printf "%.4f\n", (a - w) / b }' >>"$work/ratio_roots_nowait"
  awk -v a="$(tail -n1 "$work/cli.cpu")" -v b="$(tail -n1 "$work/curl.cpu")" \
    'BEGIN { printf "%.4f\n", a / b }' >>"$work/ratio_cpu"
  [[ -z $baseline ]] ||
    awk -v a="$cli" -v b="$(tail -n1 "$work/baseline.ms")" 'BEGIN { printf "%.4f\n", a / b }' \
      >>"$work/ratio_baseline"
done

echo "$(machine_load) after"
echo "orvena-cli download, ms:   $(summary 1 <"$work/cli.ms")"
echo "curl, 8 requests, ms:      $(summary 1 <"$work/curl.ms")"
echo "orvena-cli processor, ms:  $(summary 1 <"$work/cli.cpu")"
echo "curl processor, ms:        $(summary 1 <"$work/curl.cpu")"
echo "ratio:                     $(summary 2 <"$work/ratio")"
echo "ratio without the waits:   $(summary 2 <"$work/ratio_nowait")  (target <= 1.10;" \
  "waits: 6 x 10 ms command timer)"
echo "processor ratio:           $(summary 2 <"$work/ratio_cpu")"
echo "curl with the system roots and the portal's CA, ms: $(summary 1 <"$work/curl-roots.ms")"
echo "ratio without the waits, against it:               $(summary 2 <"$work/ratio_roots_nowait")"
if [[ -n $baseline ]]; then
  echo "baseline orvena-cli, ms:   $(summary 1 <"$work/baseline.ms")"
  echo "baseline processor, ms:    $(summary 1 <"$work/baseline.cpu")"
  echo "this build / baseline:     $(summary 2 <"$work/ratio_baseline")"
fi
