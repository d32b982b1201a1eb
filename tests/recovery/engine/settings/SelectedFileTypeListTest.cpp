#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/fs/carving/CarvingTypeTable.h"
#include "recovery/engine/settings/HeaderFile.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"
#include "TestSupport.h"

#include <QStringList>

#include <cstring>
#include <map>

#include <gtest/gtest.h>

namespace {

class SelectedList : public ::testing::Test
{
protected:
    // name: head when it starts with 'H'; selected flag as given.
    void Add(const char* name, quint8 selected)
    {
        FileTypeRecord r;
        std::memset(static_cast<StoredFileType*>(&r), 0, sizeof(StoredFileType));
        std::strcpy(r.Name, name);
        r.dwHeadFlag = name[0] == 'H' ? 1 : 0;
        r.bSelected = selected;
        AppendFileTypeCopy(r, &app.m_pFileTypeList, &app.m_pFileTypeListEnd);
    }
    QString Flags() const
    {
        QString flags;
        for (const FileTypeRecord* r = app.m_pFileTypeList; r; r = r->pNext)
            flags += QString::number(r->bSelected);
        return flags;
    }
    static QStringList Names(const SelectedFileTypesPtr& types)
    {
        QStringList names;
        for (const StoredFileType& r : types->records)
            names << QString::fromLatin1(r.Name);
        return names;
    }
    QStringList LinkedNames() const
    {
        QStringList names;
        const FileTypeRecord* prev = nullptr;
        for (const FileTypeRecord* r = app.m_pActiveFileTypeList; r; prev = r, r = r->pNext) {
            EXPECT_EQ(r->pPrev, prev);
            names << QString::fromLatin1(r->Name);
        }
        EXPECT_EQ(app.m_pActiveFileTypeListEnd, prev);
        return names;
    }

    GlobalApp app;
};

// Further signatures take their head's selection; only selected records are
// copied, in list order; the linked list and the published one agree.
TEST_F(SelectedList, FurtherSignaturesFollowTheirHead)
{
    const struct {
        std::initializer_list<std::pair<const char*, quint8>> records;
        const char* flagsAfter;
        QStringList selected;
    } cases[] = {
        {{}, "", {}},
        {{{"H1", 1}, {"f1", 0}, {"f2", 0}}, "111", {"H1", "f1", "f2"}},
        {{{"H1", 0}, {"f1", 1}}, "00", {}},
        {{{"f0", 1}, {"H1", 1}}, "01", {"H1"}},
        {{{"H1", 2}, {"f1", 1}}, "20", {"H1"}},
        {{{"H1", 1}, {"f1", 0}, {"H2", 0}, {"f2", 1}}, "1100", {"H1", "f1"}},
    };
    for (const auto& c : cases) {
        FreeFileTypeList(&app.m_pFileTypeList, &app.m_pFileTypeListEnd);
        for (const auto& [name, selected] : c.records)
            Add(name, selected);
        BuildSelectedFileTypeList(app);
        EXPECT_EQ(Flags(), QLatin1String(c.flagsAfter));
        EXPECT_EQ(LinkedNames(), c.selected);
        EXPECT_EQ(Names(CurrentSelectedFileTypes(app)), c.selected);
        BuildSelectedFileTypeList(app);
        EXPECT_EQ(Names(CurrentSelectedFileTypes(app)), c.selected);
    }
}

// A copy's texts end at the first NUL of the source; a running scan keeps the
// list it took while a rebuild publishes a new one.
TEST_F(SelectedList, CopiesAreCleanAndAScanKeepsItsList)
{
    Add("H1", 1);
    std::memcpy(app.m_pFileTypeList->Name + 3, "junk", 4);
    app.m_pFileTypeList->bTypeId = 14;
    app.m_pFileTypeList->dwAverageSizeKB = 2048;
    BuildSelectedFileTypeList(app);
    const SelectedFileTypesPtr scan = CurrentSelectedFileTypes(app);
    ASSERT_EQ(scan->records.size(), 1u);
    const StoredFileType& copy = scan->records[0];
    EXPECT_EQ(QByteArray(copy.Name, 8), QByteArray("H1\0\0\0\0\0\0", 8));
    EXPECT_EQ(copy.bTypeId, 14);
    EXPECT_EQ(quint32(copy.dwAverageSizeKB), 2048u);

    app.m_pFileTypeList->bSelected = 0;
    BuildSelectedFileTypeList(app);
    EXPECT_TRUE(CurrentSelectedFileTypes(app)->records.empty());
    EXPECT_EQ(app.m_pActiveFileTypeList, nullptr);
    ASSERT_EQ(scan->records.size(), 1u);
    EXPECT_STREQ(scan->records[0].Name, "H1");
}

// The shipped "HeaderFile.cfg", read by the start-up loader: the 236 built-in
// types in id order, every one that the type-id table serves present once,
// all searched, each further signature after a record of its extension.
TEST(ShippedHeaderFile, HoldsEveryBuiltInTypeOnce)
{
    GlobalApp app;
    app.strHeaderFilePath = QStringLiteral(SALVORA_HEADER_FILE);
    app.LoadHeaderFile();
    std::map<int, int> count;
    int position = 0;
    const FileTypeRecord* previous = nullptr;
    for (const FileTypeRecord* r = app.m_pFileTypeList; r; previous = r, r = r->pNext, ++position) {
        EXPECT_EQ(r->bTypeId, position);
        ++count[r->bTypeId];
        EXPECT_EQ(r->bSelected, 1) << position;
        EXPECT_NE(r->bBuiltIn, 0) << position;
        EXPECT_GE(r->bGroup, 1);
        EXPECT_LE(r->bGroup, 8);
        EXPECT_GT(r->bSignatureLength, 0) << position;
        EXPECT_GT(quint32(r->dwAverageSizeKB), 0u) << position;
        if (r->dwHeadFlag == 0) {
            ASSERT_NE(previous, nullptr);
            EXPECT_STREQ(r->Extension, previous->Extension) << position;
        }
    }
    EXPECT_EQ(position, kBuiltInCarvingTypes);
    for (int id = 0; id < kBuiltInCarvingTypes; ++id) {
        if (CarvingValidatorFor(static_cast<quint8>(id)).name) {
            EXPECT_EQ(count[id], 1) << id;
        }
    }
    EXPECT_EQ(CurrentSelectedFileTypes(app)->records.size(), static_cast<size_t>(kBuiltInCarvingTypes));
}

} // namespace
