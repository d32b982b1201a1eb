/*
 * Implements the two message calls of GlobalApp with modal dialogs built on the stack, so each
 * call returns once the box is closed.
 */
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/gui/app/MessageDialogs.h"
#include "ui/ModalQuestion.h"

void GlobalApp::ShowMessage(int type, const QString& text, int lineCount)
{
    ExtendedSmallMessageDlg dialog(type);
    // A one-line text sits a line lower, so both kinds look centred.
    QList<Paragraph> paragraphs(lineCount <= 1 ? 2 : 1);
    // A one-line text thus becomes the third paragraph, a longer one the second.
    paragraphs.append({text});
    SetParagraphs(dialog.ui.textEdit, paragraphs);
    RunModal(dialog);
}

void GlobalApp::ShowMediumMessage(int type, const QString& title, const QString& text)
{
    ExtendedMediumMessageDlg dialog(type);
    SetParagraphs(dialog.ui.textEdit, {{}, {title, 13, true}, {}, {text}});
    RunModal(dialog);
}
