#include "recovery/gui/app/BusyOverlay.h"

#include "recovery/gui/app/MainChrome.h"

#include <QGridLayout>
#include <QLabel>
#include <QMovie>

void BusyOverlay::Attach(QWidget* list, const QString& caption)
{
    m_pIcon = new QLabel;
    m_pIcon->setFixedSize(32, 32);
    m_pIcon->setAlignment(Qt::AlignCenter);
    m_pText = Caption(QStringLiteral("   ") + caption + QStringLiteral("   "), 12);
    m_pText->setFixedHeight(32);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pText->setAutoFillBackground(true);
    SetRoleColour(m_pText, QPalette::Window, QColor(96, 96, 109));
    QGridLayout* overlay = BareGrid(list);
    overlay->setColumnStretch(0, 1);
    overlay->addWidget(m_pIcon, 0, 1);
    overlay->addWidget(m_pText, 0, 2);
    overlay->setColumnStretch(3, 1);
    m_pIcon->hide();
    m_pText->hide();
}

void BusyOverlay::Start(QObject* owner)
{
    delete m_pMovie;
    m_pMovie = new QMovie(QStringLiteral(":/images/Resources/img_Scan.gif"), QByteArray(), owner);
    m_pMovie->start();
    m_pIcon->setMovie(m_pMovie);
    m_pIcon->show();
    m_pText->show();
}

void BusyOverlay::Stop()
{
    if (m_pMovie)
        m_pMovie->stop();
    m_pIcon->clear();
    m_pIcon->hide();
    m_pText->hide();
}
