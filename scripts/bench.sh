#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them; figures go to standard output.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup-deps.sh"
build="$top/build/bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSALVORA_TESTS=OFF -DSALVORA_BENCH=ON
cmake --build "$build" --target salvora_result_bench salvora_hfs_bench mendora_rebuild_bench mendora_repair_bench -j4
"$build/bin/salvora_result_bench"
"$top/bench/hfs-quick-scan.sh" "$build/bin/salvora_hfs_bench" "$build/bin/mendora_rebuild_bench"
"$top/bench/hfs-orphan-chain.sh" "$build/bin/salvora_hfs_bench"
"$top/bench/thread-name-sweep.sh" "$build/bin/mendora_repair_bench"
"$top/bench/repair-pass.sh" "$build/bin/mendora_repair_bench"
cmake --build "$build" --target mendora_fork_shift_bench -j2 && "$top/bench/fork-shift-sweep.sh" "$build/bin/mendora_fork_shift_bench"
cmake --build "$build" --target salvora_fat_bench -j3
"$top/bench/fat-quick-scan.sh" "$build/bin/salvora_fat_bench"
cmake --build "$build" --target salvora_carving_bench salvora_header_file -j3
"$top/bench/carving.sh" "$build/bin/salvora_carving_bench" "$build/resources/HeaderFile.cfg"
"$top/bench/carving-audio.sh" "$build/bin/salvora_carving_bench" "$build/resources/HeaderFile.cfg"
cmake --build "$build" --target salvora_save_bench -j3
"$top/bench/save-files.sh" "$build/bin/salvora_save_bench"
cmake --build "$build" --target salvora_image_bench -j3
"$top/bench/create-image.sh" "$build/bin/salvora_image_bench"
cmake --build "$build" --target salvora_fat_deep_bench salvora_header_file -j3
"$top/bench/fat-deep-scan.sh" "$build/bin/salvora_fat_deep_bench" "$build/resources/HeaderFile.cfg"
cmake --build "$build" --target salvora_hfs_deep_bench salvora_header_file -j3
"$top/bench/hfs-deep-scan.sh" "$build/bin/salvora_hfs_deep_bench" "$build/resources/HeaderFile.cfg"
cmake --build "$build" --target salvora_ntfs_deep_bench salvora_header_file -j3
"$top/bench/ntfs-deep-scan.sh" "$build/bin/salvora_ntfs_deep_bench" "$build/resources/HeaderFile.cfg"
cmake --build "$build" --target salvora_fat_save_bench -j3
"$top/bench/save-fat-files.sh" "$build/bin/salvora_fat_save_bench"
cmake --build "$build" --target salvora_lostvolume_bench -j3
"$top/bench/lost-volume.sh" "$build/bin/salvora_lostvolume_bench"
cmake --build "$build" --target salvora_exfat_bench -j2 && "$top/bench/exfat-quick-scan.sh" "$build/bin/salvora_exfat_bench"
cmake --build "$build" --target salvora_failing_read_bench -j2 && "$top/bench/failing-reads.sh" "$build/bin/salvora_failing_read_bench"
cmake --build "$build" --target salvora_raw_deep_bench salvora_header_file -j3
"$top/bench/carving-many-types.sh" "$build/bin/salvora_raw_deep_bench" "$build/resources/HeaderFile.cfg"
cmake --build "$build" --target salvora_ntfs_bench -j3
"$top/bench/ntfs-long-run-list.sh" "$build/bin/salvora_ntfs_bench"
cmake --build "$build" --target salvora_drive_load_bench -j3
"$top/bench/drive-load.sh" "$build/bin/salvora_drive_load_bench"
