#pragma once
#include <QColor>
#include <QPalette>
#include <QSettings>
#include <QString>

class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;
class MinimizeButton;
class MaximizeButton;
class CloseTitleButton;

// Building blocks the main windows of the recovery road share.

inline const QColor kWhite(255, 255, 255);

// The store all main windows keep their one shared geometry in.
QSettings GeometryStore();

void SetRoleColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// White text in Helvetica Neue.
QLabel* Caption(const QString& text, int points);

// A grid without margins or spacing.
QGridLayout* BareGrid(QWidget* owner = nullptr);

// A toolbar button: 40 x 22, its four pictures from ":/images/ToolBar/img_<picture>*.png".
QString ToolButtonStyle(const QString& picture, bool hasMenu);
QPushButton* ToolButton(QWidget* strip, const QString& tooltip, const QString& picture, bool hasMenu);

// The close, minimise and maximise buttons in a 60 x 30 box, in that order from the left.
QLabel* TitleButtonBox(MinimizeButton* minimize, MaximizeButton* maximize, CloseTitleButton* close);

// Sets the three pictures; suffix "" (normal) or "Hover".
void SetTitleButtonIcons(QPushButton* minimize, QPushButton* maximize, QPushButton* close, const char* suffix);

// The title row: window buttons at the left, logo and title centred.
QGridLayout* TitleRow(QLabel* buttonBox, QLabel* title);

// The title text in the program's title colour.
QLabel* TitleText(const QString& text);
