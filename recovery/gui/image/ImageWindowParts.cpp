#include "recovery/gui/image/ImageWindowParts.h"

#include "ui/FramelessWindow.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/PageLayout.h"
#include "recovery/gui/app/MainChrome.h"
#include "recovery/engine/image/ImageCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

namespace {

QPushButton* PageButton(const QString& text, QSize size, int points, const QString& sheet)
{
    auto* b = new QPushButton(text);
    b->setFixedSize(size);
    b->setFont(QFont(QStringLiteral("Helvetica Neue"), points));
    b->setStyleSheet(sheet);
    b->setFocusPolicy(Qt::NoFocus);
    SetRoleColour(b, QPalette::ButtonText, kWhite);
    return b;
}

} // namespace

QString ImageFileAndFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.fileName() + QStringLiteral("\n(") + info.absolutePath() + QLatin1Char(')');
}

QPushButton* ImageListButton(const QString& text)
{
    return PageButton(text, {103, 20}, 13,
                      QStringLiteral("QPushButton{border-image: url(:/images/Resources/img_NotActiveSmall.png)}"
                                     "QPushButton:hover { border-image: url(:/images/Resources/img_NotActiveSmall.png)}"
                                     "QPushButton:pressed { border-image: "
                                     "url(:/images/Resources/img_NotActiveSmall.png);}"));
}

QPushButton* ImageActionButton(const QString& text)
{
    return PageButton(text, {118, 45}, 16,
                      QStringLiteral("QPushButton{border-image: url(:/images/SearchLostVolume/img_Search.png)}"
                                     "QPushButton:hover { border-image: url(:/images/SearchLostVolume/img_Search.png)}"
                                     "QPushButton:pressed { border-image: url(:/images/SearchLostVolume/img_Search.png);}"
                                     "QPushButton:disabled { border-image: "
                                     "url(:/images/SearchLostVolume/img_SearchDisable.png);}"));
}

QGridLayout* ImagePageTitle(QLabel* title)
{
    title->setFixedHeight(40);
    return CentredRow(title);
}

QTreeWidget* ImageTree(const QStringList& headers, const QList<int>& hidden, const QList<int>& widths)
{
    auto* tree = new QTreeWidget;
    tree->setFrameShape(QFrame::NoFrame);
    tree->setFrameShadow(QFrame::Plain);
    tree->setAttribute(Qt::WA_MacShowFocusRect, false);
    tree->setAutoFillBackground(true);
    tree->setAlternatingRowColors(true);
    tree->setColumnCount(int(headers.size()));
    tree->setHeaderLabels(headers);
    for (int c : hidden)
        tree->setColumnHidden(c, true);
    for (int c = 0; c < widths.size(); ++c)
        if (widths[c] > 0)
            tree->header()->resizeSection(c, widths[c]);
    tree->header()->setStretchLastSection(true);
    tree->header()->setCascadingSectionResizes(false);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setFont(QFont(QStringLiteral("Helvetica Neue"), 10));
    tree->setTextElideMode(Qt::ElideMiddle);
    tree->setMinimumWidth(255);
    tree->setFocusPolicy(Qt::StrongFocus);
    tree->setIconSize(QSize(36, 36));
    QPalette colours = tree->palette();
    colours.setColor(QPalette::Active, QPalette::WindowText, QColor(116, 116, 141));
    SetRoleInAllGroups(colours, QPalette::Text, QColor(116, 116, 141));
    SetListRowColours(colours);
    SetRoleInAllGroups(colours, QPalette::Window, QColor(225, 225, 239));
    tree->setPalette(colours);
    tree->header()->setStyleSheet(QStringLiteral(
        "QHeaderView::down-arrow { image: url(:/images/Resources/img_down_arrow.png); }"
        "QHeaderView::up-arrow { image: url(:/images/Resources/img_up_arrow.png);}"
        "QHeaderView::section{background-color: rgb(66,66,76);color: white;border: 1px solid #74748D;"
        "height:26px;margin: 0px;font-size: 14pt;}"));
    tree->headerItem()->setTextAlignment(int(headers.size()) - 1, Qt::AlignRight | Qt::AlignVCenter);
    return tree;
}

bool CheckImageTelling(const QString& path, ImageTrailer* trailer)
{
    switch (CheckImage(path, trailer)) {
    case ImageCheck::Valid:
        return true;
    case ImageCheck::NotCreatedByUs:
        App().ShowMessage(
            3, QCoreApplication::translate("ImageWindowParts", "Image is not created by Corvane Bramkin Mac Data Recovery"),
            1);
        return false;
    case ImageCheck::Undefined:
        App().ShowMessage(3, QCoreApplication::translate("ImageWindowParts", "Undefined Image Format."), 1);
        return false;
    case ImageCheck::Damaged:
        ShowImageDamaged(path);
        return false;
    case ImageCheck::PathTooLong:
        ShowImagePathTooLong();
        return false;
    case ImageCheck::EmptyPath:
        return false;
    }
    return false;
}

void ShowImageDamaged(const QString& path)
{
    App().ShowMessage(3,
                      QCoreApplication::translate("ImageWindowParts", "The image file \"%1\" is damaged: its trailer "
                                                                      "counts more sectors than the file holds.")
                          .arg(path),
                      2);
}

void ShowImagePathTooLong()
{
    App().ShowMediumMessage(
        2, QCoreApplication::translate("ImageWindowParts", "Exceeded limit of file name or file location."),
        QCoreApplication::translate("ImageWindowParts",
                                    "The image's full path is longer than %1 characters. Please move or rename "
                                    "the image to a shorter path and load it again.")
            .arg(kMaxImagePathUnits));
}

QList<int> RowPath(const QTreeWidget* tree, const QTreeWidgetItem* item)
{
    QList<int> path;
    for (auto* row = const_cast<QTreeWidgetItem*>(item); row; row = row->parent())
        path.prepend(row->parent() ? row->parent()->indexOfChild(row) : tree->indexOfTopLevelItem(row));
    return path;
}

QTreeWidgetItem* RowAt(const QTreeWidget* tree, const QList<int>& path)
{
    QTreeWidgetItem* row = nullptr;
    for (qsizetype i = 0; i < path.size(); ++i) {
        row = i == 0 ? tree->topLevelItem(path[i]) : row->child(path[i]);
        if (!row)
            return nullptr;
    }
    return row;
}
