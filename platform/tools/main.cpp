// One program for every system tool the programs run: it is installed under
// each tool's name and answers as the tool that it was started as.
#include "platform/tools/StandIn.h"

#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString tool = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();

    static const struct { const char* name; int (*run)(const QStringList&, ToolOutput*); } kTools[] = {
        {"diskutil", Diskutil}, {"gpt", Gpt}, {"pdisk", Pdisk}, {"fdisk", Fdisk},
        {"sw_vers", SwVers}, {"csrutil", Csrutil}, {"ioreg", Ioreg},
        {"system_profiler", SystemProfiler},
        {"hfs.util", HfsUtil}, {"mount_hfs", MountHfs}, {"fsck_hfs", FsckHfs},
    };
    ToolOutput o;
    int status = -1;
    for (const auto& t : kTools)
        if (tool == QLatin1String(t.name))
            status = t.run(args, &o);
    if (status < 0)
        status = Refuse(tool, args, &o);
    const QByteArray out = o.out.toUtf8(), err = o.err.toUtf8();
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    std::fwrite(err.constData(), 1, static_cast<size_t>(err.size()), stderr);
    return status;
}
