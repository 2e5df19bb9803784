#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs base64_bench (our decoder and coreutils `base64 -d` on the same 64 MiB
# of CR LF-wrapped Base64, in one run) and prints the decoded-output rates
# and their ratios, by wall time and by each decoder's own CPU time (which
# other load on the machine skews less).
# Usage: bench/base64_vs_coreutils.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${PW_BUILD_DIR:-$root/build}}
bench=$build/bin/base64_bench
[ -x "$bench" ] || { echo "no $bench: build first (scripts/build)" >&2; exit 1; }

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=console --benchmark_out_format=json --benchmark_out="$json" >&2

python3 - "$json" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"].split("/")[0]: r for r in runs if r.get("aggregate_name") == "median"}

def wall(name):
    """Decoded bytes per second of wall time."""
    return median[name]["bytes_per_second"]

def cpu(name):
    """Decoded bytes per second of the decoder's own CPU time."""
    r = median[name]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[r["time_unit"]]
    seconds = r["child_cpu_s"] if "child_cpu_s" in r else r["cpu_time"] * scale
    return wall(name) * r["real_time"] * scale / seconds

ours = "BM_Base64Decode"
print(f"{'GB/s of decoded output (median of 5)':42s}{'wall':>8s}{'own CPU':>10s}")
for name, label in ((ours, "Base64Decode, CR LF input"),
                    ("BM_Base64StreamDecoder", "Base64StreamDecoder, CR LF input"),
                    ("BM_CoreutilsBase64DecodeSameInput", "base64 -d -i, the same CR LF input"),
                    ("BM_CoreutilsBase64DecodeLfInput", "base64 -d, the same lines with LF only")):
    print(f"{label:42s}{wall(name) / 1e9:8.3f}{cpu(name) / 1e9:10.3f}")
for name, label in (("BM_CoreutilsBase64DecodeSameInput", "base64 -d -i"),
                    ("BM_CoreutilsBase64DecodeLfInput", "base64 -d (LF only)")):
    print(f"Base64Decode / {label:27s}{wall(ours) / wall(name):7.2f}x wall {cpu(ours) / cpu(name):6.2f}x CPU")
EOF
