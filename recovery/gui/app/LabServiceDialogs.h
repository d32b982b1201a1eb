#pragma once
#include "ui/FramelessWindow.h"
#include "ui_LabConsultMsg.h"
#include "ui_LabServiceDlg.h"

#include <QStringList>

// Explains the laboratory service and links to its page.
class LabServiceDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit LabServiceDlg(QWidget* parent = nullptr);

    Ui_LabServiceDlg ui;

private slots:
    void GoToLabServices();

private:
    QLabel* m_pTitleText = nullptr;
};

// The free-consultation offer made when the program is closed. The closing window
// writes the message; "Close" is the only way out.
class LabConsultDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit LabConsultDlg(QWidget* parent = nullptr);

    Ui_LabConsultMsg ui;

private slots:
    void OnLearnMore();

private:
    QLabel* m_pTitleText = nullptr;
};

// The same offer made by the scan results window.
class LabConsultDlgForData : public LabConsultDlg
{
    Q_OBJECT

public:
    explicit LabConsultDlgForData(QWidget* parent = nullptr) : LabConsultDlg(parent) {}
};

// Makes the offer as a closing window does: when the governing configuration key
// ("LabConsultation", or "LabConsultationForData" for the scan results) is false
// there is no offer. Otherwise the window's own paragraphs and the call-us line
// are shown, the answer to "Do not show this message again" is written back, and
// the result says whether the program may end (true without an offer, or after
// "Close").
bool MakeLabConsultOffer(QWidget* parent, bool forData, const QStringList& paragraphs);
