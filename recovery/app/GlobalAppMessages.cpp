#include "recovery/app/GlobalApp.h"
#include "recovery/app/MessageDialogs.h"
#include "recovery/app/ModalQuestion.h"

#include <QTextCursor>
#include <QTextEdit>

namespace {

// Appends one paragraph in the given font to the message area.
void AppendParagraph(QTextEdit* area, const QString& text, int pointSize, bool bold)
{
    QTextCharFormat format;
    format.setFontFamilies({QStringLiteral("Helvetica Neue")});
    format.setFontPointSize(pointSize);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    area->setCurrentCharFormat(format);
    area->append(text);
}

void ClearLeftAligned(QTextEdit* area)
{
    area->clear();
    area->setAlignment(Qt::AlignLeft);
}

} // namespace

void GlobalApp::ShowMessage(int type, const QString& text, int lineCount)
{
    ExtendedSmallMessageDlg dialog(type);
    ClearLeftAligned(dialog.ui.textEdit);
    // A one-line text sits a line lower, so both kinds look centred.
    const int blankLines = lineCount <= 1 ? 2 : 1;
    for (int i = 0; i < blankLines; ++i)
        AppendParagraph(dialog.ui.textEdit, QString(), 12, false);
    AppendParagraph(dialog.ui.textEdit, text, 12, false);
    RunModal(dialog);
}

void GlobalApp::ShowMediumMessage(int type, const QString& title, const QString& text)
{
    ExtendedMediumMessageDlg dialog(type);
    ClearLeftAligned(dialog.ui.textEdit);
    AppendParagraph(dialog.ui.textEdit, QString(), 12, false);
    AppendParagraph(dialog.ui.textEdit, title, 13, true);
    AppendParagraph(dialog.ui.textEdit, QString(), 12, false);
    AppendParagraph(dialog.ui.textEdit, text, 12, false);
    RunModal(dialog);
}
