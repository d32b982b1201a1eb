/*
 * Runs one version check and turns its answer into an offer dialog. The constructor connects
 * OnChecked before it starts the check; OnChecked then either stops, or records the offered
 * version and opens the minor or major offer.
 */
#include "update/QCheckUpdate.h"

#include "update/QUpdateOffer.h"
#include "update/UpdateProtocol.h"
#include "update/VersionCheck.h"

QCheckUpdate::QCheckUpdate(QWidget* parent, bool userAsked, const UpdateProduct& product)
    : QDialog(parent), m_product(product), m_pCheck(new VersionCheck(product, this)), m_userAsked(userAsked)
{
    setupUi(this);
    setWindowTitle(m_product.title);
    setModal(true);
    connect(m_pCheck, &VersionCheck::Finished, this, &QCheckUpdate::OnChecked);
    hide();
    m_pCheck->Start();
}

QString QCheckUpdate::KindText(const char* text) const
{
    return m_product.translatedKinds ? tr(text) : QString::fromLatin1(text);
}

QString QCheckUpdate::Error() const
{
    return m_pCheck->Error();
}

void QCheckUpdate::OnChecked()
{
    hide();
    m_done = true;
    const UpdateKind kind = m_pCheck->Kind();
    if (kind == UpdateKind::None) {
        if (m_userAsked)
            emit NoUpdates();
        return;
    }
    if (kind == UpdateKind::Major) {
        // The record is filled before the offer opens, because QDownloadApp later writes it to the
        // version store once the update is installed.
        SetSoftwareUpdate(KindText(QT_TR_NOOP("Major")), m_pCheck->VersionLine(), KindText(QT_TR_NOOP("Major Update")));
        m_pOffer = new QMajorUpdate(this, m_product);
    } else {
        SetSoftwareUpdate(KindText(QT_TR_NOOP("Minor")), m_pCheck->VersionLine(), KindText(QT_TR_NOOP("Minor Update")));
        m_pOffer = new QShowUpdate(this, m_product);
    }
    m_pOffer->show();
}
