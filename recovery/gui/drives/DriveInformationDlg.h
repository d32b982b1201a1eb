#pragma once
#include "ui/FramelessWindow.h"
#include "common/DriveInfoReader.h"
#include "ui_DriveInformationDialog.h"

struct Drive;
struct OpticalDriveContext;

// Shows one disk, volume or optical drive: icon, name and size, a capacity bar
// and two panes of details. It only shows; "OK" is the one way out.
class DriveInformationDlg : public Frameless<QDialog>
{
    Q_OBJECT

public:
    explicit DriveInformationDlg(QWidget* parent = nullptr);

    // The record must belong to a list that stays put while the dialog fills.
    void ShowDriveInformation(const Drive* drive);
    void ShowOpticalInformation(const OpticalDriveContext& context, quint8 driveNumber);
    void ReadDiskInformation(const Drive* drive);
    static quint64 GetFreeSpace(const QString& device);
    static QString FormatSizeText(quint64 bytes);

    // Green share of the bar in 320ths; -1 when the bar is left as it was.
    static int UsedSteps(qint64 total, qint64 free);
    void ShowCapacity(qint64 total, qint64 free);

    Ui_DriveInformationDialog ui;

private:
    void ClearPanes();
    void AppendEntry(const DetailEntry& entry);
    void ShowPanesFromTop();

    int m_nOpticalDriveCount = 0;
};
