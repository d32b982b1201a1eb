// Adds entries (one folder in ten) through the result store, once without a
// window and once into a real folder tree from a scan thread, and prints
// entries per second, peak memory and whether adding stays linear. Then times
// Find and Find Next for a name near the end of the store beside grep over a
// listing of the same names.
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/FindFile.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const char* const kNames[] = {"IMG_%1.JPG", "doc%1.pdf", "song%1.mp3", "clip%1.mov", "note%1.txt",
                              "data%1.xyz", "mail%1.eml", "arch%1.zip", "raw%1.cr2"};

// Folder f (1-based) lies under folder f / 8; nine files follow each folder.
void AddEntries(ResultStore& store, quint32 entries)
{
    GlobalApp& app = App();
    app.dwScanCountC = 1;
    store.CreateTreeRoot(kModeFat);
    std::vector<char16_t> name(256, 0);
    quint32 folders = 0;
    for (quint32 i = 0; i < entries; ++i) {
        tagNTDIR r{};
        r.dwId = i + 2;
        r.llLocation = i + 2;
        r.bFileSystemCode = 1;
        QString text;
        if (i % 10 == 0) {
            ++folders;
            r.bAttributes = 0x10;
            r.dwParentId = folders < 8 ? 1 : folders / 8 * 10 - 8;
            text = QStringLiteral("Folder %1").arg(folders);
        } else {
            r.bAttributes = 0x20;
            r.llSize = 4096;
            r.dwParentId = (folders - 1) * 10 + 2;
            text = QString::fromLatin1(kNames[i % 9]).arg(i);
        }
        std::copy(text.utf16(), text.utf16() + text.size(), name.begin());
        name[size_t(text.size())] = 0;
        app.dwScanCountC += 1;
        store.AddEntryToTree(&r, name.data(), kModeFat);
    }
}

double TimeStore(quint32 entries)
{
    ResultStore store;
    store.ResetScanState();
    QElapsedTimer clock;
    clock.start();
    AddEntries(store, entries);
    const double seconds = clock.nsecsElapsed() / 1e9;
    store.ClearResultLists();
    return seconds;
}

double TimeTree(quint32 entries)
{
    auto window = std::make_unique<ScanResults>();
    window->ResetScanState();
    QElapsedTimer clock;
    clock.start();
    QThread* worker = QThread::create([&] { AddEntries(*window, entries); });
    worker->start();
    while (!worker->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker->wait();
    const double seconds = clock.nsecsElapsed() / 1e9;
    delete worker;
    window->ClearResultLists();
    return seconds;
}

// Seconds of one Find of the last "raw" file's name, one Find Next (which
// walks on to the end and finds nothing more) and grep -i -F over the names.
struct FindTimes {
    double find = 0, next = 0, grep = 0;
};

FindTimes TimeFind(quint32 entries)
{
    ResultStore store;
    store.ResetScanState();
    AddEntries(store, entries);
    quint32 last = entries - 1;
    while (last % 10 == 0 || last % 9 != 8)
        --last;
    const QString text = QString::fromLatin1(kNames[8]).arg(last);
    App().bListMode = 1;
    FindTimes times;
    FindFile finder;
    QElapsedTimer clock;
    clock.start();
    finder.Find(text);
    times.find = clock.nsecsElapsed() / 1e9;
    clock.restart();
    finder.FindNext(text);
    times.next = clock.nsecsElapsed() / 1e9;

    QTemporaryDir dir;
    QFile listing(dir.filePath(QStringLiteral("names.txt")));
    listing.open(QIODevice::WriteOnly);
    for (quint32 i = 0; i < entries; ++i)
        listing.write((i % 10 ? QString::fromLatin1(kNames[i % 9]).arg(i) : QStringLiteral("Folder %1").arg(i))
                          .toUtf8() + '\n');
    listing.close();
    clock.restart();
    QProcess::execute(QStringLiteral("grep"), {QStringLiteral("-i"), QStringLiteral("-F"), QStringLiteral("-q"),
                                               text, listing.fileName()});
    times.grep = clock.nsecsElapsed() / 1e9;
    store.ClearResultLists();
    App().bListMode = 0;
    return times;
}

long PeakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

bool Report(const char* label, double small, double large, quint32 smallCount, quint32 largeCount)
{
    const double ratio = large / small;
    std::printf("%-6s %8u entries: %7.2f s  %10.0f entries/s\n", label, smallCount, small, smallCount / small);
    std::printf("%-6s %8u entries: %7.2f s  %10.0f entries/s\n", label, largeCount, large, largeCount / large);
    const bool linear = ratio <= 12.0;
    std::printf("%-6s time ratio %.1f (limit 12): %s\n", label, ratio, linear ? "linear" : "NOT LINEAR");
    return linear;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr quint32 kSmall = 100000;
    constexpr quint32 kLarge = 1000000;

    const double storeSmall = TimeStore(kSmall);
    const double storeLarge = TimeStore(kLarge);
    const double treeSmall = TimeTree(kSmall);
    const double treeLarge = TimeTree(kLarge);

    bool linear = Report("store", storeSmall, storeLarge, kSmall, kLarge);
    linear = Report("tree", treeSmall, treeLarge, kSmall, kLarge) && linear;
    std::printf("peak memory: %ld MiB\n", PeakMemoryMiB());
    const FindTimes findSmall = TimeFind(kSmall);
    const FindTimes findLarge = TimeFind(kLarge);
    for (const auto& [count, t] : {std::pair{kSmall, findSmall}, std::pair{kLarge, findLarge}})
        std::printf("find   %8u entries: Find %.3f s  Find Next %.3f s  grep -i -F %.3f s\n", count, t.find, t.next,
                    t.grep);
    std::printf("find   time ratio %.1f for 10x the entries\n", findLarge.find / findSmall.find);
    return linear ? 0 : 1;
}
