#pragma once
#include "ui/FramelessWindow.h"
#include "ui_FileExistDlg.h"
#include "ui_QAbortSaving.h"
#include "ui_QInfoDlg.h"

#include <QDialog>

// A file of the name exists in the folder being filled: the answer goes to
// the six answer bytes of GlobalApp, a typed name into the saver's buffer.
class QFileExistDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    // folder: where the saving thread writes, for the first free "CopyN_" name.
    QFileExistDlg(QChar* bNewName, QChar* bFileName, const QString& folder, QWidget* parent = nullptr);

    Ui_FileExistDlg ui;

public slots:
    void onRenameBtnClick();
    void onRenAllBtnClick();
    void onSkipBtnClick();
    void onSkipAllBtnClick();
    void onOverBtnClick();
    void onOverAllBtnClick();

private:
    void Choose(quint8 choice);

    QChar* m_pNewName;
    QChar* m_pFileName;
    int m_nCopy = 1;
};

// A stop was asked while a file is being written: 0 go on, 1 finish the file
// and stop, 2 stop now.
class QAbortSaving : public Frameless<QDialog>
{
    Q_OBJECT

public:
    QAbortSaving(const QString& fileName, int* iAbortSaving, QWidget* parent = nullptr);

    Ui_QAbortSaving ui;

public slots:
    void oncontinueSaveBtnClick();
    void onsaveAbortBtnClick();
    void onAbortNowBtnClick();

private:
    int* m_pAnswer;
};

// Unreadable sectors: 10 continue, 20 ignore (skip the file), plus 1 with
// "Do this for all files".
class QInfoDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    QInfoDlg(int* bReply, int* bChecked, const QString& szMsg, QWidget* parent = nullptr);

    Ui_QInfoDlg ui;

public slots:
    void onContinueBtnClick();
    void onIgnoreBtnClick();

private:
    int* m_pReply;
    int* m_pChecked;
};
