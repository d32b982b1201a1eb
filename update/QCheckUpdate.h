#pragma once
#include "update/UpdateProduct.h"
#include "ui_CheckUpdate.h"

#include <QDialog>

class VersionCheck;

// A check for a newer version of the product. It is never shown: it starts at construction and,
// when the server offers a newer version, opens the offer dialog as its child.
// A check that the user asked for says NoUpdates() when it offers nothing.
class QCheckUpdate : public QDialog, public Ui_CheckUpdate
{
    Q_OBJECT

public:
    QCheckUpdate(QWidget* parent, bool userAsked, const UpdateProduct& product);

    // Why the check could not tell; empty when it could.
    QString Error() const;
    QDialog* Offer() const { return m_pOffer; }
    bool IsDone() const { return m_done; }

signals:
    void NoUpdates();

private:
    void OnChecked();
    QString KindText(const char* text) const;

    const UpdateProduct m_product;
    VersionCheck* m_pCheck;
    QDialog* m_pOffer = nullptr;
    bool m_userAsked;
    bool m_done = false;
};
