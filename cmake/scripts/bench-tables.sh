#!/usr/bin/env bash
# Writes the tables of a whole `make bench` run as Markdown (to standard output), with the date, the machine
# and the command that made them: docs/benchmark-tables.md is this script's output, so that the figures
# there are always a run's. Usage: bench-tables.sh OUTPUT-OF-THE-RUN
set -euo pipefail
out="$1"
strip() { sed -e 's/\x1b\[[0-9;]*m//g' "$out"; }
echo "# Benchmark tables"
echo
echo "Written by \`make bench\` itself at the end of its last whole run; edits here are lost at the next one."
echo
echo "- Date: $(date -u +%Y-%m-%d)"
echo "- Machine: $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) processors, $(uname -m); the run pinned to one"
echo "- Build: the Release build in build/bench ($(g++ --version | head -n 1))"
echo "- Command: \`make bench\`"
echo
echo "## The benchmarks' own rows (the programs' time and memory: Analyse, AnalyseMemory, RenderMemory, StationCallback)"
echo
echo '```'
# Each kept row under the header of its own columns, the other benchmarks' headers left out.
strip | awk '/^Benchmark/ { header = $0; next }
    /^(Analyse|AnalyseMemory|RenderMemory|StationCallback)\// { if (header != shown) { print header; shown = header }; print }'

echo '```'
echo
echo "## The summary tables"
echo
echo '```'
strip | sed -n '/^Upsampling floor/,$p'
echo '```'
