#!/usr/bin/env bash
# Runs one orvena-cli download per fault and session step against orvena-portal and prints
# a Markdown table of the outcomes: the exit status and the last activity-log entry.
#   fuzz/fault-matrix.sh [BUILD_DIR]        (default build; needs orvena-cli and orvena-portal)
# Faults are the portal's fault knobs (docs/portal.md) put on the step's address; a refused
# connection and a certificate nobody trusts can only meet the first request, the sign-in.
# Set ORVENA_MATRIX_FAULTS to a space-separated subset of the fault names below to run fewer.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/cli/orvena-cli
portal=$build/portal/orvena-portal
work=$(mktemp -d)
portal_pid=
cleanup() {
  [[ -n $portal_pid ]] && kill "$portal_pid" 2>/dev/null && wait "$portal_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Session steps: a name and the portal addresses the step requests.
steps=("sign-in:login" "code check:webPID" "usage:usage" "invoices:invoices,invoiceData"
  "fast internet:fast" "sign-out:logout")

# Faults: a name and the JSON of the fault without its page ("" for the special ones).
declare -A faults=(
  [truncated]='"truncate": 0.8'
  [time-out]='"delayMs": 40000'
  [dropped]='"drop": true'
  [refused]=''
  [oversized]='"padBytes": 20000000'
  [bad-certificate]=''
  [wrong-page]='"status": 200'
  [status-503]='"status": 503'
)
order=(truncated time-out dropped refused oversized bad-certificate wrong-page status-503)
[[ -n ${ORVENA_MATRIX_FAULTS:-} ]] && read -r -a order <<<"$ORVENA_MATRIX_FAULTS"

start_portal() {  # SCENARIO_FILE
  : >"$work/portal.out"
  "$portal" --scenario "$1" --https-port 0 --http-port 0 --ca-out "$work/ca.pem" \
    >"$work/portal.out" 2>"$work/portal.log" &
  portal_pid=$!
  for _ in $(seq 100); do
    grep -q 'https-port=' "$work/portal.out" 2>/dev/null && break
    kill -0 "$portal_pid" 2>/dev/null || { cat "$work/portal.log" >&2; return 1; }
    sleep 0.1
  done
  https_port=$(sed -n 's/.*https-port=\([0-9]*\).*/\1/p' "$work/portal.out")
}

stop_portal() {
  kill "$portal_pid" 2>/dev/null
  wait "$portal_pid" 2>/dev/null
  portal_pid=
}

scenario() {  # FAULTS_JSON -> the webPID scenario with those faults
  sed '$d' portal/scenarios/webpid.json | sed '$d' >"$work/scenario.json"
  printf '  ],\n  "faults": [%s]\n}\n' "$1" >>"$work/scenario.json"
}

# One download; prints "exit | last log entry".
download() {  # extra client options...
  local host=moje.orvena.test port=$https_port
  local args=(--portal-host "$host" --portal-port "$port" --resolve "$host:$port:127.0.0.1"
    --settings-dir "$work/settings" "$@")
  ORVENA_PASSWORD=webpid timeout 600 "$cli" "${args[@]}" download --login webpid --usage \
    --invoices --fast --sn SN2223 --webpid 12345 </dev/null >/dev/null 2>"$work/cli.err"
  local status=$?
  local last
  last=$(grep -v '^orvena-cli' "$work/cli.err" | tail -1 | sed 's/^[^-]* - //; s/|/\\|/g')
  printf '%s: %s' "$status" "$last"
}

header="| fault |"
rule="|---|"
for s in "${steps[@]}"; do
  header+=" ${s%%:*} |"
  rule+="---|"
done
echo "$header"
echo "$rule"
for f in "${order[@]}"; do
  row="| $f |"
  for s in "${steps[@]}"; do
    pages=${s#*:}
    cell=
    case $f in
      refused | bad-certificate)
        if [[ ${s%%:*} != sign-in ]]; then
          row+=" – |"
          continue
        fi
        scenario ""
        start_portal "$work/scenario.json" || exit 1
        if [[ $f == refused ]]; then
          stop_portal  # nobody listens on the port any more
          cell=$(download)
        else
          cell=$(download)  # without --ca-file
          stop_portal
        fi
        ;;
      *)
        json=
        for p in ${pages//,/ }; do
          json+="${json:+, }{\"page\": \"$p\", ${faults[$f]}}"
        done
        scenario "$json"
        if ! start_portal "$work/scenario.json" 2>"$work/refused"; then
          row+=" (no such knob) |"
          continue
        fi
        cell=$(download --ca-file "$work/ca.pem")
        stop_portal
        ;;
    esac
    row+=" $cell |"
  done
  echo "$row"
done
