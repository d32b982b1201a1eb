#include "ui/DialogStyle.h"

#include <QLabel>
#include <QMovie>
#include <QPixmap>

QString ButtonStyle(const QString& picture)
{
    return QStringLiteral("QPushButton{border-image: url(:/images/Resources/%1)}"
                          "QPushButton:hover { border-image: url(:/images/Resources/%1)}"
                          "QPushButton:pressed { border-image: url(:/images/Resources/%1);}")
        .arg(picture);
}

QString CheckBoxStyle()
{
    return QStringLiteral(
        "QCheckBox::indicator:checked {image: url(:/images/Resources/img_SelectCheckBox.png);}"
        "QCheckBox::indicator:unchecked {image: url(:/images/Resources/img_UnSelectCheckBox.png);}"
        "QCheckBox::indicator:indeterminate {image: url(:/images/Resources/img_PartiallyCheckBox.png);}");
}

QString ProgressBarStyle()
{
    return QStringLiteral(
        "QProgressBar:horizontal{border: 1px solid gray; border-radius: 3px; "
        "background-color:#242437;padding: 0px;}"
        "QProgressBar::chunk:horizontal{background-color: rgb(1,169,26);margin-right: 0px;width: 1px}");
}

void SetMessagePicture(QLabel* label, int type)
{
    const char* picture = nullptr;
    switch (type) {
    case 1: picture = ":/images/Resources/img_Question.png"; break;
    case 2: picture = ":/images/Resources/img_Information.png"; break;
    case 3: picture = ":/images/Resources/img_Warning.png"; break;
    default: return;
    }
    label->setPixmap(QPixmap(QString::fromLatin1(picture)));
}

void ScanAnimation::Start(QLabel* label)
{
    QMovie* old = m_pMovie;
    m_pMovie = new QMovie(QStringLiteral(":/images/Resources/img_Scan.gif"), QByteArray(), m_owner);
    label->setMovie(m_pMovie);
    delete old;
    m_pMovie->start();
}

void ScanAnimation::Stop()
{
    if (m_pMovie)
        m_pMovie->stop();
}
