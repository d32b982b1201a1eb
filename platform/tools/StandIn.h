#pragma once
#include "platform/BlockDevices.h"
#include "platform/tools/BlkidFacts.h"

#include <QString>
#include <QStringList>

// The stand-ins for the system tools the programs run. Each answers the calls
// the programs make from Linux facts, writes its text to out and returns the
// exit status; a call it cannot serve writes why to err and returns non-zero.
struct ToolOutput {
    QString out;
    QString err;
};

int Diskutil(const QStringList& args, ToolOutput* o);
int Gpt(const QStringList& args, ToolOutput* o);
int Pdisk(const QStringList& args, ToolOutput* o);
int Fdisk(const QStringList& args, ToolOutput* o);
int SwVers(const QStringList& args, ToolOutput* o);
int Csrutil(const QStringList& args, ToolOutput* o);
int Ioreg(const QStringList& args, ToolOutput* o);
int SystemProfiler(const QStringList& args, ToolOutput* o);
int HfsUtil(const QStringList& args, ToolOutput* o);
int MountHfs(const QStringList& args, ToolOutput* o);
int FsckHfs(const QStringList& args, ToolOutput* o);

// Shared facts.
int Refuse(const QString& tool, const QStringList& args, ToolOutput* o);
QString MountPointOf(const QString& devNumber);          // empty when not mounted
bool FindMediumForArgument(const QString& arg, BlockMedium* medium);
// Text read from a disk, made safe for a line-oriented listing.
QString OneLine(const QString& text);
QString HumanSize(qint64 bytes);                          // "1.1 GB", decimal units
// The attributes of the HFS+ volume header a device or image holds (inside an
// HFS wrapper too), host order; false when it holds no readable header.
bool ReadHfsPlusAttributes(const QString& special, quint32* attributes);
bool IsJournaled(quint32 attributes);
qint64 InBlocks(qint64 sectors512, quint32 blockSize);    // 512-byte sectors to device blocks
