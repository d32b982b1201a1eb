#!/usr/bin/env bash
# Reads a 64 MiB disk image one in a hundred of whose sectors fail, with the
# window reader and with ddrescue over the same failing source, in one run;
# prints both times and how many reads the source received from each.
set -euo pipefail
. "$(dirname "$0")/bench-lib.sh"
bench=${1:?usage: failing-reads.sh PATH-TO-salvora_failing_read_bench [MiB]}
mib=${2:-64}
need_tools ddrescue
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((mib << 20)) /dev/urandom > "$work/disk.img"
"$bench" "$work/disk.img" "$(command -v ddrescue)"
