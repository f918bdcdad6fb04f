# Shared by bench/session.sh and bench/startup.sh: the build, the substitute portal, and the
# statistics of alternated pairs. Sourced, not run.

build=${ORVENA_BUILD_DIR:-build}
work=$(mktemp -d)
portal_pid=
cleanup_hooks=()

cleanup() {
  local hook
  for hook in "${cleanup_hooks[@]}"; do "$hook"; done
  if [[ -n "$portal_pid" ]]; then
    kill "$portal_pid" 2>/dev/null || true
    wait "$portal_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Builds the named targets (with the benchmarks on) unless --no-build was given.
build_targets() {
  [[ ${no_build:-0} == 1 ]] && return 0
  ORVENA_CMAKE_ARGS="${ORVENA_CMAKE_ARGS:-} -DORVENA_BUILD_BENCH=ON" scripts/build \
    $(printf -- '--target %s ' "$@")
}

# Starts orvena-portal with the demo scenario; sets https_port, http_port and client_args.
start_portal() {
  "$build/portal/orvena-portal" --scenario portal/scenarios/demo.json --https-port 0 \
    --http-port 0 --ca-out "$work/ca.pem" >"$work/portal.out" 2>"$work/portal.log" &
  portal_pid=$!
  local line=
  for _ in $(seq 100); do
    line=$(grep -m1 'https-port=' "$work/portal.out" 2>/dev/null) && break
    kill -0 "$portal_pid" 2>/dev/null || { cat "$work/portal.log" >&2; exit 1; }
    sleep 0.1
  done
  [[ -n "$line" ]] || { echo "the portal did not start" >&2; exit 1; }
  https_port=$(sed -n 's/.*https-port=\([0-9]*\).*/\1/p' <<<"$line")
  http_port=$(sed -n 's/.*http-port=\([0-9]*\).*/\1/p' <<<"$line")
  portal_host=moje.orvena.test
  client_args=(--portal-host "$portal_host" --portal-port "$https_port" --ca-file "$work/ca.pem"
    --resolve "$portal_host:$https_port:127.0.0.1" --update-host "127.0.0.1:$http_port"
    --settings-dir "$work/settings")
}

# The requests of the demo download, in its order, as "METHOD PATH" or "METHOD PATH BODY";
# the sign-in's redirect is request 2. Shared by the curl side of session.sh and the download
# anchor of startup.sh.
customer='cn%3DCUSTOMER-4711%2Cou%3Dcustomers%2Co%3Dorvena'
contract='cn%3DCONTRACT-91099%2Cou%3Dcontracts%2Co%3Dorvena'
demo_requests=(
  "POST /authentication/login userName=demo&password=demo"
  "GET /portal/dt"
  "GET /portal/dt?htmlsk.setSelected=htmlsk%2Fpersonal&htmlsk/personal.setSelected=htmlsk%2Fpersonal%2FmyOrvena&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage&htmlsk/personal/myOrvena/usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage%2Fnul&last=false"
  "POST /portal/dt?action=process&provider=PortletWindowProcessChannel&windowProvider.targetPortletChannel=htmlsk/personal/myOrvena/usage/nul/CurrentUsage&containerName=htmlsk/personal/myOrvena/usage/nul&windowProvider.currentChannelMode=VIEW&window.portletAction=RENDER&sk.selfcare.portal.core.RenderAction=show hierarchyDN=$customer&categoryDN=$customer&contractID=$contract"
  "GET /portal/dt?last=false&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Febill&htmlsk/personal/myOrvena/ebill.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Febill%2Finvoices"
  "GET /selfcare/ebill/invoices?root=4711-ebill-2026"
  "POST /portal/dt?last=false&htmlsk/personal/myOrvena.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage&htmlsk/personal/myOrvena/usage.setSelected=htmlsk%2Fpersonal%2FmyOrvena%2Fusage%2Fdatadevice id=ZTE0012345&imageField.x=17&imageField.y=9"
  "GET /authentication/logout"
)

# Stores the demo account in the client's settings folder.
store_demo_account() {
  ORVENA_PASSWORD=demo "$build/cli/orvena-cli" "${client_args[@]}" accounts add demo \
    --usage --invoices --fast --sn ZTE0012345 --password >/dev/null
}

# Microseconds since the epoch.
now_us() {
  local t=$EPOCHREALTIME
  echo "${t/./}"
}

# "median (min..max, n=N)" of the numbers on standard input, with the given decimals.
summary() {
  sort -g | awk -v d="${1:-1}" '{ v[NR] = $1 }
    END {
      if (NR == 0) { print "n/a"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.*f (%.*f..%.*f, n=%d)\n", d, m, d, v[1], d, v[NR], NR
    }'
}

# The median alone.
median() {
  summary "${1:-3}" | cut -d' ' -f1
}

machine_load() {
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
}
