#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Every picture that the repair program's sources and forms name is in the program.
TEST(RepairResources, EveryNamedPictureExists)
{
    QStringList missing;
    const QRegularExpression path(QStringLiteral(R"re(:/images/[A-Za-z0-9_./-]+\.(?:png|gif))re"));
    int files = 0;
    for (const char* folder : {"repair/app", "resources/forms/repair"}) {
        QDirIterator it(QStringLiteral(SALVORA_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files);
        while (it.hasNext()) {
            QFile source(it.next());
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
            ++files;
            const QString text = QString::fromUtf8(source.readAll());
            for (auto m = path.globalMatch(text); m.hasNext();) {
                const QString named = m.next().captured(0);
                if (!QFile::exists(named))
                    missing << named + QStringLiteral(" (") + QFileInfo(source.fileName()).fileName() + QLatin1Char(')');
            }
        }
    }
    EXPECT_GT(files, 10) << "the sources were not found under " SALVORA_SOURCE_DIR;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
