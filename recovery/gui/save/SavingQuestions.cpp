/*
 * Asks the questions that come up while files are being saved and hands each answer back through
 * memory the caller owns. Each dialog keeps the pointers it was given, so their targets must
 * outlive it. Answers are written only in the button slots, which then close the dialog; a caller
 * that wants a defined result when no button was pressed must set it beforehand. The file-exists
 * dialog is the exception in two ways: it fills the name buffer already in its constructor, and it
 * reports through flags in the application object.
 */
#include "recovery/gui/save/SavingQuestions.h"

#include "common/SafeName.h"
#include "platform/RecoveredFile.h"
#include "ui/DialogStyle.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/save/QSavingFilesThread.h"

#include <cstring>

namespace {

constexpr int kMaxNameUnits = 255;

QString NameOf(const QChar* buffer)
{
    // The buffer is read only up to the length NameLength finds, so the zero padding after the
    // name does not enter the string.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer),
                              QSavingFilesThread::NameLength(reinterpret_cast<const char16_t*>(buffer)));
}

// The saver's buffer holds at most 255 units and a zero; longer text is cut.
void StoreName(QChar* buffer, const QString& name)
{
    // The whole buffer is cleared, not just the part to be written; this ends the name with a zero
    // and removes the tail of a longer earlier one.
    std::memset(static_cast<void*>(buffer), 0, QSavingFilesThread::kNameBufferUnits * sizeof(QChar));
    int n = qMin<int>(name.size(), kMaxNameUnits);
    // A cut must not split a surrogate pair. If a 300-unit name has a pair at indexes 254 and 255,
    // only 254 units are stored.
    if (n < name.size() && n > 0 && name.at(n - 1).isHighSurrogate())
        --n;
    std::memcpy(static_cast<void*>(buffer), name.constData(), size_t(n) * sizeof(QChar));
}

void StyleButtons(std::initializer_list<QPushButton*> buttons, const char* picture)
{
    for (QPushButton* b : buttons)
        b->setStyleSheet(ButtonStyle(QString::fromLatin1(picture)) + QStringLiteral("QPushButton{color: white}"));
}

void WhiteText(QWidget* w)
{
    // This is a copy, so the change takes effect only through setPalette.
    QPalette p = w->palette();
    SetRoleInAllGroups(p, QPalette::WindowText, Qt::white);
    w->setPalette(p);
}

// The order must match the array of flag pointers in Choose, which uses these values as indexes.
enum Choice { kSkip, kSkipAll, kRename, kRenameAll, kOverwrite, kOverwriteAll };

} // namespace

QFileExistDlg::QFileExistDlg(QChar* bNewName, QChar* bFileName, const QString& folder, QWidget* parent)
    : Frameless<QDialog>(parent), m_pNewName(bNewName), m_pFileName(bFileName)
{
    const QString existing = NameOf(bFileName);
    // Captures by reference, so each call sees the current copy number: "a.txt" gives
    // "Copy1_a.txt", then "Copy2_a.txt". With the number in front, cutting a long name at its end
    // still leaves the proposals different.
    auto proposal = [&] { return QStringLiteral("Copy%1_").arg(m_nCopy) + existing; };
    StoreName(m_pNewName, proposal());
    // The test reads the name back from the buffer, so it checks the shortened form that was
    // really stored. The upper bound keeps the search finite.
    while (NameExistsIn(folder, SafePathComponent(NameOf(m_pNewName))) && m_nCopy < 1000000) {
        ++m_nCopy;
        StoreName(m_pNewName, proposal());
    }
    ui.setupUi(this);
    WhiteText(ui.m_pBackgroundFrame);
    ui.FileNameValueLabel->setText(existing);
    ui.RenameToValueLabel->setText(NameOf(m_pNewName));
    // The same limit as in StoreName, so a typed name is not cut again when it is stored.
    ui.RenameToValueLabel->setMaxLength(kMaxNameUnits);
    StyleButtons({ui.RenameBtn, ui.OverBtn, ui.SkipBtn, ui.RenAllBtn, ui.OverAllBtn, ui.SkipAllBtn},
                 "img_NotActiveMedium.png");
    connect(ui.RenameBtn, &QPushButton::clicked, this, &QFileExistDlg::onRenameBtnClick);
    connect(ui.RenAllBtn, &QPushButton::clicked, this, &QFileExistDlg::onRenAllBtnClick);
    connect(ui.SkipBtn, &QPushButton::clicked, this, &QFileExistDlg::onSkipBtnClick);
    connect(ui.SkipAllBtn, &QPushButton::clicked, this, &QFileExistDlg::onSkipAllBtnClick);
    connect(ui.OverBtn, &QPushButton::clicked, this, &QFileExistDlg::onOverBtnClick);
    connect(ui.OverAllBtn, &QPushButton::clicked, this, &QFileExistDlg::onOverAllBtnClick);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Recover"));
}

void QFileExistDlg::Choose(quint8 choice)
{
    GlobalApp& app = App();
    quint8* bytes[] = {&app.bSkip, &app.bSkipAll, &app.bRename, &app.bRenameAll, &app.bOverwrite, &app.bOverwriteAll};
    // All six flags are rewritten, which clears an earlier answer and leaves exactly one set:
    // kRename is 2 and raises bRename alone.
    for (int i = 0; i < 6; ++i)
        *bytes[i] = i == choice ? 1 : 0;
    close();
}

void QFileExistDlg::onRenameBtnClick()
{
    // The typed name is stored before the flag announces a rename, so the two agree once the flag
    // is seen.
    StoreName(m_pNewName, ui.RenameToValueLabel->text());
    Choose(kRename);
}

// The edit field is not read here; the buffer keeps the name proposed by the constructor.
void QFileExistDlg::onRenAllBtnClick() { Choose(kRenameAll); }
void QFileExistDlg::onSkipBtnClick() { Choose(kSkip); }
void QFileExistDlg::onSkipAllBtnClick() { Choose(kSkipAll); }
void QFileExistDlg::onOverBtnClick() { Choose(kOverwrite); }
void QFileExistDlg::onOverAllBtnClick() { Choose(kOverwriteAll); }

QAbortSaving::QAbortSaving(const QString& fileName, int* iAbortSaving, QWidget* parent)
    : Frameless<QDialog>(parent), m_pAnswer(iAbortSaving)
{
    ui.setupUi(this);
    WhiteText(ui.m_pBackgroundFrame);
    ui.labelAbortMsg->setText(fileName + tr("  is not saved completely. Click appropriate button to proceed."));
    StyleButtons({ui.continueSaveBtn, ui.saveAbortBtn, ui.AbortNowBtn}, "img_NotActiveMedium.png");
    connect(ui.continueSaveBtn, &QPushButton::clicked, this, &QAbortSaving::oncontinueSaveBtnClick);
    connect(ui.saveAbortBtn, &QPushButton::clicked, this, &QAbortSaving::onsaveAbortBtnClick);
    connect(ui.AbortNowBtn, &QPushButton::clicked, this, &QAbortSaving::onAbortNowBtnClick);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Recover"));
}

void QAbortSaving::oncontinueSaveBtnClick()
{
    *m_pAnswer = 0;
    close();
}

void QAbortSaving::onsaveAbortBtnClick()
{
    *m_pAnswer = 1;
    close();
}

void QAbortSaving::onAbortNowBtnClick()
{
    *m_pAnswer = 2;
    close();
}

QInfoDlg::QInfoDlg(int* bReply, int* bChecked, const QString& szMsg, QWidget* parent)
    : Frameless<QDialog>(parent), m_pReply(bReply), m_pChecked(bChecked)
{
    ui.setupUi(this);
    WhiteText(ui.m_pBackgroundFrame);
    ui.label_Msg->setText(szMsg);
    StyleButtons({ui.ContinueBtn, ui.IgnoreBtn}, "img_NotActiveSmall.png");
    ui.CheckForAll->setStyleSheet(CheckBoxStyle());
    connect(ui.ContinueBtn, &QPushButton::clicked, this, &QInfoDlg::onContinueBtnClick);
    connect(ui.IgnoreBtn, &QPushButton::clicked, this, &QInfoDlg::onIgnoreBtnClick);
    SetUpFramelessDialog(this, ui.m_pTitleLabel, ui.m_pBackgroundFrame, tr("Recover"));
}

// The box is read first because the reply depends on it: 10 becomes 11 when ticked. The tick is
// also reported on its own through the second pointer.
void QInfoDlg::onContinueBtnClick()
{
    *m_pChecked = ui.CheckForAll->isChecked() ? 1 : 0;
    *m_pReply = *m_pChecked ? 11 : 10;
    close();
}

void QInfoDlg::onIgnoreBtnClick()
{
    *m_pChecked = ui.CheckForAll->isChecked() ? 1 : 0;
    *m_pReply = *m_pChecked ? 21 : 20;
    close();
}
