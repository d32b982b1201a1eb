#pragma once
// Loop disks that come and go around a window that lists drives: a disk the
// user chooses, and a foreign one attached or detached while it is chosen.
#include "TestSupport.h"
#include "ScopeGuards.h"

#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/app/GlobalApp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

// A disk image made by Debian's tools and attached: an MBR with one FAT16
// partition at sector 2048 labelled `label`, or, unpartitioned, a FAT on the
// whole disk.
class RefreshDisk
{
public:
    RefreshDisk(const TempDir& dir, const QString& label, int sizeMiB, bool partitioned)
        : m_backing(dir.file(label + QStringLiteral(".img"))), m_partitioned(partitioned)
    {
        bool ok = false;
        if (partitioned) {
            m_error = MakePartitionedImage(m_backing, sizeMiB, "label: dos\nstart=2048, type=6\n");
        } else {
            QFile f(m_backing);
            if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(sizeMiB) << 20))
                m_error = QStringLiteral("cannot create ") + m_backing;
            f.close();
            if (m_error.isEmpty()) {
                RunHost("mkfs.fat", {"-n", label, m_backing}, &ok);
                if (!ok)
                    m_error = QStringLiteral("mkfs.fat is missing or failed");
            }
        }
        if (!m_error.isEmpty())
            return;
        Attach();
        if (m_error.isEmpty() && partitioned) {
            RunHost("mkfs.fat", {"-F", "16", "-n", label, m_loop->node() + "p1"}, &ok);
            if (!ok)
                m_error = QStringLiteral("mkfs.fat is missing or failed");
        }
    }

    // Attaches the image again (at `node` when it is free and given).
    void Attach(const QString& node = QString())
    {
        m_loop.reset();
        if (!node.isEmpty())
            m_loop = std::make_unique<AttachedLoop>(m_backing, node, false);
        if (!m_loop || !m_loop->error().isEmpty())
            m_loop = std::make_unique<AttachedLoop>(m_backing, m_partitioned);
        m_error = m_loop->error();
        if (m_error.isEmpty() && !QTest::qWaitFor([this] { return !DevicePath().isEmpty(); }, 10000))
            m_error = QStringLiteral("the loop disk is not among the media");
    }

    // Detaches it and waits until the system no longer lists it.
    void Detach()
    {
        const QString node = Node();
        m_loop.reset();
        EXPECT_TRUE(QTest::qWaitFor([node] { return MediumPath(node).isEmpty(); }, 10000)) << "the device stayed";
    }

    QString Node() const { return m_loop ? m_loop->node() : QString(); }
    QString Backing() const { return m_backing; }
    QString error() const { return m_error; }
    // The disk's device path as the drive records carry it; empty when not attached.
    QString DevicePath() const { return MediumPath(Node()); }

    static QString MediumPath(const QString& node)
    {
        for (const BlockMedium& m : ListWholeMedia())
            if (!node.isEmpty() && m.node == node)
                return QStringLiteral("/dev/r") + m.bsdName;
        return QString();
    }

private:
    QString m_backing;
    bool m_partitioned;
    QString m_error;
    std::unique_ptr<AttachedLoop> m_loop;
};

// A volume label no other disk of the machine carries: type-ahead chooses by name.
inline QString UniqueLabel(const char* stem)
{
    return QString::fromLatin1(stem) + QString::number(QCoreApplication::applicationPid() % 100000);
}

// What a hot-plug refresh brings a window that lists drives: the overlay, a
// device load, the refill.
template <class Window>
void RefreshDrives(Window* window)
{
    window->OnWidgetDisable();
    ReloadDriveList();
    window->OnLoadingDrive();
    AnsweredPresses(window);
}

// Waits until the presses made during a refresh are answered: a load of
// another test may still hold the list.
template <class Window>
void AnsweredPresses(Window* window)
{
    EXPECT_TRUE(QTest::qWaitFor([window] { return !window->PressesPending(); }, 300000));
}

// The window of type W on screen; null when none is shown.
template <class W>
W* ShownWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<W*>(top); window && window->isVisible())
            return window;
    return nullptr;
}

// Item `action` of `page`'s tasks menu chosen while the list is being rebuilt:
// nothing leaves the page then, and once the list stands the page gives its
// place to the window of type Opened, which is returned.
template <class Opened, class Page>
Opened* TaskChosenDuringARefresh(Page* page, int action)
{
    page->show();
    page->OnWidgetDisable();
    EXPECT_TRUE(page->TasksButton()->isEnabled()) << "the tasks menu looks greyed";
    EXPECT_TRUE(page->TasksAction(action)->isEnabled()) << "the item looks greyed";
    page->TasksAction(action)->trigger();
    EXPECT_TRUE(page->isVisible()) << "left while the list is rebuilt";
    EXPECT_EQ(ShownWindow<Opened>(), nullptr) << "opened while the list is rebuilt";
    ReloadDriveList();
    page->OnLoadingDrive();
    EXPECT_TRUE(QTest::qWaitFor([page] { return !page->isVisible(); }, 60000)) << "the press was not answered";
    return ShownWindow<Opened>();
}

// The title bar's close pressed while the list is being rebuilt: nothing is
// asked then; once the list stands the page asks whether to close (`shown`,
// the texts of the dialogs answered, the question answered No), and stays.
template <class Page>
void CloseDuringARefresh(Page* page, const QStringList& shown)
{
    page->show();
    page->OnWidgetDisable();
    EXPECT_FALSE(page->close());
    EXPECT_TRUE(shown.isEmpty()) << "asked while the list is rebuilt";
    ReloadDriveList();
    page->OnLoadingDrive();
    EXPECT_TRUE(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 60000)) << "the close was not answered";
    EXPECT_TRUE(shown.value(0).startsWith(QStringLiteral("Do you want to close"))) << shown.value(0).toStdString();
    EXPECT_TRUE(page->isVisible());
}

// The first row whose record lies on `devicePath` and starts at `start`.
inline QTreeWidgetItem* RowOn(QTreeWidget* tree, int idColumn, const QString& devicePath, quint64 start)
{
    QMutexLocker lock(&DriveListLock());
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const Drive* d = FindDrive((*it)->text(idColumn).toUInt());
        if (d && RecordDevicePath(*d) == devicePath && d->llStartSector == start)
            return *it;
    }
    return nullptr;
}

inline int TopLevelIndexOf(QTreeWidget* tree, QTreeWidgetItem* row)
{
    while (row && row->parent())
        row = row->parent();
    return row ? tree->indexOfTopLevelItem(row) : -1;
}

// A click on a row as the pointer makes it.
inline void ClickRow(QTreeWidget* tree, QTreeWidgetItem* row)
{
    tree->scrollToItem(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).center());
}

// What a row shows, with its disk's for a volume: the same row across reloads,
// which renumber the records.
inline QString Shown(const QTreeWidgetItem* row)
{
    if (!row)
        return QString();
    return (row->parent() ? row->parent()->text(0) + QStringLiteral(" / ") : QString()) + row->text(0)
           + QLatin1Char(' ') + row->text(2);
}

// What the user sees of a list: where it is scrolled and the rows under two
// fixed points of it.
struct ListView {
    int scrolled = 0;
    QString atTop;
    QString atMiddle;

    static QPoint Top() { return QPoint(200, 5); }
    static QPoint Middle(const QTreeWidget* tree) { return QPoint(200, tree->viewport()->height() / 2); }
    static ListView Of(QTreeWidget* tree)
    {
        return {tree->verticalScrollBar()->value(), Shown(tree->itemAt(Top())), Shown(tree->itemAt(Middle(tree)))};
    }
    bool operator==(const ListView& o) const
    {
        return scrolled == o.scrolled && atTop == o.atTop && atMiddle == o.atMiddle;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ListView& view)
{
    return out << "scrolled " << view.scrolled << ", top \"" << view.atTop.toStdString() << "\", middle \""
               << view.atMiddle.toStdString() << "\"";
}

// Unpartitioned FAT disks attached until the list, refilled by `refill`, holds
// enough rows past the page that `row` can be out of view; then the list is
// scrolled to the end farther from it. False when it never got so long.
inline bool ScrollAwayFrom(QTreeWidget* tree, const std::function<QTreeWidgetItem*()>& row,
                           const std::function<void()>& refill, const TempDir& dir,
                           std::vector<std::unique_ptr<RefreshDisk>>& fillers)
{
    QScrollBar* bar = tree->verticalScrollBar();
    const QString stem = QString::number(QCoreApplication::applicationPid() % 100000);
    int rowsInView = 0;
    for (;;) {
        refill();
        tree->doItemsLayout();
        QCoreApplication::processEvents();
        const QRect seen = tree->visualItemRect(row());
        rowsInView = seen.height() > 0 ? tree->viewport()->height() / seen.height() : 0;
        if (rowsInView > 0 && bar->maximum() >= rowsInView + 2)
            break;
        if (fillers.size() >= 40)
            return false;
        fillers.push_back(
            std::make_unique<RefreshDisk>(dir, QStringLiteral("F%1X%2").arg(fillers.size()).arg(stem), 4, false));
        if (!fillers.back()->error().isEmpty())
            return false;
        ReloadDriveList();
    }
    // Scrolled by rows: the row's place is where the view starts when it is at the top.
    tree->scrollToItem(row(), QAbstractItemView::PositionAtTop);
    bar->setValue(bar->value() >= rowsInView ? 0 : bar->maximum());
    return !tree->visualItemRect(row()).intersects(tree->viewport()->rect());
}