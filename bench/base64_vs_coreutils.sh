#!/usr/bin/env bash
# Runs base64_bench (our decoder and coreutils `base64 -d` on the same 64 MiB
# of CR LF-wrapped Base64, in one run) and prints the decoded-output rates
# and their ratio. Usage: bench/base64_vs_coreutils.sh [build-dir]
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
rate = {r["run_name"].split("/")[0]: r["bytes_per_second"] for r in runs if r.get("aggregate_name") == "median"}
ours = rate["BM_Base64Decode"]
print(f"Base64Decode (CR LF input):          {ours / 1e9:6.3f} GB/s decoded")
print(f"Base64StreamDecoder (CR LF input):   {rate['BM_Base64StreamDecoder'] / 1e9:6.3f} GB/s decoded")
for name, label in (("BM_CoreutilsBase64DecodeSameInput", "base64 -d -i, same CR LF input"),
                    ("BM_CoreutilsBase64DecodeLfInput", "base64 -d, same lines with LF only")):
    print(f"coreutils {label + ':':36s}{rate[name] / 1e9:6.3f} GB/s decoded   ratio {ours / rate[name]:.2f}x")
EOF
