#include "recovery/engine/app/ExtensionItem.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/MaskItem.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList Extensions(const GlobalApp& app)
{
    QStringList list;
    for (const ExtensionItem* item = app.m_pExtensionList; item; item = item->next)
        list << QString::fromLatin1(item->extension);
    return list;
}

struct KindCase {
    const char* what;
    quint8 optical, deep, everything, documents, emails, photos, videos, audios;
    quint8 all;                 // expected bAllCategories
    int count;                  // expected list length
    const char* first;
    const char* last;
};

TEST(ExtensionList, FollowsTheSwitchesAndTheKindOfScan)
{
    const KindCase cases[] = {
        {"deep scan of a disk", 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, "", ""},
        {"deep scan of a DVD", 1, 1, 0, 0, 0, 1, 0, 0, 0, 60, "NEF", "IFF"},
        {"everything", 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, "", ""},
        {"documents and videos", 0, 0, 0, 1, 0, 0, 1, 0, 0, 108, "MDB", "HDMOV"},
        {"e-mails and audio", 0, 0, 0, 0, 1, 0, 0, 1, 0, 37, "EMLX", "M4R"},
        {"every kind by its own switch", 0, 0, 0, 1, 1, 1, 1, 1, 0, 205, "MDB", "HDMOV"},
        {"no switch", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "", ""},
    };
    GlobalApp app;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.what);
        app.bOpticalSource = c.optical;
        app.bDeepScan = c.deep;
        app.bRecoverEverything = c.everything;
        app.bRecoverDocuments = c.documents;
        app.bRecoverEmails = c.emails;
        app.bRecoverPhotos = c.photos;
        app.bRecoverVideos = c.videos;
        app.bRecoverAudios = c.audios;
        app.BuildExtensionList();

        EXPECT_EQ(app.bAllCategories, c.all);
        EXPECT_EQ(app.bPhotoCategory, c.all || c.photos);
        EXPECT_EQ(app.bVideoCategory, c.all || c.videos);
        QStringList list = Extensions(app);
        ASSERT_EQ(list.size(), c.count);
        EXPECT_EQ(list.value(0), QString(c.first));
        EXPECT_EQ(list.isEmpty() ? QString() : list.last(), QString(c.last));
        if (list.isEmpty())
            EXPECT_EQ(app.m_pExtensionListEnd, nullptr);
        else
            EXPECT_EQ(QString(app.m_pExtensionListEnd->extension), list.last());
        EXPECT_EQ(list.removeDuplicates(), 0);
    }
}

TEST(ExtensionList, KeepsTheCategoryOrderDocumentsEmailsPhotosAudioVideos)
{
    GlobalApp app;
    app.bRecoverDocuments = app.bRecoverEmails = app.bRecoverPhotos = app.bRecoverAudios = app.bRecoverVideos = 1;
    app.BuildExtensionList();
    const QStringList list = Extensions(app);
    ASSERT_EQ(list.size(), 205);
    EXPECT_EQ(list.mid(71, 2), (QStringList{"ODB", "EMLX"}));
    EXPECT_EQ(list.mid(82, 2), (QStringList{"VCF", "NEF"}));
    EXPECT_EQ(list.mid(142, 2), (QStringList{"IFF", "WAV"}));
    EXPECT_EQ(list.mid(168, 2), (QStringList{"M4R", "AVI"}));
}

TEST(SavingFilter, DecidesByTheTextAfterTheLastDot)
{
    char jpg[] = "*.jpg";
    char pdf[] = "*.pdf";
    MaskItem second{pdf, nullptr};
    MaskItem first{jpg, &second};
    struct {
        const char16_t* name;
        const MaskItem* list;
        bool include, exclude;   // answers in include mode and in exclude mode
    } cases[] = {
        {u"photo.JPG", &first, true, false},
        {u"photo.png", &first, false, true},
        {u"PDF", &first, true, false},            // no dot: the whole name counts
        {u"archive.tar.gz", &first, false, true},
        {u"anything.png", nullptr, true, true},  // no list: every name passes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
        EXPECT_EQ(GlobalApp::IsMaskedExtension(c.name, c.list, false), c.include);
        EXPECT_EQ(GlobalApp::IsMaskedExtension(c.name, c.list, true), c.exclude);
    }
    EXPECT_TRUE(GlobalApp::IsSameExtension("archive.tar.GZ", "*.gz"));
}

TEST(SavingFilter, ReadsAtMost255UnitsOfAName)
{
    std::u16string name(300, u'a');
    EXPECT_EQ(GlobalApp::NameLength(name.c_str()), 255);
    EXPECT_EQ(GlobalApp::NameLength(nullptr), 0);
    EXPECT_EQ(GlobalApp::NameLength(u"abc"), 3);

    // The extension stands beyond unit 255, so the filter never sees it.
    name.replace(260, 4, u".jpg");
    char jpg[] = "*.jpg";
    MaskItem only{jpg, nullptr};
    EXPECT_FALSE(GlobalApp::IsMaskedExtension(name.c_str(), &only, false));
}

TEST(SizeTexts, UseBinaryUnitsAndCutToTwoDecimals)
{
    const struct {
        quint64 bytes;
        const char* sizeText;
        const char* totalText;
    } cases[] = {
        {0, "0 KB", "0 KB"},
        {1536, "1.5 KB", "1.5 KB"},
        {1048575, "1024 KB", "1023.99 KB"},
        {1048576, "1 MB", "1 MB"},
        {5000000, "4.76 MB", "4.76 MB"},
        {1073741824, "1 GB", "1 GB"},
        {1073741823, "1024 MB", "1024 MB"},
        {10000ULL << 30, "10000 GB", "10000 GB"},
        {(12345ULL << 30) + (1ULL << 29), "12345.5 GB", "12345.5 GB"},
        {12345678ULL << 30, "12345678 GB", "12345678 GB"},
        {~0ULL, "17179869184 GB", "17179869184 GB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(GlobalApp::GetSizeText(c.bytes).toStdString(), c.sizeText);
        EXPECT_EQ(GlobalApp::GetTotalSizeString(c.bytes, 12, 3).toStdString(),
                  QString("Total %1 in 12 file(s) in 3 folder(s)").arg(c.totalText).toStdString());
    }
    EXPECT_EQ(GlobalApp::GetTotalSizeString(0, 0, 0).toStdString(), "Total 0 KB in 0 file(s) in 0 folder(s)");
}

} // namespace
