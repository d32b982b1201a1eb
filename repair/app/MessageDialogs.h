#pragma once
#include "repair/app/CaptionDrag.h"
#include "repair/app/DialogParts.h"
#include "ui/FramelessWindow.h"
#include "ui/PathText.h"
#include "ui_CancelDlg.h"
#include "ui_CloseDlg.h"
#include "ui_InfoDlg.h"
#include "ui_ReplaceDlgPer.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QShowEvent>

namespace mendora {

// One design for the repair program's questions and notices. The owner sets the
// message, icon, No text and Yes visibility before each showing, shows the dialog
// without blocking and connects YesButton/NoButton to its own slots; No closes it.
template <class Form>
class MessageDialog : public Frameless<QDialog>, public Form
{
public:
    explicit MessageDialog(QWidget* parent) : Frameless<QDialog>(parent, CaptionStrip(30))
    {
        Form::setupUi(this);
        setModal(true);
        const QString style = QStringLiteral(
            "QPushButton{min-height: 24px; border-image: url(:/images/Verify.png);}"
            "QPushButton:hover { border-image: url(:/images/Verify.png);}"
            "QPushButton:pressed { border-image:url(:/images/Verify.png);}"
            "QPushButton:disabled { border-image:url(:/images/Verify.png);}");
        Form::YesButton->setStyleSheet(style);
        Form::NoButton->setStyleSheet(style);
        setWindowFlags(Qt::FramelessWindowHint);
    }

    // Question: Yes shown, "No", the question picture.
    void ShowQuestion(const QString& text);
    // Notice: Yes hidden, "OK", the information picture unless `keepIcon`.
    void ShowNotice(const QString& text, bool keepIcon = false);

protected:
    void showEvent(QShowEvent* event) override
    {
        if (!event->spontaneous())
            CentreOverOwner(this);
        Frameless<QDialog>::showEvent(event);
    }

    void CentreCaption()
    {
        Form::label->setStyleSheet(QStringLiteral("QLabel { background: #2D2D46;color : white;}"));
        Form::label->setAlignment(Qt::AlignCenter);
    }
};

class InformationClass : public MessageDialog<Ui_InfoDlg>
{
    Q_OBJECT
public:
    explicit InformationClass(QWidget* parent = nullptr);
};

class CloseWindClass : public MessageDialog<Ui_CloseDlg>
{
    Q_OBJECT
public:
    explicit CloseWindClass(QWidget* parent = nullptr);
};

class OnReplaceClass : public MessageDialog<Ui_ReplaceDlgPer>
{
    Q_OBJECT
public:
    explicit OnReplaceClass(QWidget* parent = nullptr);
};

class OnCancleClass : public MessageDialog<Ui_CancelDlg>
{
    Q_OBJECT
public:
    explicit OnCancleClass(QWidget* parent = nullptr);
};

template <class Form>
void MessageDialog<Form>::ShowQuestion(const QString& text)
{
    Form::YesButton->setVisible(true);
    Form::NoButton->setText(QCoreApplication::translate("MessageDialog", "No"));
    Form::label_2->setPixmap(QPixmap(QStringLiteral(":/images/Help_line.png")));
    Form::Info_lbl->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    Form::Info_lbl->setText(KeepPathsWhole(text, Form::Info_lbl->fontMetrics(), Form::Info_lbl->contentsRect().width()));
    show();
}

template <class Form>
void MessageDialog<Form>::ShowNotice(const QString& text, bool keepIcon)
{
    Form::YesButton->setVisible(false);
    Form::NoButton->setText(QCoreApplication::translate("MessageDialog", "OK"));
    Form::Info_lbl->setStyleSheet(QStringLiteral("QLabel {color : white;}"));
    Form::Info_lbl->setText(KeepPathsWhole(text, Form::Info_lbl->fontMetrics(), Form::Info_lbl->contentsRect().width()));
    if (!keepIcon)
        Form::label_2->setPixmap(QPixmap(QStringLiteral(":/images/img_InformationIcon.png")));
    show();
}

} // namespace mendora
