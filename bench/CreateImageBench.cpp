// Images a file through the imaging thread and prints the rate; run by
// bench/create-image.sh beside dd on the same source.
#include "common/Drive.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/image/QCreateImageThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE IMAGE\n", argv[0]);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const qint64 bytes = QFileInfo(source).size();
    auto record = std::make_unique<Drive>();
    record->dwKind = 1;
    record->dwSectorSize = 512;
    record->dwDevicePathBytes = SetUtf16Field(record->DevicePath, sizeof record->DevicePath, source);
    App().m_pCurrentDrive = record.get();

    QCreateImageThread thread;
    bool ok = false;
    QObject::connect(&thread, &QCreateImageThread::OnCreateImageSuccess, &thread, [&ok] { ok = true; },
                     Qt::DirectConnection);
    thread.SetImagePaths(QStringLiteral("0"), QString::number(bytes / 512));
    QElapsedTimer clock;
    clock.start();
    thread.StartThread(QString::fromLocal8Bit(argv[2]));
    thread.wait();
    const double seconds = clock.nsecsElapsed() / 1e9;
    App().m_pCurrentDrive = nullptr;
    std::printf("QCreateImageThread: %lld bytes in %.3f s, %.2f GB/s%s\n", static_cast<long long>(bytes), seconds,
                bytes / seconds / 1e9, ok ? "" : " (job did not succeed)");
    return ok ? 0 : 1;
}
