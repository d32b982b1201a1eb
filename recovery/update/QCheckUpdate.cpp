#include "recovery/update/QCheckUpdate.h"

#include "recovery/update/QUpdateOffer.h"
#include "recovery/update/UpdateProtocol.h"
#include "recovery/update/VersionCheck.h"

QCheckUpdate::QCheckUpdate(QWidget* parent, bool userAsked)
    : QDialog(parent), m_pCheck(new VersionCheck(this)), m_userAsked(userAsked)
{
    setupUi(this);
    setModal(true);
    connect(m_pCheck, &VersionCheck::Finished, this, &QCheckUpdate::OnChecked);
    hide();
    m_pCheck->Start();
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
        SetSoftwareUpdate(tr("Major"), m_pCheck->VersionLine(), tr("Major Update"));
        m_pOffer = new QMajorUpdate(this);
    } else {
        SetSoftwareUpdate(tr("Minor"), m_pCheck->VersionLine(), tr("Minor Update"));
        m_pOffer = new QShowUpdate(this);
    }
    m_pOffer->show();
}
