#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan+UBSan) and runs each for SECONDS:
#   fuzz/run.sh [SECONDS] [TARGET...]       (default 20 s; all targets)
# The corpora start from fuzz/seeds, tests/data and the pages orvena-portal serves, and grow
# in $build/fuzz-corpus. An input that crashes a target is kept in $build/fuzz-artifacts and
# fails the run. ORVENA_FUZZ_BUILD_DIR picks the build (default build-fuzz; an existing build
# configured with ORVENA_BUILD_FUZZ=ON is used as it is), ORVENA_FUZZ_SKIP_BUILD=1 skips the
# build, extra libFuzzer flags go in ORVENA_FUZZ_FLAGS.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
all=(usage contracts fast invoices worker_rules cookies settings update_feed)
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=("${all[@]}")
build=${ORVENA_FUZZ_BUILD_DIR:-build-fuzz}

if [[ -z ${ORVENA_FUZZ_SKIP_BUILD:-} ]]; then
  if ! grep -qs '^ORVENA_BUILD_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DORVENA_BUILD_FUZZ=ON -DORVENA_BUILD_GUI=OFF -DORVENA_BUILD_TESTS=OFF >/dev/null
  fi
  if ! cmake --build "$build" -j"$(nproc)" --target orvena_fuzz >"$build/fuzz-build.log" 2>&1; then
    grep -E -B2 -A12 'error|Error' "$build/fuzz-build.log" | head -80
    echo "fuzz: build failed; the whole log is $build/fuzz-build.log" >&2
    exit 1
  fi
fi

corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
logs=$build/fuzz-logs
mkdir -p "$corpus" "$artifacts" "$logs"
http_state=../shared/testdata/http-state
[[ -d $http_state ]] || http_state=
"$build/fuzz/fuzz_make_seeds" . "$corpus/seeds" $http_state >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
printf '%-13s %12s %9s %7s  %s\n' target executions exec/s cov result
for t in "${targets[@]}"; do
  mkdir -p "$corpus/$t"
  dirs=("$corpus/$t")
  for d in "fuzz/seeds/$t" "$corpus/seeds/$t"; do [[ -d $d ]] && dirs+=("$d"); done
  case $t in
    cookies | update_feed) dict=(-dict="fuzz/dict/$t.dict") ;;
    settings) dict=() ;;
    *) dict=(-dict=fuzz/dict/html.dict) ;;
  esac
  log=$logs/$t.log
  result=ok
  # shellcheck disable=SC2086
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "${dict[@]}" \
      ${ORVENA_FUZZ_FLAGS:-} "${dirs[@]}" >"$log" 2>&1; then
    result="FAILED ($log)"
    failed+=("$t")
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  printf '%-13s %12s %9s %7s  %s\n' "$t" "${runs:-?}" "${speed:-?}" "${cov:-?}" "$result"
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz: ${failed[*]} failed; inputs in $artifacts:" >&2
  ls "$artifacts" >&2
  for t in "${failed[@]}"; do grep -E -A25 '^==[0-9]+==|runtime error|deadly signal' "$logs/$t.log" | head -40 >&2; done
  exit 1
fi
