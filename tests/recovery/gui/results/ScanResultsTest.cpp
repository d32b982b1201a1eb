#include "TestSupport.h"
#include "RunUntil.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/engine/results/QFilterThread.h"
#include "recovery/engine/results/QTreeExpandThread.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

tagNTDIR Folder(quint32 id, quint32 parent, quint8 fileSystem)
{
    tagNTDIR r{};
    r.dwId = id;
    r.dwParentId = parent;
    r.bAttributes = 0x10;
    r.bFileSystemCode = fileSystem;
    return r;
}

class ScanResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        window.ResetScanState();
    }
    void TearDown() override { window.ClearResultLists(); }

    TempDir settingsDir;
    ScanResults window;
};

TEST_F(ScanResultsTest, WorkerThreadBuildsTheFolderTree)
{
    // Folder i lies under folder i / 4 (the root for the first ones), files beside them.
    constexpr quint32 kFolders = 400;
    QThread* worker = QThread::create([this] {
        App().dwScanCountC = 1;
        window.CreateTreeRoot(kModeFat);
        for (quint32 id = 2; id < kFolders + 2; ++id) {
            App().dwScanCountC += 2;
            tagNTDIR folder = Folder(id, id / 4 < 2 ? 1 : id / 4, 1);
            std::vector<char16_t> name(256, 0);
            const QString text = QStringLiteral("D%1").arg(id);
            std::copy(text.utf16(), text.utf16() + text.size(), name.begin());
            window.AddEntryToTree(&folder, name.data(), kModeFat);
            tagNTDIR file = Folder(100000 + id, id, 1);
            file.bAttributes = 0x20;
            std::vector<char16_t> fileName{u'a', u'.', u'j', u'p', u'g', 0};
            window.AddEntryToTree(&file, fileName.data(), kModeFat);
        }
    });
    worker->start();
    ASSERT_TRUE(RunUntilFinished(worker)) << "the adding thread did not end";
    delete worker;

    MyLeftTreeWidget* tree = window.FolderTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(1), "1");
    EXPECT_TRUE(root->isExpanded());
    int items = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it, ++items) {
        QTreeWidgetItem* item = *it;
        EXPECT_EQ(item->checkState(0), Qt::Checked);
        EXPECT_EQ(item->text(5), "1");
        if (item != root) {
            EXPECT_EQ(item->parent()->text(1), item->text(2)) << item->text(0).toStdString();
            EXPECT_EQ(item->text(0), QStringLiteral("D%1").arg(item->text(1)));
        }
    }
    EXPECT_EQ(items, int(kFolders) + 1);   // files get no folder item
    EXPECT_EQ(App().m_hashEntryById.size(), int(2 * kFolders) + 1);
}

TEST_F(ScanResultsTest, ExpansionRequestsReachTheTree)
{
    App().dwScanCountC = 2;
    window.CreateTreeRoot(kModeFat);
    tagNTDIR folder = Folder(7, 1, 1);
    std::vector<char16_t> name{u'x', 0};
    window.AddEntryToTree(&folder, name.data(), kModeFat);
    tagNTDIR child = Folder(8, 7, 1);
    window.AddEntryToTree(&child, name.data(), kModeFat);
    QTreeWidgetItem* item = window.FolderTree()->FindItemById(7);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isExpanded());

    window.OnTreeItemExpand(99);   // shown nowhere: nothing changes
    window.OnTreeItemExpand(7);
    EXPECT_TRUE(item->isExpanded());
    window.OnTreeItemExpand(7);    // already open: stays open
    EXPECT_TRUE(item->isExpanded());
}

TEST(TreeWorkerThreadsTest, ExpandAndFilterSignals)
{
    QTreeExpandThread expand;
    std::atomic<unsigned long> expandedId{0};
    QObject::connect(&expand, &QTreeExpandThread::SetExpandTree, &expand,
                     [&](unsigned long id) { expandedId = id; }, Qt::DirectConnection);
    expand.StartThread(42);
    ASSERT_TRUE(expand.wait(5000));
    EXPECT_EQ(expandedId.load(), 42u);

    QFilterThread filter;
    std::atomic<int> started{0};
    QObject::connect(&filter, &QFilterThread::OnTreeFilterStart, &filter, [&] { ++started; },
                     Qt::DirectConnection);
    filter.start();
    ASSERT_TRUE(filter.wait(5000));
    filter.start();
    ASSERT_TRUE(filter.wait(5000));
    EXPECT_EQ(started.load(), 2);
}

} // namespace
