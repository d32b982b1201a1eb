/*
 * Tests the window parts that programs share, with TheTestHost() standing for the program that
 * uses them. Two tests build a title row and a frameless dialog and compare texts and colours with
 * the host's values. The last one searches the shared sources for picture paths and looks each up
 * among the resources built into this program.
 */
#include "TestHost.h"

#include "ui/FramelessWindow.h"
#include "ui/TitleButtons.h"
#include "ui/WindowParts.h"

#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QRegularExpression>

#include <utility>

#include <gtest/gtest.h>


namespace {

QColor TextColour(const QLabel* label)
{
    // Names the Active group outright, so the answer does not depend on whether the window has the
    // focus.
    return label->palette().color(QPalette::Active, QPalette::WindowText);
}

TEST(SharedChrome, TitleRowShowsTheHostsTitleInItsColour)
{
    TestHost& host = TheTestHost();
    // host is a reference to the shared object and saved is a copy of it. The EXPECT checks in the
    // loop go on after a failure, so the restore at the end is reached; an ASSERT there would
    // return early and leave the changed title to later tests.
    const TestHost saved = host;
    for (const auto& [title, colour] : {std::pair{QStringLiteral("Repair Tool"), QColor(1, 2, 3)},
                                        std::pair{QStringLiteral("Other Title"), QColor(250, 240, 230)}}) {
        SCOPED_TRACE(title.toStdString());
        // Set before the title bar is built, and with two different pairs, so a fixed title or
        // colour could not pass both rounds.
        host.productTitle = title;
        host.titleColour = colour;
        QMainWindow window;
        int closes = 0;
        ChromeSlots calls = WindowSlots(&window, [&closes] { ++closes; });
        const TitleBar bar = BuildTitleBar(&window, calls, Qt::AlignCenter);
        auto* strip = new QLabel;
        FillTitleStrip(strip, bar.row, BareGrid());
        SetCentralFrame(&window, strip, new QFrame);

        EXPECT_EQ(bar.title->text(), title);
        EXPECT_EQ(TextColour(bar.title), colour);
        EXPECT_EQ(window.findChildren<WindowCloseButton*>().size(), 1);
        // click() runs the connected slots before it returns, so the count can be read at once.
        bar.close->click();
        EXPECT_EQ(closes, 1);
    }
    host = saved;
}

TEST(SharedChrome, FramelessDialogTakesTheHostsWindowTitleAndTitleColour)
{
    Frameless<QDialog> dialog(nullptr);
    auto* strip = new QLabel(&dialog);
    auto* body = new QFrame(&dialog);
    QLabel* title = SetUpFramelessDialog(&dialog, strip, body, QStringLiteral("Question"));
    // Two titles are in play: the window takes the host's, while the label shows the dialog's own
    // "Question".
    EXPECT_EQ(dialog.windowTitle(), TheTestHost().windowTitle);
    EXPECT_EQ(title->text(), QStringLiteral("Question"));
    EXPECT_EQ(TextColour(title), TheTestHost().titleColour);
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
}

// The shared parts bring their own pictures: every picture their sources name is
// in this program, which links nothing but the shared parts.
TEST(SharedResources, EveryPictureTheSharedPartsNameIsBuiltIn)
{
    // A path with a placeholder, such as "img_%1%2.png", does not match because '%' is not in the
    // character set; those are built by hand further down.
    const QRegularExpression path(QStringLiteral(R"re(:/images/[A-Za-z0-9_./-]+\.(?:png|gif))re"));
    QStringList missing;
    int named = 0;
    for (QDirIterator it(QStringLiteral(SALVORA_SOURCE_DIR "/ui"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                         QDir::Files);
         it.hasNext();) {
        QFile source(it.next());
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
        const QString text = QString::fromUtf8(source.readAll());
        for (auto m = path.globalMatch(text); m.hasNext();) {
            const QString picture = m.next().captured(0);
            ++named;
            // A path that starts with ":/" is looked up in the compiled-in resources, not on disk.
            if (!QFile::exists(picture))
                missing << picture;
        }
    }
    // With no sources found, missing would stay empty and the test would pass without having
    // looked at anything.
    EXPECT_GT(named, 5) << "the sources were not found under " SALVORA_SOURCE_DIR "/ui";
    // Names put together at run time: the window buttons in each state.
    for (const char* button : {"Minimize", "Maximize", "Close"})
        for (const char* state : {"", "Hover", "Pressed"}) {
            // "Close" with "Hover" gives img_CloseHover.png.
            const QString picture =
                QStringLiteral(":/images/TitleBar/img_%1%2.png").arg(QLatin1String(button), QLatin1String(state));
            if (!QFile::exists(picture))
                missing << picture;
        }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
