// Mounts the file systems around a booted installer image.
#include "nestmount/NestMount.h"
#include "platform/LinuxNestPlatform.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromUtf8(argv[i]);
    // Tests point the tool at a fake system tree.
    QString root = qEnvironmentVariable("SALVORA_NESTMOUNT_ROOT");
    if (root.isEmpty())
        root = QStringLiteral("/");
    LinuxNestPlatform platform(root);
    NestMount tool(platform);
    const int result = tool.Run(args);
    const QByteArray out = tool.out.toUtf8(), err = tool.err.toUtf8();
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
    return result;
}
