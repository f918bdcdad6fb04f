#!/usr/bin/env bash
# Where two programs' resident memory differs: sums the resident size of each mapped file
# (libraries by name, without their version) and of the heap, the stacks and the anonymous
# mappings in two copies of /proc/PID/smaps, and lists the largest differences, A less B.
# The copies come from the probe: ORVENA_PROBE_SMAPS=FILE (bench/paint_probe.cpp).
#
#   bench/smaps_diff.sh A.smaps B.smaps [LINES]
set -euo pipefail
(($# >= 2)) || { echo "usage: bench/smaps_diff.sh A.smaps B.smaps [LINES]" >&2; exit 2; }
lines=${3:-20}
sums() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      name = NF >= 6 ? $6 : "[anonymous]"
      sub(/.*\//, "", name)
      sub(/\.so[.0-9]*$/, ".so", name)
      next
    }
    /^Rss:/ { kib[name] += $2 }
    END { for (n in kib) print n, kib[n] }' "$1" | sort
}
join -a1 -a2 -e0 -o 0,1.2,2.2 <(sums "$1") <(sums "$2") |
  awk -v a="$1" -v b="$2" '
    { d = $2 - $3; ta += $2; tb += $3; row[NR] = sprintf("%-36s %8d %8d %+8d", $1, $2, $3, d); delta[NR] = d }
    END {
      printf "%-36s %8s %8s %8s\n", "mapping (KiB)", "A", "B", "A-B"
      printf "%-36s %8d %8d %+8d\n", "all", ta, tb, ta - tb
      fflush()
      for (i = 1; i <= NR; ++i) print delta[i] "\t" row[i] | "sort -t\"\t\" -k1,1 -rn | cut -f2"
    }' | head -n "$((lines + 2))"
