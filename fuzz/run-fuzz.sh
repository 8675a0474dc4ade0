#!/usr/bin/env bash
# Runs one fuzz target on a scratch corpus seeded from the checked-in one: every
# committed input first, then new inputs for at most SECONDS, and at most RUNS runs in
# all when RUNS is given. The random seed is fixed, so a run that finds a fault can be
# repeated. Usage: run-fuzz.sh TARGET WORK_DIR SEED_DIR SECONDS [RUNS]
set -euo pipefail
target=$1 work=$2 seed=$3 seconds=$4 runs=${5:--1}
rm -rf "$work"
mkdir -p "$work"
dirs=("$work")
[ -d "$seed" ] && dirs+=("$seed")
exec "$target" -seed=1 -runs="$runs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/" "${dirs[@]}"
