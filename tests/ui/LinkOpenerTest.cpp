#include "TestHost.h"

#include "ui/LinkOpener.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Links that cannot be opened reach the host's message function, type 2 on two
// lines, naming what was asked for; nothing is handed to the desktop.
TEST(SharedLinks, AFailedLinkReachesTheHostsMessageFunction)
{
    TestHost& host = TheTestHost();
    const TestHost saved = host;
    host.resourcesPath = QStringLiteral("/nonexistent-resources");
    const struct {
        const char* what;
        QUrl link;
        QString message;
    } cases[] = {
        {"no link set", QUrl(), QStringLiteral("2|2|This link could not be opened: (none set)")},
        {"missing help page", QUrl(QStringLiteral("Missing_Page.htm#part")),
         QStringLiteral("2|2|This link could not be opened: /nonexistent-resources/help/Missing_Page.htm")},
        {"missing document", QUrl::fromLocalFile(QStringLiteral("/nonexistent-resources/Eula.pdf")),
         QStringLiteral("2|2|This link could not be opened: /nonexistent-resources/Eula.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        EXPECT_FALSE(OpenLink(c.link));
        EXPECT_EQ(host.messages, QStringList{c.message});
    }
    EXPECT_EQ(HelpPageUrl(QStringLiteral("Index.htm")),
              QUrl::fromLocalFile(QStringLiteral("/nonexistent-resources/help/Index.htm")));
    host = saved;
}

// The help page goes to the desktop's opener; when that ends without opening
// it (no browser on the system), the user is told so, with the page's file.
TEST(SharedLinks, AHelpPageNoProgramOpensIsNamed)
{
    TestHost& host = TheTestHost();
    const TestHost saved = host;
    TempDir dir;
    host.resourcesPath = dir.path();
    ASSERT_TRUE(QDir().mkpath(dir.file("help")) && QDir().mkpath(dir.file("tools")));
    QFile page(dir.file("help/User_Interface.htm"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    const QString tools = dir.file("tools");
    const QByteArray savedTools = qgetenv("SALVORA_TOOLS_DIR");
    qputenv("SALVORA_TOOLS_DIR", tools.toUtf8());
    const struct {
        const char* what;
        int exitCode;   // xdg-open: 3 when no program takes the link
        QStringList messages;
    } cases[] = {
        {"no browser", 3, {"2|2|No program could open the help page: " + page.fileName()}},
        {"a browser", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile opener(tools + "/xdg-open");
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
        opener.write(QStringLiteral("#!/bin/sh\necho \"$1\" > \"$0.url\"\nexit %1\n").arg(c.exitCode).toUtf8());
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(tools + "/xdg-open.url");
        host.messages.clear();
        EXPECT_TRUE(OpenLink(QUrl(QStringLiteral("User_Interface.htm"))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(tools + "/xdg-open.url"); }, 10000));
        QTest::qWait(200);
        // Where no message is due, none may come: the wait's end is no failure.
        (void)QTest::qWaitFor([&] { return !host.messages.isEmpty(); }, c.messages.isEmpty() ? 300 : 10000);
        EXPECT_EQ(host.messages, c.messages);
        QFile url(tools + "/xdg-open.url");
        ASSERT_TRUE(url.open(QIODevice::ReadOnly));
        EXPECT_EQ(QUrl(QString::fromUtf8(url.readAll().trimmed())), QUrl::fromLocalFile(page.fileName()));
    }
    if (savedTools.isNull())
        qunsetenv("SALVORA_TOOLS_DIR");
    else
        qputenv("SALVORA_TOOLS_DIR", savedTools);
    host = saved;
}

} // namespace
