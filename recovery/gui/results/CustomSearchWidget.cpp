#include "recovery/gui/results/CustomSearchWidget.h"

#include "recovery/engine/app/GlobalApp.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QShortcut>

namespace {

QString PictureStyle(const QString& picture)
{
    const QString url = QStringLiteral("border-image: url(:/images/Resources/%1);").arg(picture);
    return QStringLiteral("QPushButton{%1}QPushButton:hover { %1}QPushButton:pressed { %1}QPushButton:checked { %1}")
        .arg(url);
}

QPushButton* SmallButton(QPushButton* button, const QString& picture)
{
    button->setFixedSize(12, 12);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(PictureStyle(picture));
    return button;
}

QLabel* HintLabel(QWidget* field)
{
    auto* hint = new QLabel(field);
    hint->setFixedSize(80, 17);
    QPalette palette = hint->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, QColor(66, 66, 76));
        palette.setColor(group, QPalette::Window, QColor(66, 66, 76));
    }
    hint->setPalette(palette);
    hint->setAutoFillBackground(true);
    hint->setAlignment(Qt::AlignLeft);
    hint->setScaledContents(true);
    hint->setFont(QFont(QStringLiteral("Helvetica Neue"), 12));
    hint->setText(QStringLiteral("<html><head/><body><p><span style=\" color:#9A9AC0;\">") +
                  CustomSearchWidget::tr("Search") + QStringLiteral("</span></p></body></html>"));
    hint->show();
    return hint;
}

}  // namespace

CustomLineEdit::CustomLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setFont(QFont(QStringLiteral("Helvetica Light"), 12));
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setStyleSheet(QStringLiteral("QLineEdit {background: rgb(78, 78, 96); selection-background-color: rgb(255, 255, "
                                 "255); border-radius: 10px;color: #FFFFFF;}"));
}

void CustomLineEdit::mousePressEvent(QMouseEvent* event)
{
    emit OnEditBoxPressed();
    QLineEdit::mousePressEvent(event);
}

void CustomLineEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!hasFocus() && text().isEmpty())
        emit OnEditBoxDefault();
    QLineEdit::mouseMoveEvent(event);
}

ClearButton::ClearButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::ArrowCursor);
    setToolTip(tr("Clear"));
    hide();
}

void ClearButton::textChanged(const QString& text)
{
    setVisible(!text.isEmpty());
}

CustomSearchWidget::CustomSearchWidget(QWidget* parent) : QLabel(parent)
{
    m_pLineEdit = new CustomLineEdit;
    m_pFindButton = SmallButton(new QPushButton(this), QStringLiteral("img_FindIcon.png"));
    m_pFindNextButton = SmallButton(new QPushButton(this), QStringLiteral("img_FindNext.png"));
    m_pClearButton = new ClearButton(this);
    SmallButton(m_pClearButton, QStringLiteral("img_ClearIcon.png"));
    m_pHintLabel = HintLabel(m_pLineEdit);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    for (int column : {0, 3, 7})
        grid->setColumnMinimumWidth(column, 5);
    grid->addWidget(m_pFindButton, 0, 1, Qt::AlignVCenter);
    grid->addWidget(m_pFindNextButton, 0, 2, Qt::AlignVCenter);
    grid->addWidget(m_pLineEdit, 0, 4, Qt::AlignVCenter);
    grid->addWidget(m_pClearButton, 0, 5, Qt::AlignVCenter);

    setAttribute(Qt::WA_InputMethodEnabled);
    setSizePolicy(m_pLineEdit->sizePolicy());
    setBackgroundRole(m_pLineEdit->backgroundRole());
    setMouseTracking(true);

    connect(m_pClearButton, &QPushButton::clicked, this, &CustomSearchWidget::OnCustomLineEditClear);
    connect(m_pLineEdit, &QLineEdit::textChanged, this, &CustomSearchWidget::OnnCustomLineEditTextChanged);
    connect(m_pLineEdit, &QLineEdit::returnPressed, this, &CustomSearchWidget::SearchNow);
    connect(m_pLineEdit, &CustomLineEdit::OnEditBoxPressed, this, &CustomSearchWidget::OnCustomLineEditPressed);
    connect(m_pLineEdit, &CustomLineEdit::OnEditBoxDefault, this, &CustomSearchWidget::SetEditBoxDefault);
    connect(m_pFindButton, &QPushButton::clicked, this, &CustomSearchWidget::OnFindText);
    connect(m_pFindNextButton, &QPushButton::clicked, this, &CustomSearchWidget::OnFindNext);
    connect(&m_findFile, &FindFile::InfoSignal, this, &CustomSearchWidget::OnInfo);
    connect(&m_findFile, &FindFile::ClearSearchBox, this, &CustomSearchWidget::OnClearSearchBox);
    connect(&m_findFile, &FindFile::ShowFindNext, this, &CustomSearchWidget::ShowFindNextBtn);

    m_pFindButton->setToolTip(tr("Find"));
    m_pFindNextButton->setToolTip(tr("Find Next"));
    m_pFindNextButton->hide();
    m_pFindShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+F")), this, nullptr, nullptr, Qt::WindowShortcut);
    m_pFindNextShortcut =
        new QShortcut(QKeySequence(QStringLiteral("Ctrl+G")), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(m_pFindShortcut, &QShortcut::activated, this, &CustomSearchWidget::OnFindUsingShortcut);
    connect(m_pFindNextShortcut, &QShortcut::activated, this, &CustomSearchWidget::OnFindNextUsingShortcut);
}

QString CustomSearchWidget::SearchText() const
{
    QString text = m_pLineEdit->text();
    if (text.startsWith(QLatin1String("*.")))
        text.remove(0, 1);
    return text;
}

void CustomSearchWidget::StartSearch(bool next)
{
    const QString text = SearchText();
    if (text.isEmpty())
        return;
    m_pFindButton->hide();
    m_pFindNextButton->show();
    if (next) {
        m_findFile.FindNext(text);
        return;
    }
    m_findFile.Find(text);
    ++App().dwFindCount;
}

// Return starts a search, and on the same text goes on to the next hit.
void CustomSearchWidget::SearchNow()
{
    if (!App().bFillingRightPane)
        StartSearch(App().dwFindCount != 0);
}

void CustomSearchWidget::OnFindText()
{
    if (!App().bFillingRightPane)
        StartSearch(false);
}

void CustomSearchWidget::OnFindNext()
{
    if (!App().bFillingRightPane)
        StartSearch(true);
}

void CustomSearchWidget::OnFindNextUsingShortcut()
{
    const GlobalApp& app = App();
    if (!app.bFillingRightPane && !app.bResizingThumbs && !m_pFindNextButton->isHidden())
        StartSearch(true);
}

void CustomSearchWidget::OnFindUsingShortcut()
{
    const GlobalApp& app = App();
    if (app.bFillingRightPane || app.bResizingThumbs || !m_pFindNextButton->isHidden() ||
        !m_pClearButton->isHidden())
        return;
    m_pHintLabel->hide();
    m_pLineEdit->clear();
    m_pLineEdit->setFocus(Qt::OtherFocusReason);
}

void CustomSearchWidget::OnnCustomLineEditTextChanged(const QString& text)
{
    App().dwFindCount = 0;
    m_pHintLabel->setVisible(text.isEmpty());
    m_pClearButton->setVisible(!text.isEmpty());
    m_pFindButton->show();
    m_pFindNextButton->hide();
}

void CustomSearchWidget::OnCustomLineEditClear()
{
    m_pLineEdit->clear();
    m_pLineEdit->setFocus(Qt::OtherFocusReason);
}

// Also taken when the window switches lists or resets its results: a Find Next
// must not go on from a position in another list's walk.
void CustomSearchWidget::OnClearSearchBox()
{
    App().dwFindValue = 0;
    OnCustomLineEditClear();
}

void CustomSearchWidget::OnCustomLineEditPressed()
{
    m_pHintLabel->hide();
}

void CustomSearchWidget::SetEditBoxDefault()
{
    m_pHintLabel->show();
}

void CustomSearchWidget::ShowFindNextBtn()
{
    m_pFindButton->hide();
    m_pFindNextButton->show();
}

void CustomSearchWidget::OnInfo(const QString& text)
{
    App().ShowMessage(2, text, 1);
}

bool CustomSearchWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride)
        return m_pLineEdit->event(event);
    return QLabel::event(event);
}

void CustomSearchWidget::mouseMoveEvent(QMouseEvent*)
{
    if (!m_pLineEdit->hasFocus() && m_pLineEdit->text().isEmpty())
        m_pHintLabel->show();
}

void CustomSearchWidget::inputMethodEvent(QInputMethodEvent* event)
{
    m_pLineEdit->event(event);
}

QVariant CustomSearchWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return m_pLineEdit->inputMethodQuery(query);
}
