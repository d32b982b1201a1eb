#pragma once
#include "ui/FramelessWindow.h"
#include "update/UpdateProduct.h"
#include "ui_ShowMajorVerAvail.h"
#include "ui_ShowUpdateAvail.h"

class QPushButton;
class QTextEdit;

// What the two offer dialogs share: the new version's details, "Cancel", and the
// button that opens the download.
class QUpdateOffer : public Frameless<QDialog>
{
    Q_OBJECT

public:
    QUpdateOffer(QWidget* parent, const UpdateProduct& product) : Frameless<QDialog>(parent), m_product(product) {}

    // The first line of the version file's copy as read; empty when there is none.
    QString GetVersion() const;
    QDialog* Download() const { return m_pDownload; }

protected:
    void SetUp(QLabel* titleStrip, QFrame* body, QTextEdit* details, QPushButton* update, QPushButton* cancel);

private slots:
    void DownloadApp();
    void CancelDownload();

private:
    const UpdateProduct m_product;
    QDialog* m_pDownload = nullptr;
};

// A larger second, third or fourth number.
class QShowUpdate : public QUpdateOffer, public Ui_ShowUpdateAvail
{
    Q_OBJECT

public:
    QShowUpdate(QWidget* parent, const UpdateProduct& product);
};

// A larger major number.
class QMajorUpdate : public QUpdateOffer, public Ui_ShowMajorVerAvail
{
    Q_OBJECT

public:
    QMajorUpdate(QWidget* parent, const UpdateProduct& product);
};
