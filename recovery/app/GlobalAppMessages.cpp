#include "recovery/app/GlobalApp.h"
#include "recovery/app/MessageDialogs.h"
#include "recovery/app/ModalQuestion.h"

#include <QTextCursor>
#include <QTextEdit>

namespace {

struct Paragraph
{
    QString text;
    int pointSize = 12;
    bool bold = false;
};

// Fills the message area, left-aligned, one block per paragraph. Blocks are
// inserted rather than appended: append() would fold leading empty lines away.
void SetParagraphs(QTextEdit* area, const QList<Paragraph>& paragraphs)
{
    area->clear();
    QTextCursor cursor(area->document());
    QTextBlockFormat block;
    block.setAlignment(Qt::AlignLeft);
    for (int i = 0; i < paragraphs.size(); ++i) {
        if (i == 0)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Helvetica Neue")});
        format.setFontPointSize(paragraphs[i].pointSize);
        format.setFontWeight(paragraphs[i].bold ? QFont::Bold : QFont::Normal);
        cursor.insertText(paragraphs[i].text, format);
    }
}

} // namespace

void GlobalApp::ShowMessage(int type, const QString& text, int lineCount)
{
    ExtendedSmallMessageDlg dialog(type);
    // A one-line text sits a line lower, so both kinds look centred.
    QList<Paragraph> paragraphs(lineCount <= 1 ? 2 : 1);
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
