#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on a scratch corpus seeded from the
# checked-in one. Usage: run-fuzz.sh TARGET WORK_DIR SEED_DIR SECONDS
set -euo pipefail
target=$1 work=$2 seed=$3 seconds=$4
rm -rf "$work"
mkdir -p "$work"
dirs=("$work")
[ -d "$seed" ] && dirs+=("$seed")
exec "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/" "${dirs[@]}"
