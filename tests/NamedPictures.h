#pragma once
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

// The ":/images/..." pictures that `text`, read from `fileName`, names and this
// program lacks, each as "path (file)".
inline QStringList MissingNamedPictures(const QString& text, const QString& fileName)
{
    static const QRegularExpression path(QStringLiteral(R"re(:/images/[A-Za-z0-9_./-]+\.(?:png|gif))re"));
    QStringList missing;
    for (auto m = path.globalMatch(text); m.hasNext();) {
        const QString named = m.next().captured(0);
        if (!QFile::exists(named))
            missing << named + QStringLiteral(" (") + QFileInfo(fileName).fileName() + QLatin1Char(')');
    }
    return missing;
}
