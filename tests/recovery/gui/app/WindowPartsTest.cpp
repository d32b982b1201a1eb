/*
 * Checks the window's title bar by what it shows and does: button pictures after hand-emitted
 * signals, geometry passed from one window to the next, and the wiring and left-to-right order of
 * the buttons BuildChrome makes. Pictures are read back through Shown and compared with the
 * resource images that Picture loads. The tests share the objects behind App() and
 * GeometryStore(), and they create widgets, so a Qt application object must exist first.
 */
#include "recovery/gui/app/MainChrome.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

QImage Shown(const QPushButton* b)
{
    return b->icon().pixmap(12, 12).toImage();
}

// Renders at the same 12 by 12 size as Shown, so that the two images can be compared pixel by
// pixel. A missing resource gives a null image.
QImage Picture(const char* name)
{
    return QIcon(QStringLiteral(":/images/TitleBar/img_%1.png").arg(QLatin1String(name))).pixmap(12, 12).toImage();
}

TEST(WindowParts, TitleButtonsShowTheirPicturesByState)
{
    MinimizeButton minimize;
    MaximizeButton maximize;
    CloseTitleButton close;
    QLabel* box = TitleButtonBox(&minimize, &maximize, &close);
    // Two null images compare equal, so without this check the comparisons below could pass with
    // no picture loaded.
    ASSERT_FALSE(Picture("Close").isNull()) << "the title-bar pictures are not in the resources";
    EXPECT_EQ(Shown(&close), Picture("Close"));
    // Entering any button shows all three hovered; pressing shows one pressed.
    emit maximize.MouseEnter();
    EXPECT_EQ(Shown(&minimize), Picture("MinimizeHover"));
    EXPECT_EQ(Shown(&maximize), Picture("MaximizeHover"));
    EXPECT_EQ(Shown(&close), Picture("CloseHover"));
    emit close.MousePressed();
    EXPECT_EQ(Shown(&close), Picture("ClosePressed"));
    EXPECT_EQ(Shown(&minimize), Picture("MinimizeHover"));
    emit minimize.MouseLeave();
    EXPECT_EQ(Shown(&maximize), Picture("Maximize"));
    EXPECT_EQ(Shown(&close), Picture("Close"));
    // The buttons live on the stack, while a deleted widget deletes its children; detaching them
    // first keeps the box from destroying them.
    for (QPushButton* b : {static_cast<QPushButton*>(&minimize), static_cast<QPushButton*>(&maximize),
                           static_cast<QPushButton*>(&close)})
        b->setParent(nullptr);
    delete box;
}

TEST(WindowParts, TheNextWindowOpensWhereTheLastOneWas)
{
    QMainWindow first;
    first.setGeometry(120, 90, 700, 480);
    const QRect was = first.geometry();
    QMainWindow next;
    HandOver(&first, &next, true);
    EXPECT_EQ(next.geometry(), was);
    EXPECT_TRUE(first.isHidden());
    EXPECT_TRUE(next.isVisible());
    EXPECT_FALSE(GeometryStore().value("state").toByteArray().isEmpty());
}

TEST(WindowParts, ChromeCallsTheWindowsOwnSlotsAndPlacesItsButtons)
{
    struct Case {
        bool arrows;
        int views;
    } cases[] = {{false, 0}, {true, 0}, {true, 2}};
    for (const Case& c : cases) {
        QMainWindow window;
        QStringList calls;
        ChromeLayout layout;
        layout.arrows = c.arrows;
        for (int i = 0; i < c.views; ++i)
            layout.views << new QPushButton(QString::number(i));
        const WindowChrome chrome = BuildChrome(&window,
                                                {[&] { calls << "minimize"; }, [&] { calls << "maximize"; },
                                                 [&] { calls << "close"; }},
                                                layout);
        SetCentralFrame(&window, chrome.strip, new QWidget);
        window.resize(900, 400);
        window.show();
        // The clicks come in another order than the slots were passed, so a slot wired to the
        // wrong button changes the list.
        chrome.close->click();
        chrome.minimize->click();
        chrome.maximize->click();
        EXPECT_EQ(calls, QStringList({"close", "minimize", "maximize"}));
        EXPECT_EQ(chrome.back != nullptr, c.arrows);
        EXPECT_EQ(chrome.forward != nullptr, c.arrows);
        EXPECT_EQ(chrome.title->text(), App().strProductTitle);
        // Left to right: the arrows, the window's own buttons, then the tool buttons.
        QList<QWidget*> order;
        if (c.arrows)
            order << chrome.back << chrome.forward;
        for (QWidget* view : layout.views)
            order << view;
        order << chrome.tools.preferences << chrome.tools.tasks;
        // Starts at 1 because an entry is compared with its left neighbour: the six buttons of
        // {true, 2} give five comparisons.
        for (int i = 1; i < order.size(); ++i) {
            EXPECT_EQ(order[i]->parentWidget(), chrome.strip);
            EXPECT_GT(order[i]->mapTo(chrome.strip, QPoint()).x(), order[i - 1]->mapTo(chrome.strip, QPoint()).x())
                << "button " << i;
        }
    }
}

} // namespace
