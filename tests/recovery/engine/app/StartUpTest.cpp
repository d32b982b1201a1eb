#include "TestSupport.h"
#include "common/DriveList.h"
#include "common/DeviceLoadGate.h"
#include "recovery/engine/app/GlobalApp.h"
#include "common/PlistSettings.h"
#include "recovery/engine/app/QThreadLoad.h"
#include "recovery/engine/app/StartUp.h"
#include "common/BundleLayout.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

void WriteList(const QString& path, const QString& key, const QString& value)
{
    QDir().mkpath(QFileInfo(path).path());
    QSettings list(path, PlistFormat());
    list.setValue(key, value);
}

// Points the disk enumeration at an empty device tree: a machine without disks.
class NoDisks
{
public:
    NoDisks() : m_old(qgetenv("SALVORA_SYSFS_ROOT")) { qputenv("SALVORA_SYSFS_ROOT", m_root.path().toUtf8()); }
    ~NoDisks()
    {
        if (m_old.isNull())
            qunsetenv("SALVORA_SYSFS_ROOT");
        else
            qputenv("SALVORA_SYSFS_ROOT", m_old);
    }

private:
    TempDir m_root;
    QByteArray m_old;
};

} // namespace

TEST(StartUp, BundleFoldersAreFixedStepsAboveTheExecutable)
{
    const BundleLayout layout = BundleLayoutOf(QStringLiteral("/L/a1/a2/a3/a4/a5/Outer.app/Contents/Resources/Salvora.app/Contents/MacOS"));
    EXPECT_EQ(layout.ownResources, QStringLiteral("/L/a1/a2/a3/a4/a5/Outer.app/Contents/Resources/Salvora.app/Contents/Resources"));
    EXPECT_EQ(layout.enclosingResources, QStringLiteral("/L/a1/a2/a3/a4/a5/Outer.app/Contents/Resources"));
    EXPECT_EQ(layout.launcher, QStringLiteral("/L"));

    // A shallow folder cannot go above the root.
    EXPECT_EQ(BundleLayoutOf(QStringLiteral("/opt/bin")).launcher, QStringLiteral("/"));
}

TEST(StartUp, StoresTheBundlePathsOfTheRunningProgram)
{
    StoreStartUpState(QStringLiteral("/b/x1/x2/x3/x4/x5/P.app/Contents/Resources/Salvora.app/Contents/MacOS"),
                      QStringLiteral("/nonexistent-root"));
    const GlobalApp& app = App();
    const QString own = QStringLiteral("/b/x1/x2/x3/x4/x5/P.app/Contents/Resources/Salvora.app/Contents/Resources");
    EXPECT_EQ(app.strPlistPath, QStringLiteral("/b/x1/x2/x3/x4/x5/P.app/Contents/Resources/Salvora.plist"));
    EXPECT_EQ(app.strResourcesPath, QStringLiteral("/b/x1/x2/x3/x4/x5/P.app/Contents/Resources"));
    EXPECT_EQ(app.strHeaderFilePath, own + QStringLiteral("/HeaderFile.cfg"));
    EXPECT_EQ(app.strBootSupportPath, own + QStringLiteral("/.proddb.bundle/10.13"));
    EXPECT_EQ(app.strHelperAppPath, own + QStringLiteral("/Tessup.app/Contents/MacOS/Tessup"));
    EXPECT_EQ(TranslationFolder(), own + QStringLiteral("/Translation"));
    EXPECT_EQ(app.strKeswoldLauncherName, QStringLiteral("/b"));
    EXPECT_EQ(app.strTempPath, QStringLiteral("/var/tmp"));
    EXPECT_EQ(app.bKeswoldForLauncher, 0) << "no launcher is reopened on quitting here";
    EXPECT_EQ(app.bOwnBootMedia, 0);
    // This build's language is English: the program's translation only.
    const TranslationNames names = LanguageTranslations();
    EXPECT_TRUE(names.qt.isEmpty());
    EXPECT_EQ(names.program, QStringLiteral("TR_English"));
}

TEST(StartUp, LanguageFlagPicksTheTranslations)
{
    GlobalApp& app = App();
    quint8* flags[] = {&app.bGermanLanguage, &app.bFrenchLanguage, &app.bItalianLanguage,
                       &app.bSpanishLanguage, &app.bChineseLanguage};
    const struct {
        int flag;   // index into flags, -1 none
        const char* qt;
        const char* program;
    } cases[] = {
        {-1, "", "TR_English"}, {0, "qt_de", "TR_German"}, {1, "qt_fr", "TR_French"},
        {2, "qt_it", "TR_Italian"}, {3, "qt_es", "TR_Spanish"}, {4, "qt_zh_CN", "TR_Chinese"},
    };
    for (const auto& c : cases) {
        for (quint8* f : flags)
            *f = 0;
        if (c.flag >= 0)
            *flags[c.flag] = 1;
        const TranslationNames names = LanguageTranslations();
        EXPECT_EQ(names.qt, QLatin1String(c.qt)) << c.program;
        EXPECT_EQ(names.program, QLatin1String(c.program));
    }
    for (quint8* f : flags)
        *f = 0;
}

TEST(StartUp, OwnBootMediaNeedsTheMarkerAndBothTexts)
{
    const QString enc = QLatin1String(kBootEncIndex);
    const QString level = QLatin1String(kBootDiskLevel);
    const struct {
        const char* what;
        bool marker;
        QString encIndex;   // empty: list missing
        QString diskLevel;
        bool own;
    } cases[] = {
        {"all marks present", true, enc, level, true},
        {"no marker file", false, enc, level, false},
        {"disk-level list missing", true, enc, QString(), false},
        {"enc-index list missing", true, QString(), level, false},
        {"other text", true, enc, level.toLower(), false},
    };
    for (const auto& c : cases) {
        TempDir root;
        if (c.marker) {
            QFile marker(root.file(QLatin1String(kBootMarkerFile)));
            ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        }
        if (!c.encIndex.isEmpty())
            WriteList(root.file(QLatin1String(kBootEncIndexList)), QStringLiteral("EncIndex"), c.encIndex);
        if (!c.diskLevel.isEmpty())
            WriteList(root.file(QLatin1String(kBootDiskLevelList)), QStringLiteral("DiskLevel"), c.diskLevel);
        EXPECT_EQ(IsOwnBootMedia(root.path()), c.own) << c.what;
    }
    EXPECT_EQ(QString::fromLatin1(kBootEncIndex).size(), 20);
    EXPECT_EQ(QString::fromLatin1(kBootDiskLevel).size(), 23);
}

TEST(PlistSettings, RoundTripThroughQSettingsIsAnXmlPropertyList)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("Salvora.plist"));
    {
        QSettings store(path, PlistFormat());
        store.setValue(QStringLiteral("CopyrightText"), QStringLiteral("Notice <&> line"));
        store.setValue(QStringLiteral("DeepScanSlider"), 3);
        store.setValue(QStringLiteral("LabService"), true);
        store.sync();
        ASSERT_EQ(store.status(), QSettings::NoError);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    EXPECT_TRUE(xml.contains("<plist version=\"1.0\">"));
    EXPECT_TRUE(xml.contains("<key>DeepScanSlider</key>"));
    EXPECT_TRUE(xml.contains("<integer>3</integer>"));
    EXPECT_TRUE(xml.contains("<true/>"));

    QSettings back(path, PlistFormat());
    EXPECT_EQ(back.value(QStringLiteral("CopyrightText")).toString(), QStringLiteral("Notice <&> line"));
    EXPECT_EQ(back.value(QStringLiteral("DeepScanSlider")).toInt(), 3);
    EXPECT_TRUE(back.value(QStringLiteral("LabService")).toBool());
}

TEST(PlistSettings, DamagedListReadsAsEmptyWithAFormatError)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("broken.plist"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<plist><dict><key>A</key><string>x");
    file.close();
    QSettings store(path, PlistFormat());
    EXPECT_TRUE(store.allKeys().isEmpty());
    EXPECT_EQ(store.status(), QSettings::FormatError);
}

TEST(DeviceLoads, RefreshesBeforeTheDisksAreReadNeedNoSecondLoad)
{
    DeviceLoadGate gate;
    ASSERT_TRUE(gate.BeginLoad());
    EXPECT_FALSE(gate.BeginLoad());   // start-up reports of present disks
    gate.ReadingStarts();
    EXPECT_FALSE(gate.EndLoad());

    ASSERT_TRUE(gate.BeginLoad());
    gate.ReadingStarts();
    EXPECT_FALSE(gate.BeginLoad());   // a disk attached while the list is read
    EXPECT_TRUE(gate.EndLoad());
    EXPECT_FALSE(gate.EndLoad());
}

TEST(DeviceLoads, WindowLoadDisablesFirstThenReloadsAndReplacesTheOpticalContext)
{
    NoDisks none;
    {
        QMutexLocker lock(&DriveListLock());
        AppendToDriveList(new Drive());
    }
    QThreadLoad loader;
    QStringList order;
    QObject::connect(&loader, &QThreadLoad::OnRefreshing, &loader, [&] { order << "refreshing"; }, Qt::DirectConnection);
    QObject::connect(&loader, &QThreadLoad::OnLoading, &loader, [&] { order << "loading"; }, Qt::DirectConnection);

    loader.start();
    ASSERT_TRUE(loader.wait(30000));
    EXPECT_EQ(order, (QStringList{"refreshing", "loading"}));
    const OpticalDriveContext* first = App().m_pOpticalContext;
    EXPECT_NE(first, nullptr);
    {
        QMutexLocker lock(&DriveListLock());
        EXPECT_EQ(pDriveListStart, nullptr);   // the stale record is gone: no disks here
    }

    loader.start();
    ASSERT_TRUE(loader.wait(30000));
    EXPECT_NE(App().m_pOpticalContext, nullptr);
}
