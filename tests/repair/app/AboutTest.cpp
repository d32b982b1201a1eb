#include "repair/app/AboutDlg.h"

#include "TestHost.h"
#include "TestSupport.h"

#include "common/PropertyList.h"
#include "repair/app/ShellGlobals.h"

#include <QSysInfo>
#include <QTest>

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace mendora;

// The support row follows "Mendora.plist": no link hides it, whatever the name.
TEST(RepairAboutBox, TheSupportLinkComesFromTheConfiguration)
{
    const struct {
        const char* what;
        const char* name;
        const char* link;
        bool shown;
        const char* anchor;
    } cases[] = {
        {"neither", nullptr, nullptr, false, ""},
        {"a name without a link", "Corvane Support", nullptr, false, ""},
        {"a link without a name", nullptr, "https://support.example/", true,
         "<a href=\"https://support.example/\" style=\"color: white;\"></a>"},
        {"both", "Corvane Support", "mailto:help@support.example", true,
         "<a href=\"mailto:help@support.example\" style=\"color: white;\">Corvane Support</a>"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyList plist(dir.file("Mendora.plist"));
        for (const auto& [key, value] : {std::pair{"SupportName", c.name}, std::pair{"SupportLink", c.link}})
            plist.SetValue(QString::fromLatin1(key), value ? QString::fromLatin1(value) : QString());
        ASSERT_TRUE(plist.Save());
        strPlistPath = dir.file("Mendora.plist");
        AboutDlg box;
        box.show();
        EXPECT_EQ(box.SupportLabel->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(box.SupportLabel->text(), QString::fromLatin1(c.anchor));
        }
    }
    strPlistPath.clear();
}

TEST(RepairAboutBox, TheSystemRowsAreTheRunningSystems)
{
    AboutDlg box;
    EXPECT_EQ(box.UserLabel->text(), QSysInfo::machineHostName());
    EXPECT_EQ(box.OSLabel->text(), QSysInfo::kernelType());
    EXPECT_EQ(box.VersionLabel->text(), QSysInfo::productVersion());
    EXPECT_FALSE(box.UserLabel->text().isEmpty());
}

// Every text of the box is shown whole, inside the box, right of its picture.
TEST(RepairAboutBox, EveryTextFits)
{
    AboutDlg box;
    box.show();
    for (const QLabel* l : box.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (l->text().isEmpty() || l == box.LabelPixmap || !l->isVisible())
            continue;
        SCOPED_TRACE(l->objectName().toStdString());
        EXPECT_LE(l->sizeHint().width(), l->width()) << l->text().toStdString();
        EXPECT_LE(l->geometry().right(), box.width());
        if (l->y() >= 30) {
            EXPECT_GE(l->x(), box.LabelPixmap->width());
        }
    }
}

// The agreement document goes to the link opener, which names a file it could not open.
TEST(RepairAboutBox, TheLicenseButtonOpensTheAgreementDocument)
{
    TestHost& host = TheTestHost();
    const TestHost saved = host;
    host.resourcesPath = QStringLiteral("/nonexistent-help");
    host.messages.clear();
    AboutDlg box;
    box.show();
    QTest::mouseClick(box.LicenseButton, Qt::LeftButton);
    EXPECT_EQ(host.messages,
              QStringList{QStringLiteral("2|2|This link could not be opened: /nonexistent-help/Eula.pdf")});
    QTest::mouseClick(box.OKButton, Qt::LeftButton);
    EXPECT_TRUE(box.isHidden());
    host = saved;
}

} // namespace
