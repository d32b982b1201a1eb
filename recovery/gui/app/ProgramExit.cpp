#include "recovery/gui/app/ProgramExit.h"

#include "recovery/gui/app/LabServiceDialogs.h"
#include "recovery/gui/app/MessageDialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>

bool OfferLabConsultation(QWidget* parent)
{
    const QStringList offer = {
        QString(),
        QCoreApplication::translate("ProgramExit",
                                    "We also offer in-lab data recovery services where we can recover up to 100% of "
                                    "your data in our Class 100 Clean Room."),
        QString(), QCoreApplication::translate("ProgramExit", "For Free Consultation")};
    return MakeLabConsultOffer(parent, false, offer);
}

void CloseAfterLabOffer(QWidget* window)
{
    if (!OfferLabConsultation(window))
        return;
    window->close();
    QCoreApplication::exit(0);
}

bool ConfirmProgramClose(QCloseEvent* event, QWidget* parent, bool spacerBelow)
{
    ExtendedMessageDlg question(1, parent);
    QList<Paragraph> text = {
        {}, {}, {QCoreApplication::translate("ProgramExit", "Do you want to close Corvane Bramkin Mac Data Recovery ?")}};
    if (spacerBelow)
        text.append(Paragraph());
    SetParagraphs(question.ui.textEdit, text);
    question.ui.ProceedButton->hide();
    question.ui.CancelButton->hide();
    // Only Yes ends the program; a box closed without an answer keeps the window.
    if (AskQuestion(question) != QuestionAnswer::Yes) {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}
