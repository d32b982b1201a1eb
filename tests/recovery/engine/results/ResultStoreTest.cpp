#include "TestSupport.h"

#include "common/Drive.h"
#include "recovery/engine/app/ExtensionItem.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/results/FileCategory.h"
#include "recovery/engine/results/ResultStore.h"
#include "recovery/engine/results/ResultTreeView.h"
#include "recovery/engine/results/tagNTDIR.h"
#include "recovery/engine/results/FakeTreeView.h"
#include "recovery/engine/results/FoundRecord.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

QString NodeName(const tagNTDIR* node)
{
    return node && node->pName ? QString::fromUtf16(node->pName) : QString();
}

// A fresh result list per test; preview settings in a private folder.
class ResultStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        SetShowPreview(false);
        store.ResetScanState();
    }
    void TearDown() override
    {
        store.ClearResultLists();
        GlobalApp& app = App();
        app.bStopFlag = 0;
        app.bDeepScan = 0;
        app.bAllCategories = 1;
        app.bPhotoCategory = 0;
        app.bLostHfsFolders = 0;
        app.m_pCurrentDrive = nullptr;
        app.m_pExtensionList = nullptr;
    }
    static void SetShowPreview(bool on)
    {
        QSettings settings(QStringLiteral("Corvane"), QStringLiteral("SalvoraInfo"));
        settings.setValue(QStringLiteral("ShowPreviewDuringScanning"), on);
        settings.sync();
    }
    // Counted as the scanners count before they hand an entry over.
    void Add(tagNTDIR record, const QString& name, int mode)
    {
        CountAsFound(record);
        auto buffer = Name(name);
        store.AddEntryToTree(&record, buffer.data(), mode);
    }
    void Root(int mode)
    {
        App().dwScanCountC += 1;
        store.CreateTreeRoot(mode);
    }
    static std::vector<tagNTDIR*> Entries(quint32 id)
    {
        const auto list = App().m_hashEntryById.values(id);
        return std::vector<tagNTDIR*>(list.begin(), list.end());
    }
    static tagNTDIR* Entry(quint32 id, quint8 fileSystem)
    {
        for (tagNTDIR* e : Entries(id))
            if (e->bFileSystemCode == fileSystem)
                return e;
        return nullptr;
    }

    TempDir settingsDir;
    FakeTreeView view;
    ResultStore store{&view};
};

TEST_F(ResultStoreTest, IndexesKeepEveryEntryOfAnId)
{
    Root(kModeFat);
    Add(Record(7, 1, true, 1), "fat", kModeFat);
    Add(Record(7, 5, true, 2), "ntfs", kModeNtfs);
    Add(Record(20, 7, false, 1, 10), "a.jpg", kModeFat);
    Add(Record(21, 7, false, 1, 10), "b.JPG", kModeFat);
    Add(Record(22, 7, false, 1, 10), "c.pdf", kModeFat);

    GlobalApp& app = App();
    EXPECT_EQ(app.m_hashEntryById.count(7), 2);
    EXPECT_EQ(app.m_hashParentById.values(7).size(), 2);
    EXPECT_EQ(app.m_hashChildrenByParent.count(1), 1);   // the FAT folder
    EXPECT_EQ(app.m_hashChildrenByParent.count(5), 1);   // the NTFS folder

    tagNTDIR* jpeg = Entry(20, 1);
    ASSERT_NE(jpeg, nullptr);
    const quint32 type = jpeg->dwFileTypeCode;
    EXPECT_NE(type, 0u);
    EXPECT_EQ(Value(jpeg->bFlags2 & 0x60), 0x60);
    EXPECT_EQ(Value(jpeg->bCheckState), 2);
    EXPECT_EQ(Value(jpeg->bCheckStateFileList), 2);
    EXPECT_TRUE(app.m_hashChildrenByParent.contains(7, jpeg));
    EXPECT_TRUE(app.m_hashChildrenByParent.contains(type, jpeg));
    EXPECT_EQ(app.m_hashEntryByKey.count(type), 2);
    EXPECT_EQ(app.m_listTypeCodes.count(type), 1);
    EXPECT_EQ(app.m_listTypeCodes.size(), 2);
    EXPECT_EQ(app.m_hashCategoryTypes.values(kCategoryPhotos), QList<quint32>{type});
    EXPECT_EQ(app.m_hashTypeIndex.size(), 2);
    EXPECT_EQ(app.m_hashTypeIndex.value(kCategoryDocument), kCategoryDocument);

    for (tagNTDIR* folder : Entries(7)) {
        EXPECT_EQ(Value(folder->dwFileTypeCode), 0u);
        EXPECT_FALSE(app.m_hashEntryByKey.values().contains(folder));
    }
    EXPECT_EQ(app.dwTreeValueA, 3);
    // Nodes are kept in the order they came, root first.
    EXPECT_EQ(Value(app.m_pEntryList->dwId), 1u);
    EXPECT_EQ(Value(app.m_pEntryListEnd->dwId), 22u);
    EXPECT_EQ(Value(app.m_pEntryListEnd->pPrev->dwId), 21u);
}

TEST_F(ResultStoreTest, MultiHashGivesTheLatestValueFirst)
{
    QMultiHash<quint32, quint32> hash;
    hash.insert(1, 10);
    hash.insert(1, 11);
    hash.insert(1, 12);
    EXPECT_EQ(hash.value(1), 12u);
    EXPECT_EQ(hash.values(1), (QList<quint32>{12, 11, 10}));
    EXPECT_EQ(hash.constFind(1).value(), 12u);
}

TEST_F(ResultStoreTest, ParentFixUpsByMode)
{
    struct Case {
        int mode;
        quint32 parent;
        quint32 expected;
    } cases[] = {
        {kModeFat, 0, 1}, {kModeExFat, 0, 1}, {kModeNtfs, 0, 5}, {kModeNtfs, 1, 5},
        {kModeNtfs, 9, 9}, {kModeHfs, 0, 2}, {kModeHfs, 1, 2}, {kModeHfs, 5, 2}, {kModeHfs, 6, 6},
    };
    Root(kModeHfs);
    App().dwScanCountC += 1;   // no placeholder folders here
    quint32 id = 100;
    for (const Case& c : cases) {
        tagNTDIR record = Record(++id, c.parent, false, 8);
        auto name = Name("f");
        store.AddEntryToTree(&record, name.data(), c.mode);
        EXPECT_EQ(Value(record.dwParentId), c.expected) << "mode " << c.mode << " parent " << c.parent;
        EXPECT_EQ(Value(record.bCheckState), 2);
    }
}

TEST_F(ResultStoreTest, NtfsEntriesWithoutIdAreTakenBack)
{
    Root(kModeNtfs);
    GlobalApp& app = App();
    Add(Record(0, 5, true, 2), "lost", kModeNtfs);
    EXPECT_EQ(app.dwScanCountC, 1u);
    EXPECT_EQ(app.dwScanCountB, 0u);
    EXPECT_FALSE(app.m_hashEntryById.contains(0));

    Add(Record(0, 1, false, 2, 100), "x.txt", kModeNtfs);
    EXPECT_EQ(app.dwFileCount, 0u);
    EXPECT_EQ(app.dwScanCountC, 1u);
    EXPECT_EQ(app.qwFoundSize, 0u);
    ASSERT_TRUE(app.m_hashEntryById.contains(0));
    EXPECT_EQ(Value(app.m_hashEntryById.value(0)->dwParentId), 5u);
}

TEST_F(ResultStoreTest, RootsByMode)
{
    struct Case {
        int mode;
        quint32 id;
        quint8 fileSystem;
    } cases[] = {{kModeFat, 1, 1}, {kModeNtfs, 5, 2}, {kModeExFat, 1, 4}, {kModeHfs, 2, 8}, {4, 0, 0}};
    Drive drive{};
    const quint32 bytes = SetUtf16Field(drive.DisplayName, sizeof drive.DisplayName, "Untitled");
    std::memcpy(&drive.dwNameBytes, &bytes, sizeof bytes);
    App().m_pCurrentDrive = &drive;
    App().bDeepScan = 1;
    for (const Case& c : cases) {
        store.ClearResultLists();
        view.items.clear();
        store.CreateTreeRoot(c.mode);
        const tagNTDIR* root = App().m_pEntryList;
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Value(root->dwId), c.id);
        EXPECT_EQ(Value(root->bFileSystemCode), c.fileSystem);
        EXPECT_EQ(Value(root->bAttributes), 0x10);
        EXPECT_EQ(NodeName(root), "Untitled");
        ASSERT_EQ(view.items.size(), 1u);
        EXPECT_TRUE(view.items[0].desc.root);
        EXPECT_EQ(view.items[0].parent, nullptr);
        EXPECT_EQ(root->pTreeItem, App().m_pRootItem);
        EXPECT_EQ(App().m_hashChildrenByParent.value(0), root);
    }
    EXPECT_EQ(App().bTreeFlag, 1);
    EXPECT_EQ(view.rootsShown.back(), true);
}

TEST_F(ResultStoreTest, EntriesBeforeTheRootAreDropped)
{
    Add(Record(3, 1, false, 1), "a.txt", kModeFat);
    EXPECT_EQ(App().m_pEntryList, nullptr);
    EXPECT_TRUE(App().m_hashEntryById.isEmpty());
}

TEST_F(ResultStoreTest, PlaceholderForAnUnseenParent)
{
    Root(kModeFat);
    tagNTDIR first = Record(30, 7, true, 1);   // while only the root is counted
    auto name = Name("DCIM");
    store.AddEntryToTree(&first, name.data(), kModeFat);
    const tagNTDIR* placeholder = Entry(7, 1);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(Value(placeholder->dwParentId), 1u);
    EXPECT_EQ(NodeName(placeholder), "Folder 7");
    EXPECT_EQ(App().m_hashParentByLocation.value(1), 1u);
    auto* placeholderItem = FakeTreeView::Of(placeholder->pTreeItem);
    EXPECT_EQ(placeholderItem->parent, App().m_pEntryList->pTreeItem);
    EXPECT_EQ(FakeTreeView::Of(Entry(30, 1)->pTreeItem)->parent, placeholder->pTreeItem);

    // Later a folder whose parent has no item is still shown, under the root.
    Add(Record(31, 99, true, 1), "orphan", kModeFat);
    EXPECT_FALSE(App().m_hashEntryById.contains(99));
    EXPECT_EQ(FakeTreeView::Of(Entry(31, 1)->pTreeItem)->parent, App().m_pEntryList->pTreeItem);
}

TEST_F(ResultStoreTest, FolderItemsFollowTheirOwnFileSystem)
{
    Root(kModeFat);
    App().dwScanCountC += 1;
    Add(Record(9, 1, true, 1), "fat9", kModeFat);
    Add(Record(9, 1, true, 2), "ntfs9", kModeNtfs);
    Add(Record(10, 9, true, 2), "child", kModeNtfs);
    Add(Record(11, 9, true, 1), "deleted", kModeFat);
    EXPECT_EQ(FakeTreeView::Of(Entry(10, 2)->pTreeItem)->parent, Entry(9, 2)->pTreeItem);
    EXPECT_EQ(FakeTreeView::Of(Entry(11, 1)->pTreeItem)->parent, Entry(9, 1)->pTreeItem);
    const auto& desc = FakeTreeView::Of(Entry(10, 2)->pTreeItem)->desc;
    EXPECT_EQ(desc.id, 10u);
    EXPECT_EQ(desc.parentId, 9u);
    EXPECT_EQ(desc.fileSystemCode, 2);
    EXPECT_EQ(desc.text, "child");
}

TEST_F(ResultStoreTest, NamesAreBoundedAndNeverEmpty)
{
    Root(kModeFat);
    App().dwScanCountC += 1;
    tagNTDIR record = Record(42, 1, false, 1);
    std::vector<char16_t> empty(256, 0xFFFF);
    empty[0] = 0;
    store.AddEntryToTree(&record, empty.data(), kModeFat);
    EXPECT_EQ(QString::fromUtf16(empty.data()), "42");   // written back, terminated
    EXPECT_EQ(NodeName(Entry(42, 1)), "42");

    std::vector<char16_t> longName(300, u'x');
    record = Record(43, 1, false, 1);
    store.AddEntryToTree(&record, longName.data(), kModeFat);
    EXPECT_EQ(NodeName(Entry(43, 1)).size(), 255);
}

TEST_F(ResultStoreTest, StopRequestEndsTheWindowSteps)
{
    Root(kModeFat);
    App().dwScanCountC += 1;
    App().bStopFlag = 1;
    const size_t items = view.items.size();
    Add(Record(50, 1, true, 1), "late", kModeFat);
    EXPECT_EQ(view.items.size(), items);
    ASSERT_NE(Entry(50, 1), nullptr);
    EXPECT_EQ(Entry(50, 1)->pTreeItem, nullptr);
    tagNTDIR mac = Record(51, 1, true, 8);
    EXPECT_EQ(store.AddMacEntryToTree(&mac, "x"), nullptr);
}

TEST_F(ResultStoreTest, ExpansionEvery512Entries)
{
    SetShowPreview(true);
    Root(kModeFat);
    App().dwScanCountC += 1;
    store.nEntriesSinceExpand = 512;
    Add(Record(60, 1, true, 1), "f", kModeFat);
    EXPECT_EQ(view.expanded, std::vector<quint32>{1});
    EXPECT_EQ(store.nEntriesSinceExpand, 1u);

    store.nEntriesSinceExpand = 512;
    Add(Record(61, 1, false, 1), "a.txt", kModeFat);   // 512 met by a file: passed for good
    Add(Record(62, 1, true, 1), "g", kModeFat);
    EXPECT_EQ(view.expanded.size(), 1u);
}

TEST_F(ResultStoreTest, HfsFolders)
{
    SetShowPreview(true);
    Root(kModeHfs);
    GlobalApp& app = App();
    for (quint32 id = 100; id < 106; ++id) {
        tagNTDIR folder = Record(id, 2, true, 8);
        EXPECT_NE(store.AddMacEntryToTree(&folder, QStringLiteral("F")), nullptr);
    }
    EXPECT_EQ(view.expanded, (std::vector<quint32>{2, 2, 2, 2}));
    EXPECT_EQ(app.dwScanCountB, 6u);
    EXPECT_EQ(app.dwTreeValueC, 6);

    tagNTDIR child = Record(200, 100, true, 8);
    QTreeWidgetItem* item = store.AddMacEntryToTree(&child, QString());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(FakeTreeView::Of(item)->parent, Entry(100, 8)->pTreeItem);
    EXPECT_EQ(FakeTreeView::Of(item)->desc.text, "200");

    tagNTDIR lost = Record(300, 999, true, 8);
    EXPECT_EQ(store.AddMacEntryToTree(&lost, QStringLiteral("lost")), nullptr);
    EXPECT_EQ(Value(app.m_pEntryListEnd->dwId), 300u);
    EXPECT_FALSE(app.m_hashEntryById.contains(300));
    EXPECT_EQ(app.m_hashParentById.value(300), 999u);

    app.dwTreeValueC = 1023;
    tagNTDIR more = Record(301, 2, true, 8);
    store.AddMacEntryToTree(&more, QStringLiteral("m"));
    EXPECT_EQ(view.progress, std::vector<quint32>{1024});
    app.bLostHfsFolders = 1;
    app.dwTreeValueC = 2047;
    store.AddMacEntryToTree(&more, QStringLiteral("m"));
    EXPECT_EQ(view.progress.size(), 1u);
}

TEST_F(ResultStoreTest, RefreshFolderByLocation)
{
    Root(kModeFat);
    App().dwScanCountC += 1;
    tagNTDIR folder = Record(70, 1, true, 1);
    folder.llLocation = 1234;
    auto name = Name("OLD");
    store.AddEntryToTree(&folder, name.data(), kModeFat);

    tagNTDIR update = Record(0, 0, true, 1);
    update.llLocation = 1234;
    update.dwModDate = 11;
    update.dwModTime = 12;
    update.dwCreateDate = 13;
    update.dwCreateTime = 14;
    auto newName = Name("Holiday");
    update.bFileSystemCode = 4;   // another file system: no change
    store.RefreshFolderByLocation(&update, newName.data());
    EXPECT_EQ(NodeName(Entry(70, 1)), "OLD");

    update.bFileSystemCode = 1;
    store.RefreshFolderByLocation(&update, newName.data());
    const tagNTDIR* entry = Entry(70, 1);
    EXPECT_EQ(NodeName(entry), "Holiday");
    EXPECT_EQ(Value(entry->dwModDate), 11u);
    EXPECT_EQ(Value(entry->dwCreateTime), 14u);
    EXPECT_EQ(FakeTreeView::Of(entry->pTreeItem)->desc.text, "Holiday");
    store.RefreshFolderByLocation(nullptr, newName.data());
}

TEST_F(ResultStoreTest, MediaRootText)
{
    EXPECT_EQ(ResultStore::MediaRootText("DVD-RW", true, 2, "DATA"), "DVD-RW Drive-Blank Media");
    EXPECT_EQ(ResultStore::MediaRootText("DVD-RW", false, 0, "DATA"), "DVD-RW Drive-Blank Media");
    EXPECT_EQ(ResultStore::MediaRootText("DVD-RW", false, 2, "  DATA "), "DVD-RW Drive-DATA");
    EXPECT_EQ(ResultStore::MediaRootText("DVD-RW", false, 2, "   "), "DVD-RW Drive");
}

TEST_F(ResultStoreTest, OpticalSessionsTracksAndNamedNodes)
{
    store.ShowMediaRoot("CD Drive");
    const tagNTDIR* root = App().m_pEntryList;
    EXPECT_EQ(Value(root->dwId), 1u);
    EXPECT_EQ(Value(root->bFlags & 0x04), 0x04);
    EXPECT_EQ(App().m_pTreeItemB, root->pTreeItem);

    std::vector<std::pair<quint32, quint32>> tracks;
    for (int session = 1; session <= 2; ++session) {
        tagNTDIR s = Record(0, 0, true, 0);
        store.AddMediaFolderToTree(&s, kOpticalSession, quint8(session), nullptr);
        EXPECT_EQ(Value(s.dwId), quint32(session + 1));
        for (int t = 1; t <= 3; ++t) {
            tagNTDIR track = Record(0, 0, true, 0);
            store.AddMediaFolderToTree(&track, kOpticalTrack, quint8(t), nullptr);
            tracks.emplace_back(track.dwId, track.dwParentId);
        }
    }
    EXPECT_EQ(tracks, (std::vector<std::pair<quint32, quint32>>{
                          {101, 2}, {102, 2}, {103, 2}, {104, 3}, {105, 3}, {106, 3}}));
    tagNTDIR named = Record(0, 0, true, 0);
    named.DiscFsKind = 1;
    auto name = Name("MYDISC");
    store.AddMediaFolderToTree(&named, kOpticalNamedNode, 0, name.data());
    EXPECT_EQ(Value(named.dwId), 201u);
    EXPECT_EQ(Value(named.dwParentId), 106u);
    const auto* item = FakeTreeView::Of(Entry(201, 0)->pTreeItem);
    EXPECT_EQ(item->desc.text, "MYDISC");
    EXPECT_EQ(item->desc.icon, ":/images/CDDVD/iso.png");
    EXPECT_EQ(item->parent, Entry(106, 0)->pTreeItem);
    EXPECT_EQ(FakeTreeView::Of(Entry(2, 0)->pTreeItem)->desc.text, "Session 1");

    // Ids never run into the next range: the 98th session is the last.
    for (int session = 3; session <= 100; ++session) {
        tagNTDIR s = Record(0, 0, true, 0);
        store.AddMediaFolderToTree(&s, kOpticalSession, quint8(session), nullptr);
    }
    EXPECT_EQ(store.OpticalSessionCounter, 99u);
    EXPECT_FALSE(App().m_hashEntryById.contains(100));
}

TEST_F(ResultStoreTest, DiscEntries)
{
    store.ShowMediaRoot("CD Drive");
    tagNTDIR session = Record(0, 0, true, 0);
    store.AddMediaFolderToTree(&session, kOpticalSession, 1, nullptr);

    tagNTDIR audio = Record(2001, 2, false, 0, 2048 * 10);
    audio.bAttributes = 0x80;
    auto track = Name("Track 1");
    store.AddMediaEntryToTree(&audio, track.data());
    const tagNTDIR* audioNode = Entry(2001, 0);
    ASSERT_NE(audioNode, nullptr);
    EXPECT_EQ(audioNode->pTreeItem, Entry(2, 0)->pTreeItem);
    EXPECT_EQ(audio.pPrev, audioNode);

    tagNTDIR photo = Record(2002, 2, false, 0, 5);
    auto photoName = Name("a.jpg");
    store.AddMediaEntryToTree(&photo, photoName.data());
    const tagNTDIR* photoNode = Entry(2002, 0);
    const QList<quint32> parents = App().m_hashParentById.values(2002);
    EXPECT_EQ(parents.size(), 2);
    EXPECT_TRUE(parents.contains(2u));
    EXPECT_TRUE(parents.contains(Value(photoNode->dwFileTypeCode)));

    // With only photos chosen a text file is dropped and uncounted; a folder never.
    GlobalApp& app = App();
    ExtensionItem jpg;
    qstrncpy(jpg.extension, "JPG", sizeof jpg.extension);
    app.m_pExtensionList = &jpg;
    app.bAllCategories = 0;
    app.bPhotoCategory = 1;
    app.dwFileCount = 5;
    app.qwFoundSize = 500;
    tagNTDIR text = Record(2003, 2, false, 0, 100);
    auto textName = Name("notes.txt");
    store.AddMediaEntryToTree(&text, textName.data());
    EXPECT_FALSE(app.m_hashEntryById.contains(2003));
    EXPECT_EQ(app.dwFileCount, 4u);
    EXPECT_EQ(app.qwFoundSize, 400u);
    tagNTDIR folder = Record(2004, 2, true, 0);
    auto folderName = Name("DIR");
    store.AddMediaEntryToTree(&folder, folderName.data());
    EXPECT_TRUE(app.m_hashEntryById.contains(2004));
    EXPECT_EQ(FakeTreeView::Of(Entry(2004, 0)->pTreeItem)->parent, Entry(2, 0)->pTreeItem);
}

TEST_F(ResultStoreTest, LinkDiscFolderItems)
{
    store.ShowMediaRoot("CD Drive");
    tagNTDIR s = Record(0, 0, true, 0);
    store.AddMediaFolderToTree(&s, kOpticalSession, 1, nullptr);
    tagNTDIR t = Record(0, 0, true, 0);
    store.AddMediaFolderToTree(&t, kOpticalTrack, 1, nullptr);
    tagNTDIR hfs = Record(0, 0, true, 0);
    hfs.DiscFsKind = 4;
    auto hfsName = Name("Mac");
    store.AddMediaFolderToTree(&hfs, kOpticalNamedNode, 0, hfsName.data());

    auto add = [&](quint32 id, quint32 parent, bool folder, const char* name) {
        tagNTDIR r = Record(id, parent, folder, 0);
        r.DiscFsKind = 5;
        auto n = Name(name);
        store.AddMediaEntryToTree(&r, n.data());
    };
    add(3000, 3001, true, "early");     // its parent comes later in the list
    add(3001, 1000, true, "stray");     // parent nowhere: moved under the HFS node
    add(3002, 3001, true, "late");      // parent earlier in the list, still without item
    add(3003, 150, false, "keep.txt");  // low parent ids stay
    add(3004, 1000, false, "stray.txt");

    store.LinkDiscFolderItems(true);
    EXPECT_EQ(Value(Entry(3001, 0)->dwParentId), 201u);
    EXPECT_EQ(Value(Entry(3003, 0)->dwParentId), 150u);
    EXPECT_TRUE(App().m_hashChildrenByParent.contains(201, Entry(3004, 0)));
    EXPECT_FALSE(App().m_hashChildrenByParent.contains(1000, Entry(3004, 0)));
    EXPECT_EQ(FakeTreeView::Of(Entry(3001, 0)->pTreeItem)->parent, Entry(201, 0)->pTreeItem);
    EXPECT_EQ(FakeTreeView::Of(Entry(3002, 0)->pTreeItem)->parent, Entry(3001, 0)->pTreeItem);
    EXPECT_EQ(Entry(3000, 0)->pTreeItem, nullptr);
}

} // namespace
