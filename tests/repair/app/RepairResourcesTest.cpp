/*
 * Reads source and form files from the source tree at run time, gathers what MissingNamedPictures
 * reports for each one, and fails once at the end with the whole list.
 */
#include "NamedPictures.h"

#include <QDirIterator>

#include <gtest/gtest.h>

namespace {

// Every picture that the repair program's sources and forms name is in the program.
TEST(RepairResources, EveryNamedPictureExists)
{
    QStringList missing;
    int files = 0;
    for (const char* folder : {"repair/app", "resources/forms/repair"}) {
        // No Subdirectories flag is passed, so files in nested folders are not scanned.
        QDirIterator it(QStringLiteral(SALVORA_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui")}, QDir::Files);
        while (it.hasNext()) {
            QFile source(it.next());
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
            ++files;
            const QString text = QString::fromUtf8(source.readAll());
            missing << MissingNamedPictures(text, source.fileName());
        }
    }
    // A wrong path makes the iterator yield nothing, which would leave the list empty and let the
    // test pass.
    EXPECT_GT(files, 10) << "the sources were not found under " SALVORA_SOURCE_DIR;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
