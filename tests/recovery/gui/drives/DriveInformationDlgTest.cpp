/*
 * Checks the drive information dialog by handing it volume, whole-disk and optical records filled
 * in by the tests and reading its labels, text panes and capacity bar. The two volume tests put a
 * shell script named diskutil in a temporary folder and point SALVORA_TOOLS_DIR at it before the
 * dialog is filled, so the report text is fixed; the variable is unset right after. The bar is
 * checked through the static UsedSteps and through the gradient the dialog paints. One test
 * renders the panes and counts pixels instead of reading text.
 */
#include "common/Drive.h"
#include "common/DriveList.h"
#include "common/SizeString.h"
#include "recovery/engine/app/OpticalDriveContext.h"
#include "recovery/gui/drives/DriveInformationDlg.h"

#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QKeyEvent>
#include <QMap>
#include <QTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

TEST(DriveInformationDlg, CapacityStepsInWholePercent)
{
    struct Case {
        qint64 total;
        qint64 free;
        int steps;
    };
    // The positive results fit a bar of 320 steps: the used percentage is cut to a whole number
    // first, then 320 * percent / 100 is cut again. For 1000/625 that is 37.5, then 37, then
    // 118.4, so 118; without the first cut it would be 120.
    const Case cases[] = {
        {1000, 0, 0},          // free unknown: no used share
        {1000, 1, 316},        // full volume: 99 %
        {1000, 625, 118},      // 37.5 % used shows 37 %
        {1000, 250, 240},
        {0, 0, 0},             // no total
        {1000, 2000, -1},      // free above total: the bar is left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << "/" << c.free);
        EXPECT_EQ(DriveInformationDlg::UsedSteps(c.total, c.free), c.steps);
    }
}

TEST(DriveInformationDlg, CaptionEscapeAndWholeDiskWithoutVolumes)
{
    DriveInformationDlg dialog;
    // The caption strip is 30 pixels high, counted from 0: y 29 is its last row and y 30 is
    // already outside.
    EXPECT_TRUE(dialog.IsPointInCaption({919, 29}));
    EXPECT_FALSE(dialog.IsPointInCaption({10, 30}));

    // A key event starts out accepted, so isAccepted() turning false shows that the dialog ignored
    // Escape. The result alone would not tell, as 0 is also QDialog::Rejected.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&dialog, &escape);
    EXPECT_FALSE(escape.isAccepted());
    EXPECT_EQ(dialog.result(), 0);

    Drive disk{};
    disk.dwNameBytes = SetUtf16Field(disk.DisplayName, sizeof disk.DisplayName, "Last Disk");
    dialog.ShowDriveInformation(&disk);
    EXPECT_TRUE(dialog.ui.DriveNameLabel->text().isEmpty());
}

TEST(DriveInformationDlg, OpticalDriveDetails)
{
    OpticalDriveContext context;
    auto* drive = new OpticalDeviceRecord;
    drive->bDriveNumber = 0;
    drive->nBlank = 1;
    drive->bMediaState = 5;
    drive->nErasable = 1;
    drive->bTrackCount = 3;
    drive->qwDiscSize = 4700000000ULL;
    qstrcpy(drive->Manufacturer, "ACME");
    context.pFirstDrive = context.pSelectedDrive = drive;
    context.bDriveCount = 1;

    DriveInformationDlg dialog;
    dialog.ShowOpticalInformation(context, 0);
    // 4,700,000,000 / 2^30 is 4.377, which the text cuts to 4.37 instead of rounding to 4.38. The
    // part after the comma stays empty for this record.
    EXPECT_EQ(dialog.ui.DriveNameLabel->text(), "Blank Media\n(4.37 GB, )");
    const QString devices = dialog.ui.textEdit1->toPlainText();
    const QString other = dialog.ui.textEdit2->toPlainText();
    EXPECT_TRUE(devices.startsWith("Drive Manufacturer: ACME\n\nDisc Size: 4.37 GB")) << devices.toStdString();
    EXPECT_TRUE(other.startsWith("Media State: \n\n")) << other.toStdString();
    EXPECT_TRUE(other.contains("Erasable: Yes\n\nTracks: 3\n\nSessions: 0"));
    // Nothing is known of a disc's free space: no invented used share.
    EXPECT_EQ(DriveInformationDlg::UsedSteps(qint64(drive->qwDiscSize), 0), 0);
}

// The detail panes draw white text on the page's grey, as every other pane of
// the program: never the default black on white.
TEST(DriveInformationDlg, DetailPanesShowWhiteTextOnGrey)
{
    OpticalDriveContext context;
    auto* drive = new OpticalDeviceRecord;
    drive->bTrackCount = 3;
    qstrcpy(drive->Manufacturer, "ACME");
    context.pFirstDrive = context.pSelectedDrive = drive;
    context.bDriveCount = 1;
    DriveInformationDlg dialog;
    dialog.ShowOpticalInformation(context, 0);
    dialog.show();
    const QColor pageGrey(96, 96, 109);
    for (int tab : {0, 1}) {
        dialog.ui.tabWidget->setCurrentIndex(tab);
        QTextEdit* pane = tab == 0 ? dialog.ui.textEdit1 : dialog.ui.textEdit2;
        const QImage shot = pane->grab().toImage();
        // The most frequent colour is taken as the background. The page grey has a lightness of
        // 102, so it counts neither as white (above 230) nor as dark (below 40), and smoothed
        // letter edges between grey and white cannot count as dark either.
        QMap<QRgb, int> counts;
        int white = 0, dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                ++counts[c.rgb()];
                white += c.lightness() > 230;
                dark += c.lightness() < 40;
            }
        const QRgb background = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                                                 [](auto a, auto b) { return a.second < b.second; })->first;
        EXPECT_EQ(QColor(background), pageGrey) << "pane " << tab + 1;
        EXPECT_GT(white, 20) << "pane " << tab + 1 << " shows no white text";
        EXPECT_EQ(dark, 0) << "pane " << tab + 1 << " draws dark text";
        const QImage page = (tab == 0 ? dialog.ui.DeviceDetailsTab : dialog.ui.OtherDetailsTab)->grab().toImage();
        EXPECT_NE(page.pixelColor(page.width() - 2, page.height() - 2).lightness(), 255)
            << "the tab page around pane " << tab + 1 << " is white";
    }
}

// A volume's report through the disk tool: every entry on a row of its own, and the
// bar's used share from the free bytes the report gives.
TEST(DriveInformationDlg, VolumeReportRowsAndUsedShare)
{
    TempDir tools;
    QFile tool(tools.file("diskutil"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\ncat <<'EOF'\n"
               "   Device Identifier:         disk9s1\n"
               "   Protocol:                  USB\n"
               "   Ejectable:                 Yes\n"
               "\n"
               "   Total Size:                1.0 MB (1000000 Bytes) (exactly 1953 512-Byte-Units)\n"
               "   Volume Free Space:         625.0 KB (625000 Bytes) (exactly 1220 512-Byte-Units)\n"
               "EOF\n");
    // The file is closed before it is run: the buffered text reaches the disk, and Linux refuses
    // to execute a file still open for writing. The owner needs the read right too, since the
    // shell has to read the script.
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    qputenv("SALVORA_TOOLS_DIR", tools.path().toUtf8());

    Drive volume{};
    volume.dwNameBytes = SetUtf16Field(volume.DisplayName, sizeof volume.DisplayName, "STICK");
    SetTextField(volume.BsdName, sizeof volume.BsdName, 23, "disk9s1");
    volume.dwParentId = 1;
    volume.bMounted = 1;
    volume.dwSectorSize = 512;
    volume.llSectorCount = 2000; // 1,024,000 bytes: 38 % of them used
    DriveInformationDlg dialog;
    dialog.ShowDriveInformation(&volume);
    qunsetenv("SALVORA_TOOLS_DIR");

    // The sizes are worked out again from the byte counts, not copied from the report: 1000000 /
    // 1024 gives 976.56 KB where the report says 1.0 MB. The empty line of the report adds no row.
    EXPECT_EQ(dialog.ui.textEdit1->toPlainText().toStdString(),
              "Device Identifier : disk9s1\n\nProtocol : USB\n\nEjectable : Yes\n\n"
              "Drive Capacity : 976.56 KB (1000000 Bytes)\n\nAvailable Space : 610.35 KB (625000 Bytes)\n\n");
    const QBrush bar = dialog.ui.GraphLabel->palette().brush(QPalette::Active, QPalette::Window);
    ASSERT_TRUE(bar.gradient());
    int green = 0;
    for (const auto& stop : bar.gradient()->stops())
        green += stop.second == QColor(41, 203, 65);
    // The bar's total comes from the record, not from the report: 399,000 of 1,024,000 bytes are
    // used, 38.96 cut to 38 %, and 320 * 38 / 100 gives 121. With the report's 1,000,000 bytes it
    // would be 37 % and 118.
    EXPECT_EQ(green, DriveInformationDlg::UsedSteps(1024000, 625000));
    EXPECT_EQ(green, 121);
}

// A 1,474,560-byte floppy that the system has not mounted: the name and the
// capacity say one size in one way, and the bar does not claim an empty volume.
TEST(DriveInformationDlg, FloppySizesAgreeAndUnknownFreeSpaceIsSaid)
{
    TempDir tools;
    QFile tool(tools.file("diskutil"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\ncat <<'EOF'\n"
               "   Device Identifier:            disk9\n"
               "   Mounted:                      No\n"
               "   Disk Size:                    1.5 MB (1474560 Bytes)\n"
               "   Total Size:                   1.5 MB (1474560 Bytes)\n"
               "EOF\n");
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    qputenv("SALVORA_TOOLS_DIR", tools.path().toUtf8());

    Drive volume{};
    volume.dwNameBytes = SetUtf16Field(volume.DisplayName, sizeof volume.DisplayName, "NO NAME");
    SetTextField(volume.BsdName, sizeof volume.BsdName, 23, "disk9");
    volume.dwParentId = 1;
    volume.dwSectorSize = 512;
    volume.llSectorCount = 2880;
    GetSizeString(qint64(volume.llSectorCount), reinterpret_cast<unsigned char*>(volume.SizeText), 512);
    DriveInformationDlg dialog;
    dialog.ShowDriveInformation(&volume);
    qunsetenv("SALVORA_TOOLS_DIR");

    // 2880 * 512 is 1,474,560 bytes, or 1.406 MB of 2^20 bytes, shown as 1.40. The report's own
    // 1.5 MB must not appear, and its two size lines give one capacity row.
    EXPECT_EQ(dialog.ui.DriveNameLabel->text().toStdString(), "NO NAME\n(1.40 MB)");
    EXPECT_EQ(dialog.ui.textEdit1->toPlainText().toStdString(),
              "Device Identifier : disk9\n\nDrive Capacity : 1.40 MB (1474560 Bytes)\n\n");
    EXPECT_EQ(dialog.ui.GraphLabel->text().toStdString(), "Space in use not known");
    // isHidden() tells a label hidden on purpose even before the dialog is shown, when isVisible()
    // would be false for all of them.
    for (QLabel* legend : {dialog.ui.Label1, dialog.ui.Label2, dialog.ui.Label3, dialog.ui.Label4})
        EXPECT_TRUE(legend->isHidden()) << legend->objectName().toStdString();
    dialog.show();
    const QFontMetrics metrics(dialog.ui.GraphLabel->font());
    EXPECT_LE(metrics.horizontalAdvance(dialog.ui.GraphLabel->text()), dialog.ui.GraphLabel->width());
}
