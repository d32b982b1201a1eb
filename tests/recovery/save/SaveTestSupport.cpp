#include "SaveTestSupport.h"

#include "TestSupport.h"
#include "recovery/app/GlobalApp.h"
#include "recovery/results/tagNTDIR.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

ScannedVolume::ScannedVolume(const QString& fixture, bool apm, bool hfs, quint64 sectors)
{
    GlobalApp& app = App();
    app.bQuickScan = 1;
    app.bDeepScan = 0;
    app.bAllCategories = 1;
    app.bStopFlag = 0;
    app.bRecoverEverything = 1;
    app.BuildExtensionList();
    app.bListMode = 1;
    app.m_hashEntryAux.clear();
    store.ResetScanState();
    const QString image = FixturePath(fixture);
    quint64 length = sectors ? sectors : quint64(QFile(image).size() / 512);
    if (apm) {
        EXPECT_TRUE(MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), &start, &length));
    }
    volume = std::make_unique<HfsTestVolume>(image, start, length, 512, hfs);
    volume->fs.SetResultStore(&store);
    EXPECT_TRUE(volume->fs.OpenVolume()) << fixture.toStdString();
    volume->fs.BuildResultTrees();
    app.m_pMacFileSys = &volume->fs;
}

ScannedVolume::~ScannedVolume()
{
    GlobalApp& app = App();
    app.m_pMacFileSys = nullptr;
    store.ClearResultLists();
    app.m_mapMac.clear();
    app.m_hashEntryAux.clear();
    app.bQuickScan = app.bDeepScan = app.bStopFlag = 0;
    app.bRecoverEverything = 0;
    app.BuildExtensionList();
    app.bListMode = 0;
    app.bBusy = 0;
    app.bSkip = app.bSkipAll = app.bRename = app.bRenameAll = app.bOverwrite = app.bOverwriteAll = 0;
    app.m_CurrentMarkedTotals = ListCounters();
}

namespace {

const tagNTDIR* FolderEntry(quint32 id)
{
    const auto& byId = App().m_hashEntryById;
    for (auto it = byId.constFind(id); it != byId.cend() && it.key() == id; ++it)
        if (it.value()->bAttributes & 0x10)
            return it.value();
    return nullptr;
}

} // namespace

QString ScannedVolume::EntryPath(const tagNTDIR* e)
{
    const tagNTDIR* root = App().m_pEntryList;
    QString path = QString::fromUtf16(e->pName, ResultStore::NameLength(e->pName));
    quint32 parent = e->dwParentId;
    for (int depth = 0; root && parent != root->dwId && depth < 256; ++depth) {
        const tagNTDIR* folder = FolderEntry(parent);
        if (!folder)
            break;
        path = QString::fromUtf16(folder->pName, ResultStore::NameLength(folder->pName)) + QLatin1Char('/') + path;
        parent = folder->dwParentId;
    }
    return path;
}

quint32 ScannedVolume::Mark(const QStringList& prefixes)
{
    quint32 files = 0;
    const tagNTDIR* root = App().m_pEntryList;
    // A scan leaves everything marked; the test marks what it names.
    for (tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext)
        e->bCheckState = e->bCheckStateFileList = e->bCheckStateFiltered = 1;
    for (tagNTDIR* e = root ? root->pNext : nullptr; e; e = e->pNext) {
        const QString path = EntryPath(e);
        for (const QString& p : prefixes) {
            if (path == p || path.startsWith(p + QLatin1Char('/'))) {
                e->bCheckState = 2;
                files += (e->bAttributes & 0x10) ? 0 : 1;
                break;
            }
            if (p.startsWith(path + QLatin1Char('/')) && (e->bAttributes & 0x10) && e->bCheckState != 2)
                e->bCheckState = 3;
        }
    }
    return files;
}

QMap<QString, QByteArray> FilesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        files.insert(path.mid(folder.size() + 1), f.readAll());
    }
    return files;
}

quint32 MarkAll()
{
    quint32 files = 0;
    for (tagNTDIR* e = App().m_pEntryList; e; e = e->pNext) {
        e->bCheckState = 2;
        files += IsFolder(*e) ? 0 : 1;
    }
    return files;
}

QByteArray YesBytes(const QByteArray& text, int bytes)
{
    QByteArray out;
    while (out.size() < bytes)
        out += text + '\n';
    return out.left(bytes);
}

QMap<QString, QByteArray> IcatFiles(const QString& image, quint64 offset, const QString& under)
{
    QMap<QString, QByteArray> files;
    const QString listing = HostToolOutput(QStringLiteral("fls"),
        {QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-o"), QString::number(offset), image});
    for (const QString& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString path = line.section(QLatin1Char('\t'), 1);
        const QString inode = line.section(QLatin1Char(' '), 1).section(QLatin1Char(':'), 0, 0);
        if (!line.startsWith(QLatin1String("r/r")) || !(path == under || path.startsWith(under + QLatin1Char('/'))))
            continue;
        QProcess icat;
        icat.start(QStringLiteral("icat"), {QStringLiteral("-o"), QString::number(offset), image, inode});
        EXPECT_TRUE(icat.waitForFinished(60000)) << "icat is missing (scripts/setup-deps.sh installs sleuthkit)";
        files.insert(path, icat.readAllStandardOutput());
    }
    return files;
}

void RunSave(QSavingFilesThread& thread, const QString& destination, quint32 markedFiles, const SaveHooks& hooks)
{
    QList<QMetaObject::Connection> links;
    if (hooks.fileExists)
        links << QObject::connect(&thread, &QSavingFilesThread::FileExistAction, &thread,
                                  [&hooks](QChar* n, QChar* f) { hooks.fileExists(n, f); }, Qt::DirectConnection);
    if (hooks.abort)
        links << QObject::connect(&thread, &QSavingFilesThread::AbortSaving, &thread,
                                  [&hooks](QString, int* a) { hooks.abort(a); }, Qt::DirectConnection);
    if (hooks.readError)
        links << QObject::connect(&thread, &QSavingFilesThread::ErrorInfoMsg, &thread,
                                  [&hooks](int* r, int* c, QString) { hooks.readError(r, c); }, Qt::DirectConnection);
    ASSERT_TRUE(thread.StartThread(destination, 0, App().m_pEntryList, markedFiles));
    ASSERT_TRUE(thread.wait(300000));
    for (const auto& l : links)
        QObject::disconnect(l);
}
