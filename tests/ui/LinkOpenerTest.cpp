#include "TestHost.h"

#include "ui/LinkOpener.h"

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

} // namespace
