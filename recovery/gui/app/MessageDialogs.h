#pragma once
#include "ui/DialogStyle.h"
#include "ui/FramelessWindow.h"
#include "ui_CleanInfoDlg.h"
#include "ui_EFSPassDlg.h"
#include "ui_ExtendedMediumMsg.h"
#include "ui_ExtendedMsg.h"
#include "ui_ExtendedSmallMsg.h"
#include "ui_ImageCreatedMessageMsg.h"
#include "ui_QFullVersionDialog.h"
#include "ui_SwitchToDeepScanDlg.h"

// Message types: 1 question, 2 information, 3 warning; others show no picture.

// One paragraph of a message area: an empty text gives a spacing line.
struct Paragraph
{
    QString text;
    int pointSize = 12;
    bool bold = false;
};

// Fills a message area, left-aligned, one block per paragraph.
void SetParagraphs(QTextEdit* area, const QList<Paragraph>& paragraphs);

// The question box. All four buttons accept; AskQuestion tells which was clicked.
class ExtendedMessageDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    ExtendedMessageDlg(int type, QWidget* parent = nullptr);

    Ui_ExtendedMsg ui;

private:
    void CreateCentralLayout();
};

enum class QuestionAnswer { None, Proceed, Yes, No, Cancel };

// Runs the question box modally and returns the button the user clicked; None when
// the box ended without one (it was closed some other way), which no caller may
// take as consent.
QuestionAnswer AskQuestion(ExtendedMessageDlg& dialog);

class ExtendedMediumMessageDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    ExtendedMediumMessageDlg(int type, QWidget* parent = nullptr);

    Ui_ExtendedMediumMsg ui;

private:
    void CreateCentralLayout();
};

// OK closes (rejects) the small box and the image message: exec() returns 0.
class ExtendedSmallMessageDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    ExtendedSmallMessageDlg(int type, QWidget* parent = nullptr);

    Ui_ExtendedSmallMsg ui;
};

class ImageCreatedMessageDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit ImageCreatedMessageDlg(QWidget* parent = nullptr);

    Ui_ImageCreatedMessageMsg ui;
};

// Warning before the preview of a large file.
class FullVersionDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit FullVersionDlg(QWidget* parent = nullptr);

    Ui_QFullVersionDialog ui;

private:
    QLabel* m_pTitleText = nullptr;
};

// Asks before a large preview unless the user chose not to be asked again; true
// when the preview may go ahead. Only Proceed stores the check box.
bool ConfirmLargePreview(QWidget* parent);

// Passphrase prompt of an encrypted volume.
class EFSPasswordDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit EFSPasswordDlg(QWidget* parent = nullptr);

    Ui_EFSPassDlg ui;
};

// True with the typed passphrase when Unlock was clicked; false on Cancel.
bool AskPassphrase(EFSPasswordDlg& dialog, QString* passphrase);

// Busy box of the scan results window while it cleans lists or saves scan information.
class ProgressDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit ProgressDlg(QWidget* parent = nullptr);

    void StartAnimation();
    void StopAnimation();

    // The owner names the phase here ("Cleaning List", "Save Scan Information").
    QLabel* TitleLabel() const { return m_pTitleText; }

    Ui_CleanInfoDlg ui;

private:
    QLabel* m_pTitleText = nullptr;
    ScanAnimation m_animation{this};
};

// Notice that the quick scan found nothing and a deep scan starts.
class SwitchToDeepScanDialog : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit SwitchToDeepScanDialog(QWidget* parent = nullptr);

    void StartAnimation();
    void StopAnimation();

    Ui_SwitchToDeepScanDlg ui;

private:
    ScanAnimation m_animation{this};
};
