#include "TestSupport.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each test process keeps its settings stores in a folder of its own: never the
    // user's, and never shared with the tests that run beside it.
    TempDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // Disk names too: the tools a test runs inherit the folder and share its names.
    TempDir driveNames;
    if (qEnvironmentVariableIsEmpty("SALVORA_DRIVE_NAMES_DIR"))
        qputenv("SALVORA_DRIVE_NAMES_DIR", driveNames.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    ClearQuitRequestsAfterEachTest();
    return RUN_ALL_TESTS();
}
