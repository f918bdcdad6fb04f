#!/usr/bin/env bash
# The window program against the least a Qt program does: `orvena`, bench/bare_window (one
# empty QMainWindow) and bare_window_linked (the same window, made to load every shared
# library orvena loads) are started in turn with the same flags and the same probe plugin
# (bench/paint_probe.cpp), which reports the first paint and the peak resident memory.
#   time:   start to first painted window, QT_QPA_PLATFORM=offscreen
#   memory: peak resident memory under Xvfb; orvena after a demo download against
#           orvena-portal (the probe presses "Stiahnuť výpis"), the anchors after their
#           first paint; orvena is also measured at its first paint, for comparison, and
#           against bench/download_anchor: the text anchor shown after the download's
#           requests made with libcurl and a row written to SQLite, the memory that the
#           download's libraries cost any program
# Ratios are reported against the bare window (the target), against the linked anchor
# (what orvena costs beyond the loader's and the libraries' price) and against the linked
# anchor showing one line of text (beyond what any window that shows a word pays: the font
# configuration, the font and its shaping).
#
#   bench/startup.sh [--pairs N] [--memory-pairs M] [--no-build]
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=15
memory_pairs=5
no_build=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --pairs) pairs=$2; shift 2 ;;
    --memory-pairs) memory_pairs=$2; shift 2 ;;
    --no-build) no_build=1; shift ;;
    *) echo "usage: bench/startup.sh [--pairs N] [--memory-pairs M] [--no-build]" >&2; exit 2 ;;
  esac
done
source bench/bench_lib.sh

build_targets orvena orvena-cli orvena-portal bare_window bare_window_linked download_anchor \
  orvena_paint_probe
start_portal
store_demo_account

export QT_PLUGIN_PATH="$PWD/$build/bench/plugins"
export QT_QPA_GENERIC_PLUGINS=orvenaprobe
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# Runs one program under the probe; prints "milliseconds-to-first-paint peak-KiB".
probe() {
  local mode=$1 program=$2
  shift 2
  local start
  start=$(now_us)
  ORVENA_PROBE=$mode "$program" "$@" >/dev/null 2>"$work/probe.err" || true
  local line
  line=$(grep -m1 '^probe:' "$work/probe.err") || {
    echo "startup.sh: $program reported nothing" >&2
    cat "$work/probe.err" >&2
    exit 1
  }
  sed -n 's/.*first-paint-us=\([0-9]*\) peak-rss-kib=\([0-9]*\).*/\1 \2/p' <<<"$line" |
    awk -v s="$start" '{ printf "%.1f %d\n", ($1 - s) / 1000, $2 }'
}

orvena=("$build/app/orvena" "${client_args[@]}")
bare=("$build/bench/bare_window")
linked=("$build/bench/bare_window_linked")
text=("$build/bench/bare_window_linked" --text)
origin="https://$portal_host:$https_port"
for request in "${demo_requests[@]}"; do
  read -r method path body <<<"$request"
  echo "$method $origin$path${body:+ $body}"
done >"$work/anchor.requests"
fetch=("$build/bench/download_anchor" --requests "$work/anchor.requests" --ca-file "$work/ca.pem"
  --resolve "$portal_host:$https_port:127.0.0.1" --history "$work/anchor.sqlite3")

# Rounds of the programs, the order turning each round so that a drift of the load falls on
# all of them; appends "orvena-value bare-value linked-value text-value [orvena-paint-value]"
# per round to $out. Column $column of the probe's line is taken (1: time, 2: memory). With
# orvena_mode download a fifth run, orvena to its first paint only, tells the window's
# memory from the download's, and a sixth, the download anchor, the download's libraries
# from our code.
pairs_of() {
  local count=$1 column=$2 orvena_mode=$3 out=$4
  local i k programs=4
  local -a v
  [[ $orvena_mode == paint ]] || programs=6
  : >"$out"
  for ((i = 0; i < count; ++i)); do
    v=()
    for ((k = 0; k < programs; ++k)); do
      case $(((i + k) % programs)) in
        0) v[0]=$(probe "$orvena_mode" "${orvena[@]}") ;;
        1) v[1]=$(probe paint "${bare[@]}") ;;
        2) v[2]=$(probe paint "${linked[@]}") ;;
        3) v[3]=$(probe paint "${text[@]}") ;;
        4) v[4]=$(probe paint "${orvena[@]}") ;;
        5) v[5]=$(probe paint "${fetch[@]}") ;;
      esac
    done
    for ((k = 0; k < programs; ++k)); do cut -d' ' -f"$column" <<<"${v[k]}"; done |
      paste -sd' ' >>"$out"
  done
}

report() {
  local what=$1 unit=$2 scale=$3 file=$4
  echo "$what, orvena, $unit:         $(awk -v k="$scale" '{ print $1 / k }' "$file" | summary 1)"
  echo "$what, bare, $unit:           $(awk -v k="$scale" '{ print $2 / k }' "$file" | summary 1)"
  echo "$what, linked anchor, $unit:  $(awk -v k="$scale" '{ print $3 / k }' "$file" | summary 1)"
  echo "$what, with text, $unit:      $(awk -v k="$scale" '{ print $4 / k }' "$file" | summary 1)"
  echo "$what, ratio to bare:        $(awk '{ print $1 / $2 }' "$file" | summary 2)  (target <= 1.5)"
  echo "$what, ratio to linked:      $(awk '{ print $1 / $3 }' "$file" | summary 2)  (ours and the text)"
  echo "$what, ratio to text:        $(awk '{ print $1 / $4 }' "$file" | summary 2)  (ours)"
  echo "$what, linked to bare:       $(awk '{ print $3 / $2 }' "$file" | summary 2)  (the libraries)"
  echo "$what, text to linked:       $(awk '{ print $4 / $3 }' "$file" | summary 2)  (one line of text)"
  if [[ -n "$(awk 'NF >= 5' "$file")" ]]; then
    echo "$what, orvena at first paint, $unit:  $(awk -v k="$scale" '{ print $5 / k }' "$file" | summary 1)"
    echo "$what, at first paint to linked:  $(awk '{ print $5 / $3 }' "$file" | summary 2)"
    echo "$what, at first paint to text:    $(awk '{ print $5 / $4 }' "$file" | summary 2)"
    echo "$what, download anchor, $unit:    $(awk -v k="$scale" '{ print $6 / k }' "$file" | summary 1)"
    echo "$what, download anchor to bare:   $(awk '{ print $6 / $2 }' "$file" | summary 2)  (the download's libraries and a line of text)"
    echo "$what, ratio to download anchor:  $(awk '{ print $1 / $6 }' "$file" | summary 2)  (ours)"
  fi
}

# The anchor is only fair while it loads what orvena loads: both lists must be the same.
libraries() { ldd "$1" | awk '{ print $1 }' | sort; }
if ! diff <(libraries "${orvena[0]}") <(libraries "${linked[0]}") >"$work/libs.diff"; then
  echo "startup.sh: bare_window_linked does not load the libraries orvena loads:" >&2
  cat "$work/libs.diff" >&2
  exit 1
fi
echo "shared libraries at start: orvena $(libraries "${orvena[0]}" | wc -l)," \
  "linked anchor $(libraries "${linked[0]}" | wc -l), bare $(libraries "${bare[0]}" | wc -l)"

echo "$(machine_load) before"

QT_QPA_PLATFORM=offscreen probe paint "${orvena[@]}" >/dev/null  # warm the file cache
QT_QPA_PLATFORM=offscreen probe paint "${bare[@]}" >/dev/null
QT_QPA_PLATFORM=offscreen probe paint "${linked[@]}" >/dev/null
QT_QPA_PLATFORM=offscreen probe paint "${text[@]}" >/dev/null
QT_QPA_PLATFORM=offscreen pairs_of "$pairs" 1 paint "$work/time.pairs"

# One X server for all the memory runs; no window manager, as in the GUI checks.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
stop_xvfb() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
cleanup_hooks+=(stop_xvfb)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
QT_QPA_PLATFORM=xcb pairs_of "$memory_pairs" 2 download "$work/memory.pairs"
# Every memory run of orvena must have downloaded the statements; the download anchor signs
# out once per run as well (and ends with an error where a request of it fails).
downloads=$(grep -c 'https GET /authentication/logout' "$work/portal.log" || true)
((downloads >= 2 * memory_pairs)) || {
  echo "startup.sh: only $downloads of $((2 * memory_pairs)) downloads reached the sign-out" >&2
  exit 1
}

echo "$(machine_load) after"
report "first paint" ms 1 "$work/time.pairs"
report "peak memory" MiB 1024 "$work/memory.pairs"
