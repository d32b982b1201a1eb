#pragma once
#include "recovery/gui/results/MyLeftTreeWidget.h"
#include "recovery/gui/results/ScanResults.h"

#include <QPushButton>
#include <QStringList>
#include <QTreeWidgetItemIterator>

// The button of a window that shows the tip; null when there is none.
inline QPushButton* ButtonWithTip(const QWidget& window, const QString& tip)
{
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->toolTip() == tip)
            return button;
    return nullptr;
}

// The button of a window that shows the text; null when there is none.
inline QPushButton* ButtonWithText(const QWidget& window, const QString& text)
{
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// Every item of the folder tree as "parent/name", sorted.
inline QStringList TreeTexts(const ScanResults& window)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(window.FolderTree()); *it; ++it)
        texts << ((*it)->parent() ? (*it)->parent()->text(0) : QString()) + QLatin1Char('/') + (*it)->text(0);
    texts.sort();
    return texts;
}
