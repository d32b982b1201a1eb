#pragma once
#include "repair/engine/ThreadBootableTool.h"

#include <QString>

namespace mendora {

// The system queries of the bootable panel. Each reads its tool's output in
// memory; none runs on the GUI thread.

// The mount point that `diskutil info` prints; empty when it prints none.
QString MountPointOf(const QString& diskutilInfo);
// The mount point of the volume with that BSD name (disk2s1); empty when none.
QString GetExactVolumeName(const QString& bsdName);

// The release that `sw_vers` prints on its "ProductVersion" line; empty when none.
QString ReleaseOf(const QString& swVersOutput);
QString GetBootOSVersion();

// The start method of the release procedure for a release text: 10.4 to 10.13
// by their numbers, 10.10 and its updates the 10.10 one; null for anything else,
// which no procedure builds.
ThreadBootableTool::StartMethod ProcedureFor(const QString& release);

// The bar value of a measured system copy: `usedBytes` against the 9.5 GiB a
// complete copy takes, in whole percent.
int MeasuredProgress(qint64 usedBytes);

} // namespace mendora
