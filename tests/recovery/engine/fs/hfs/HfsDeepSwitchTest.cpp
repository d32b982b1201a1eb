#include "HfsTestVolume.h"
#include "../AppFlags.h"
#include "../ScanNotices.h"
#include "TestSupport.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/ResultStore.h"

#include <QDir>
#include <QMutexLocker>

#include <gtest/gtest.h>

namespace {

// An HFS Plus volume made by xorriso from an empty folder: it opens, and the
// quick scan finds no file in it (fls lists only the metadata files), so the
// scan turns to a deep scan unless the user stops while the notice is up.
class HfsDeepSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetScanFlags(true, false);
        App().bScannerFlagC = 0;
        store.ResetScanState();
    }
    void TearDown() override
    {
        store.ClearResultLists();
        GlobalApp& app = App();
        app.m_mapMac.clear();
        ClearScanFlags();
        QMutexLocker lock(&app.m_PhaseTextLock);
        app.strPhaseText.clear();
    }

    QString EmptyVolume(quint64* start, quint64* length)
    {
        const QString tree = dir.file(QStringLiteral("tree"));
        const QString image = dir.file(QStringLiteral("empty.iso"));
        EXPECT_TRUE(QDir().mkpath(tree));
        bool ok = false;
        const QString out = RunHost(QStringLiteral("xorriso"), {QStringLiteral("-as"), QStringLiteral("mkisofs"),
                                    QStringLiteral("-quiet"), QStringLiteral("-hfsplus"), QStringLiteral("-V"),
                                    QStringLiteral("EMPTY"), QStringLiteral("-o"), image, tree}, &ok);
        EXPECT_TRUE(ok) << "xorriso is needed: " << out.toStdString();
        EXPECT_TRUE(MmlsPartition(image, 512, QStringLiteral("Apple_HFS"), start, length));
        const QString fls = HostToolOutput(QStringLiteral("fls"), {QStringLiteral("-o"), QString::number(*start), image});
        for (const QString& line : fls.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_TRUE(line.contains(QLatin1Char('$'))) << "not a metadata file: " << line.toStdString();
        return image;
    }

    TempDir dir;
    ResultStore store;
    DeepSwitchLink link;
};

TEST_F(HfsDeepSwitch, StopWhileTheNoticeShowsEndsTheScanWithoutADeepPhase)
{
    quint64 start = 0, length = 0;
    const QString image = EmptyVolume(&start, &length);
    struct Case {
        bool stop;
        bool deep;   // a deep phase ran
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.stop ? "stopped" : "not stopped");
        App().bStopFlag = 0;
        App().bScannerFlagC = 0;
        link = DeepSwitchLink();
        link.stopOnNotice = c.stop;
        HfsTestVolume v(image, start, length, 512, false);
        v.fs.SetResultStore(&store);
        v.fs.SetResultsLink(&link);
        v.fs.StartScan();
        EXPECT_EQ(link.shown, 1);
        EXPECT_EQ(link.closed, 1);
        EXPECT_EQ(App().bDeepScan, 1);
        EXPECT_EQ(App().bScannerFlagC.load(), c.deep ? 1 : 0);
        // The quick scan's phases count to 2, the deep scan's to 4.
        EXPECT_EQ(PhaseText().endsWith(QStringLiteral(" of 4")), c.deep) << PhaseText().toStdString();
        store.ClearResultLists();
        store.ResetScanState();
    }
}

} // namespace
