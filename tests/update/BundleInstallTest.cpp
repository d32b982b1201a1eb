#include "recovery/engine/app/RecoveryProduct.h"
#include "update/BundleInstall.h"
#include "update/UpdateFetch.h"

#include "UpdateTestFiles.h"
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct Fetched {
    bool ok = false;
    QString error;
    QByteArray body;
};

Fetched Fetch(const QUrl& url)
{
    UpdateFetch fetch;
    QSignalSpy done(&fetch, &UpdateFetch::Finished);
    fetch.Start(url, qint64(1) << 30);
    EXPECT_TRUE(WaitFor(done));
    return {fetch.Body().size() > 0 && done.value(0).value(0).toBool(), done.value(0).value(1).toString(), fetch.Body()};
}

class BundleInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_publicKey = MakeSigningKeys(m_dir);
        m_installed = m_dir.file("Applications/Salvora.app");
        MakeBundle(m_installed, "old program");
        MakeBundle(m_dir.file("new/Salvora.app"), "new program");
        m_archive = ZipBundle(m_dir.file("new"), m_dir.file("Salvora.zip"));
    }

    void ExpectOldBundleKept()
    {
        EXPECT_EQ(ReadAll(m_installed + "/Contents/MacOS/Salvora"), QByteArray("old program"));
        EXPECT_EQ(QDir(m_dir.file("Applications")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Salvora.app"});
        EXPECT_FALSE(QFile::exists(m_dir.file("evil")));
    }

    TempDir m_dir;
    QByteArray m_publicKey;
    QByteArray m_archive;
    QString m_installed;
};

} // namespace

TEST_F(BundleInstall, SignedArchiveFromTheServerReplacesTheBundle)
{
    UpdateTestServer server(true);
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    UpdateConfig config(server.Link());
    UpdateCaCertificates() = {server.Certificate()};
    server.Put("/updates/Salvora.zip", m_archive);
    server.Put("/updates/Salvora.zip.sig", Sign(m_dir, m_dir.file("key.pem"), m_archive));

    const UpdateProduct& recovery = RecoveryProduct();
    const Fetched archive = Fetch(ConfiguredUpdateRequest(recovery, recovery.ArchiveFileName()).url);
    const Fetched signature = Fetch(ConfiguredUpdateRequest(recovery, recovery.SignatureFileName()).url);
    ASSERT_TRUE(archive.ok && signature.ok) << archive.error.toStdString() << signature.error.toStdString();
    const InstallResult r = InstallUpdateBundle(recovery, archive.body, signature.body, m_publicKey, m_installed);
    ASSERT_TRUE(r.ok) << r.reason.toStdString();

    Host("diff", {"-r", "--no-dereference", m_dir.file("new/Salvora.app"), m_installed});
    EXPECT_TRUE(QFileInfo(m_installed + "/Contents/MacOS/Salvora").isExecutable());
    EXPECT_EQ(QFileInfo(m_installed + "/Contents/libexec/salvora/diskutil").symLinkTarget(),
              m_installed + "/Contents/libexec/salvora/salvora-standin");
    EXPECT_EQ(QDir(m_dir.file("Applications")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Salvora.app"}) << "the old bundle and the unpacking folder are gone";
}

TEST_F(BundleInstall, ArchiveMissingOnTheServer)
{
    UpdateTestServer server(true);
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    UpdateConfig config(server.Link());
    UpdateCaCertificates() = {server.Certificate()};
    const Fetched archive = Fetch(ConfiguredUpdateRequest(RecoveryProduct(), RecoveryProduct().ArchiveFileName()).url);
    EXPECT_FALSE(archive.ok);
    EXPECT_EQ(archive.error, QStringLiteral("Failed: Not Found"));
    EXPECT_TRUE(archive.body.isEmpty());
}

TEST_F(BundleInstall, RefusedArchivesLeaveTheOldBundle)
{
    // The program's bytes changed in place (zip stores so short a file as it is), and a cut archive.
    QByteArray damaged = m_archive;
    ASSERT_EQ(damaged.count("stand-in new program"), 1);
    damaged.replace("stand-in new program", "stand-in bad program");
    const QByteArray cut = m_archive.left(m_archive.size() - 30);
    // A signed archive whose names climb out of the folder it is unpacked into.
    Host("python3", {"-c", "import zipfile,sys\n"
                           "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                           "z.writestr('Salvora.app/Contents/MacOS/Salvora','x')\n"
                           "z.writestr('../../evil','x')\n",
                     m_dir.file("climb.zip")});
    const QByteArray climbing = ReadAll(m_dir.file("climb.zip"));
    // A deflated entry whose sizes claim 1 GiB less a byte: refused without
    // making room for more than its data inflates to.
    Host("python3", {"-c", "import zipfile,sys,struct\n"
                           "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                           "z.writestr('Salvora.app/Contents/MacOS/Salvora',b'x'*100000)\n"
                           "z.close()\n"
                           "b=bytearray(open(sys.argv[1],'rb').read())\n"
                           "c=b.find(b'PK\\x01\\x02')\n"
                           "b[22:26]=b[c+24:c+28]=struct.pack('<I',(1<<30)-1)\n"
                           "open(sys.argv[1],'wb').write(b)\n",
                     m_dir.file("claim.zip")});
    const QByteArray claiming = ReadAll(m_dir.file("claim.zip"));
    const struct {
        const char* what;
        QByteArray archive;
        QByteArray signature;
        const char* reason;
    } cases[] = {
        {"damaged zip", damaged, Sign(m_dir, m_dir.file("key.pem"), damaged), "damaged"},
        {"cut zip", cut, Sign(m_dir, m_dir.file("key.pem"), cut), "damaged"},
        {"signed by another key", m_archive, Sign(m_dir, m_dir.file("other.pem"), m_archive), "signature"},
        {"signature of other bytes", m_archive, Sign(m_dir, m_dir.file("key.pem"), damaged), "signature"},
        {"no signature", m_archive, QByteArray(), "signature"},
        {"names outside the folder", climbing, Sign(m_dir, m_dir.file("key.pem"), climbing), "not allowed"},
        {"entry larger than its data", claiming, Sign(m_dir, m_dir.file("key.pem"), claiming), "damaged"},
        {"not a zip", "13.0.1.0\n", Sign(m_dir, m_dir.file("key.pem"), "13.0.1.0\n"), "damaged"},
    };
    for (const auto& c : cases) {
        const InstallResult r = InstallUpdateBundle(RecoveryProduct(), c.archive, c.signature, m_publicKey, m_installed);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.reason.contains(QLatin1String(c.reason))) << c.what << ": " << r.reason.toStdString();
        EXPECT_TRUE(r.reason.endsWith(QLatin1String("The installed program was not changed."))) << c.what;
        ExpectOldBundleKept();
    }
}

TEST_F(BundleInstall, BundleOfAnotherNameIsNotReplaced)
{
    const QString renamed = m_dir.file("Applications/Salvora copy.app");
    ASSERT_TRUE(QDir().rename(m_installed, renamed));
    const InstallResult r =
        InstallUpdateBundle(RecoveryProduct(), m_archive, Sign(m_dir, m_dir.file("key.pem"), m_archive), m_publicKey, renamed);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ReadAll(renamed + "/Contents/MacOS/Salvora"), QByteArray("old program"));
    EXPECT_FALSE(QFile::exists(m_installed));
}

TEST_F(BundleInstall, RepairProgramsArchiveReplacesItsBundle)
{
    UpdateTestServer server(true);
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    UpdateConfig config(server.Link());
    UpdateCaCertificates() = {server.Certificate()};
    const UpdateProduct repair = config.Repair();
    const QString installed = m_dir.file("Applications/Mendora.app");
    const QByteArray repairArchive = PublishRepairUpdate(m_dir, server);

    // The recovery program's signed archive does not hold the repair program.
    InstallResult r = InstallUpdateBundle(repair, m_archive, Sign(m_dir, m_dir.file("key.pem"), m_archive), m_publicKey,
                                          installed);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ReadAll(installed + "/Contents/MacOS/Mendora"), QByteArray("old repair program"));
    // Nor is the recovery program's bundle the repair program's to replace.
    r = InstallUpdateBundle(repair, repairArchive, Sign(m_dir, m_dir.file("key.pem"), repairArchive), m_publicKey,
                            m_installed);
    EXPECT_FALSE(r.ok);

    const Fetched archive = Fetch(ConfiguredUpdateRequest(repair, repair.ArchiveFileName()).url);
    const Fetched signature = Fetch(ConfiguredUpdateRequest(repair, repair.SignatureFileName()).url);
    ASSERT_TRUE(archive.ok && signature.ok) << archive.error.toStdString() << signature.error.toStdString();
    EXPECT_EQ(server.Requests(), (QList<QString>{"/updates/Mendora.zip", "/updates/Mendora.zip.sig"}));
    r = InstallUpdateBundle(repair, archive.body, signature.body, m_publicKey, installed);
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    Host("diff", {"-r", "--no-dereference", m_dir.file("repair/Mendora.app"), installed});
    EXPECT_EQ(ReadAll(m_installed + "/Contents/MacOS/Salvora"), QByteArray("old program"));
    EXPECT_EQ(QDir(m_dir.file("Applications")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"Mendora.app", "Salvora.app"}));
}
