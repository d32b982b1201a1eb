/*
 * Runs complete version checks against the local test server. UpdateConfig supplies the link and
 * clean version stores, VersionCheck fetches the product's version file and compares it, and the
 * tests look at its result, the global availability flag, the saved copy and the requests the
 * server saw. Configuration path, extra certificates and flag are shared by the whole process, so
 * each test that checks a version keeps an UpdateConfig alive, whose destructor resets them.
 */
#include "recovery/engine/app/RecoveryProduct.h"
#include "update/VersionCheck.h"

#include "UpdateTestSupport.h"

namespace {

// Holds the results by value, because the VersionCheck they come from ends with RunCheck.
struct CheckResult {
    UpdateKind kind = UpdateKind::None;
    QString line;
    QString error;
};

CheckResult RunCheck(const UpdateProduct& product = RecoveryProduct())
{
    VersionCheck check(product);
    // The spy is attached before Start(), so a check that ends at once, such as one refused for
    // want of a link, is not missed. Finished is expected after failures too.
    QSignalSpy done(&check, &VersionCheck::Finished);
    check.Start();
    EXPECT_TRUE(WaitFor(done));
    return {check.Kind(), check.VersionLine(), check.Error()};
}

} // namespace

TEST(VersionCheck, AgainstTheServersVersionFile)
{
    UpdateTestServer server(true);
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    // The link contains the port the system chose, so the server has to be listening before the
    // configuration is written.
    UpdateConfig config(server.Link());
    // The certificate is self-signed and is accepted only because it is listed here. The
    // destructor of `config` empties the list again.
    UpdateCaCertificates() = {server.Certificate()};
    const UpdateProduct recovery = RecoveryProduct();
    // Taken from `config` because a plain RepairProduct() has no update link.
    const UpdateProduct repair = config.Repair();
    const struct {
        const UpdateProduct& product;
        const char* path;
        const char* file;
        const char* stored;
        UpdateKind kind;
    } cases[] = {
        {recovery, "/updates/Salvora.txt", "13.0.0.0\n", "13.0.0.0", UpdateKind::None},
        {recovery, "/updates/Salvora.txt", "13.0.1.0\n", "13.0.0.0", UpdateKind::Minor},
        {recovery, "/updates/Salvora.txt", "14.0.0.0", "", UpdateKind::Major},
        {recovery, "/updates/Salvora.txt", "12.9.9.9\n", "", UpdateKind::None},
        {recovery, "/updates/Salvora.txt", "   13.1.0.0  \nmore text\n", "", UpdateKind::Minor},
        {recovery, "/updates/Salvora.txt", "13.1.0.0\n", "13.1.0.0", UpdateKind::None},
        {repair, "/updates/Mendora.txt", "3.0.0.0\n", "3.0.0.0", UpdateKind::None},
        {repair, "/updates/Mendora.txt", "3.1.0.0\n", "3.0.0.0", UpdateKind::Minor},
        {repair, "/updates/Mendora.txt", "4.0.0.0", "", UpdateKind::Major},
        {repair, "/updates/Mendora.txt", "2.9.9.9\n", "", UpdateKind::None},
        {repair, "/updates/Mendora.txt", "  3.1.0.0 \r\n4.0.0.0\n", "", UpdateKind::Minor},
        {repair, "/updates/Mendora.txt", "3.1.0.0\n", "3.1.0.0", UpdateKind::None},
    };
    for (const auto& c : cases) {
        // Each program asks for its own file only and reads its own store.
        server.Put("/updates/Salvora.txt", "99.0.0.0\n");
        server.Put("/updates/Mendora.txt", "9.0.0.0\n");
        server.Put(QString::fromLatin1(c.path), c.file);
        config.StoreVersion(recovery, "99.0.0.0");
        config.StoreVersion(repair, "9.0.0.0");
        config.StoreVersion(c.product, QString::fromLatin1(c.stored));
        const CheckResult r = RunCheck(c.product);
        EXPECT_EQ(r.kind, c.kind) << c.file;
        EXPECT_EQ(r.line, QString::fromLatin1(c.file).section('\n', 0, 0).trimmed());
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        // The flag tells only whether there is an update, so Minor and Major both give 1.
        EXPECT_EQ(UpdateVersionAvailable(), c.kind == UpdateKind::None ? 0 : 1);
        // The offer dialog reads the version file's copy as it came.
        QFile copy(VersionTxtPath(c.product));
        EXPECT_TRUE(copy.fileName().endsWith(QString::fromLatin1(c.path).section('/', -1)));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // Unlike the reported line, the copy keeps blanks, line endings and later lines byte for
        // byte.
        EXPECT_EQ(copy.readAll(), QByteArray(c.file));
    }
}

TEST(VersionCheck, FailuresOfferNothing)
{
    UpdateTestServer server(true);
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    UpdateConfig config(server.Link());
    UpdateCaCertificates() = {server.Certificate()};
    // Set after `config` is built, whose constructor zeroes the flag. The 0 expected below then
    // has to come from the failed check itself.
    UpdateVersionAvailable() = 1; // left by an earlier check

    CheckResult r = RunCheck(); // nothing on the server: 404
    EXPECT_EQ(r.kind, UpdateKind::None);
    // The text after "Failed: " is the reason phrase of the server's 404 reply.
    EXPECT_EQ(r.error, QStringLiteral("Failed: Not Found"));
    EXPECT_EQ(UpdateVersionAvailable(), 0);
    EXPECT_FALSE(QFile::exists(VersionTxtPath(RecoveryProduct())));

    UpdateCaCertificates().clear(); // a certificate nobody vouches for
    // A version that would be a Major offer, so None below shows that the file was not accepted
    // over the unverified connection.
    server.Put("/updates/Salvora.txt", "14.0.0.0\n");
    r = RunCheck();
    EXPECT_EQ(r.kind, UpdateKind::None);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(VersionCheck, PlainHttpOnlyWhenTheConfigurationAllowsIt)
{
    UpdateTestServer server(false);
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    server.Put("/updates/Salvora.txt", "13.0.1.0\n");
    {
        // The block ends this configuration, which restores the property list path and the globals
        // before the second one is set up. The server outlives both and keeps one list of
        // requests.
        UpdateConfig config(server.Link());
        const CheckResult r = RunCheck();
        EXPECT_EQ(r.kind, UpdateKind::None);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_TRUE(server.Requests().isEmpty()) << "refused before contacting the server";
    }
    UpdateConfig config(server.Link(), true);
    EXPECT_EQ(RunCheck().kind, UpdateKind::Minor);
    // Exactly one entry: the allowed check asked once, and the refused one before it added
    // nothing.
    EXPECT_EQ(server.Requests(), QList<QString>{"/updates/Salvora.txt"});
}

TEST(VersionCheck, RepairProgramReadsItsOwnConfiguration)
{
    // The link and the plain-HTTP permission come from the configuration the
    // repair program reads; the recovery program's own says nothing.
    UpdateTestServer server(false);
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    server.Put("/updates/Mendora.txt", "4.0.0.0\n");
    UpdateConfig config(server.Link(), true);
    const UpdateProduct repair = config.Repair();
    // Has to come after Repair(), which reads this path. From here on only `repair` still knows
    // the configuration, and the destructor of `config` puts back the path from before the test.
    App().strPlistPath = QString();
    const CheckResult r = RunCheck(repair);
    EXPECT_EQ(r.kind, UpdateKind::Major) << r.error.toStdString();
    EXPECT_EQ(r.line, QStringLiteral("4.0.0.0"));
    EXPECT_EQ(server.Requests(), QList<QString>{"/updates/Mendora.txt"});
    // The recovery program looks up its configuration through the path just emptied, so it finds
    // no link.
    EXPECT_EQ(RunCheck().error, QStringLiteral("Updates are not available: no update address is configured."));
    // Without the configuration it is given, the repair program has no link of its own.
    EXPECT_EQ(RunCheck(RepairProduct()).error, QStringLiteral("Updates are not available: no update address is configured."));
    // Still the single request of the first check: the two runs without a link did not reach the
    // server.
    EXPECT_EQ(server.Requests().size(), 1);
}

TEST(VersionCheck, NoUpdateLinkContactsNothing)
{
    // Braces are needed, as `UpdateConfig config(QString());` would declare a function.
    UpdateConfig config{QString()};
    const CheckResult r = RunCheck();
    EXPECT_EQ(r.kind, UpdateKind::None);
    EXPECT_EQ(r.error, QStringLiteral("Updates are not available: no update address is configured."));
}

TEST(VersionCheck, RequestAddressTable)
{
    const struct {
        const char* link;
        const char* file;
        // Lifts the refusal of plain HTTP and no other: ftp, an empty link and credentials over
        // HTTP are refused even when it is true.
        bool plainAllowed;
        const char* url; // empty: refused
    } cases[] = {
        {"HTTPS://updates.example/x/", "Salvora.zip", false, "https://updates.example/x/Salvora.zip"},
        {"https://updates.example:8443/x/?token=1#f", "Salvora.zip", false, "https://updates.example:8443/x/Salvora.zip"},
        {"https://u:p@updates.example/x/", "Salvora.zip", false, "https://u:p@updates.example/x/Salvora.zip"},
        {"http://updates.example:8080/x/", "Salvora.txt", true, "http://updates.example:8080/x/Salvora.txt"},
        {"http://updates.example/x/", "Salvora.zip", false, ""},
        {"http://u:p@updates.example/x/", "Salvora.txt", true, ""}, // credentials only over HTTPS
        {"ftp://updates.example/x/", "Salvora.txt", true, ""},
        {"", "Salvora.txt", true, ""},
        {"https://updates.example/x/", "Mendora.zip", false, "https://updates.example/x/Mendora.zip"},
        {"http://updates.example/x/", "Mendora.txt", true, "http://updates.example/x/Mendora.txt"},
    };
    for (const auto& c : cases) {
        const UpdateRequest r = BuildUpdateRequest(QString::fromLatin1(c.link), QString::fromLatin1(c.file), c.plainAllowed);
        EXPECT_EQ(r.url.toString(), QString::fromLatin1(c.url)) << c.link;
        // Address and refusal exclude each other: a row with an address expects no refusal text,
        // and a row without one expects some.
        EXPECT_EQ(r.refusal.isEmpty(), *c.url != 0) << c.link;
    }
}

TEST(VersionCheck, OverlappingChecksRunOneAfterAnother)
{
    UpdateTestServer server(true);
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    UpdateConfig config(server.Link());
    UpdateCaCertificates() = {server.Certificate()};
    server.Put("/updates/Salvora.txt", "13.0.1.0\n");
    VersionCheck first(RecoveryProduct()), second(RecoveryProduct());
    // Both spies are in place before either check starts, so the order in which the two finish can
    // be observed.
    QSignalSpy firstDone(&first, &VersionCheck::Finished), secondDone(&second, &VersionCheck::Finished);
    first.Start();
    // Started without returning to the event loop, so the first check cannot have finished yet.
    second.Start();
    ASSERT_TRUE(WaitFor(firstDone));
    EXPECT_TRUE(secondDone.isEmpty()) << "the second check waits for the first";
    ASSERT_TRUE(WaitFor(secondDone));
    EXPECT_EQ(first.Kind(), UpdateKind::Minor);
    EXPECT_EQ(second.Kind(), UpdateKind::Minor);
    // The second check sends a request of its own and does not reuse the first one's answer.
    EXPECT_EQ(server.Requests().size(), 2);
}

TEST(VersionCheck, MainPageRecordsTheOwnVersionAtEveryStart)
{
    UpdateConfig config{QString()};
    WriteVersionStore(RepairProduct(), {"Minor", "3.1.0.0", "Minor Update"});
    RecordOwnVersion(RepairProduct());
    const auto store = OpenVersionStore(RepairProduct());
    EXPECT_TRUE(store->fileName().endsWith("/Corvane/Mendora.db.conf")) << store->fileName().toStdString();
    EXPECT_EQ(store->value("VInfoType").toString(), QStringLiteral("Major"));
    EXPECT_EQ(store->value("VNo").toString(), QStringLiteral("3.0.0.0"));
    // The UpdateConfig constructor cleared this store, so a key found here would have been written
    // by the calls above.
    EXPECT_TRUE(OpenVersionStore(RecoveryProduct())->allKeys().isEmpty()) << "the other program's store is its own";
}
