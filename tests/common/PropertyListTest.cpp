#include "common/PropertyList.h"

#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const char kPlist[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "\t<key>LabServiceLink</key>\n\t<string>https://example.org/lab?a=1&amp;b=2</string>\n"
    "\t<key>LabConsultation</key>\n\t<true/>\n"
    "\t<key>DeepScanSlider</key>\n\t<integer>3</integer>\n"
    "\t<key>Links</key>\n\t<array><string>one</string><dict><key>k</key><false/></dict></array>\n"
    "\t<key>Empty</key>\n\t<string></string>\n"
    "</dict>\n</plist>\n";

void Write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

TEST(PropertyList, ReadsScalarsOfTheTopLevelDictionary)
{
    TempDir dir;
    Write(dir.file("a.plist"), kPlist);
    PropertyList plist(dir.file("a.plist"));
    ASSERT_TRUE(plist.IsLoaded());
    EXPECT_EQ(plist.Value("LabServiceLink").toString(), "https://example.org/lab?a=1&b=2");
    EXPECT_EQ(plist.Value("LabConsultation"), QVariant(true));
    EXPECT_EQ(plist.Value("DeepScanSlider").toLongLong(), 3);
    EXPECT_EQ(plist.Value("Empty").toString(), "");
    EXPECT_FALSE(plist.Value("Links").isValid());
    EXPECT_FALSE(plist.Value("Missing").isValid());
}

TEST(PropertyList, RewritingOneKeyKeepsEverythingElse)
{
    TempDir dir;
    const QString path = dir.file("a.plist");
    Write(path, kPlist);
    {
        PropertyList plist(path);
        plist.SetValue("LabConsultation", false);
        plist.SetValue("LabConsultationForData", true);
        ASSERT_TRUE(plist.Save());
    }
    PropertyList again(path);
    ASSERT_TRUE(again.IsLoaded());
    EXPECT_EQ(again.Value("LabConsultation"), QVariant(false));
    EXPECT_EQ(again.Value("LabConsultationForData"), QVariant(true));
    EXPECT_EQ(again.Value("LabServiceLink").toString(), "https://example.org/lab?a=1&b=2");
    EXPECT_EQ(again.Value("DeepScanSlider").toLongLong(), 3);
    EXPECT_EQ(again.Value("Empty").toString(), "");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<string>one</string>")) << text.constData();
    EXPECT_TRUE(text.contains("<key>k</key>")) << text.constData();
}

TEST(PropertyList, DamagedFileReadsEmptyAndIsNeverOverwritten)
{
    const QByteArray damaged[] = {
        "not xml at all",
        "<plist><dict><key>a</key></dict></plist>",                 // key without value
        "<plist><dict><key>a</key><string>x</string>",              // cut short
        "<plist><array><string>x</string></array></plist>",         // no dictionary
    };
    TempDir dir;
    const QString path = dir.file("bad.plist");
    for (const QByteArray& data : damaged) {
        Write(path, data);
        PropertyList plist(path);
        EXPECT_FALSE(plist.IsLoaded()) << data.constData();
        EXPECT_FALSE(plist.Value("a").isValid());
        plist.SetValue("a", true);
        EXPECT_FALSE(plist.Save());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), data);
    }
}

TEST(PropertyList, DeepNestingIsRefused)
{
    QByteArray data = "<plist><dict><key>a</key>";
    for (int i = 0; i < 10000; ++i)
        data += "<array>";
    TempDir dir;
    Write(dir.file("deep.plist"), data);
    EXPECT_FALSE(PropertyList(dir.file("deep.plist")).IsLoaded());
}

TEST(PropertyList, MissingFileIsCreatedOnSave)
{
    TempDir dir;
    PropertyList plist(dir.file("new.plist"));
    EXPECT_FALSE(plist.IsLoaded());
    plist.SetValue("LabConsultation", true);
    ASSERT_TRUE(plist.Save());
    EXPECT_EQ(PropertyList(dir.file("new.plist")).Value("LabConsultation"), QVariant(true));
}

TEST(PropertyList, ReadsAnArrayOfDictionariesWithinItsBound)
{
    QList<PropertyList::ArrayElement> elements;
    ASSERT_TRUE(PropertyList::ParseArray(
        "<plist version=\"1.0\"><array>"
        "<dict><key>u1</key><string>Outer</string><key>u2</key><string>Last</string></dict>"
        "<string>not a dictionary</string>"
        "<dict><key>lonely</key></dict>"
        "<dict/>"
        "</array></plist>", &elements));
    ASSERT_EQ(elements.size(), 4);
    EXPECT_TRUE(elements[0].isDictionary);
    const QList<QPair<QString, QVariant>> entries{{"u1", QVariant("Outer")}, {"u2", QVariant("Last")}};
    EXPECT_EQ(elements[0].entries, entries);
    EXPECT_FALSE(elements[1].isDictionary);
    EXPECT_FALSE(elements[2].isDictionary);      // a key without its value
    EXPECT_TRUE(elements[3].isDictionary);
    EXPECT_TRUE(elements[3].entries.isEmpty());

    const QByteArray refused[] = {
        "<plist><dict><key>a</key><string>x</string></dict></plist>",   // not an array
        "<plist><array><dict><key>a</key><string>x</string></dict>",     // cut short
        "bplist00",
    };
    for (const QByteArray& data : refused)
        EXPECT_FALSE(PropertyList::ParseArray(data, &elements)) << data.constData();

    QByteArray many = "<plist><array>";
    for (int i = 0; i <= PropertyList::kMaxArrayElements; ++i)
        many += "<dict/>";
    many += "</array></plist>";
    EXPECT_FALSE(PropertyList::ParseArray(many, &elements));
}
