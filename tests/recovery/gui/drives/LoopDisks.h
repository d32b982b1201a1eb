#pragma once
#include "recovery/gui/results/RunUntil.h"
#include "TestFiles.h"

#include "common/DriveList.h"
#include "platform/BlockDevices.h"
#include "recovery/engine/app/DeviceLoad.h"
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/save/QSavingFilesThread.h"
#include "recovery/gui/results/MsgInfoDlg.h"
#include "recovery/gui/results/ScanResults.h"
#include "recovery/gui/save/SavingWindows.h"
#include "ui/ModalQuestion.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QMutexLocker>
#include <QStringList>

#include <gtest/gtest.h>

// The first volume record discovery made for the loop disk at `node`; the
// caller holds the drive-list lock.
inline const Drive* VolumeOf(const QString& node)
{
    QString bsd;
    for (const BlockMedium& m : ListWholeMedia())
        if (m.node == node)
            bsd = m.bsdName;
    const Drive* disk = nullptr;
    for (const Drive* d = pDriveListStart; d && !bsd.isEmpty(); d = d->pNext) {
        const QString path = GetUtf16Field(d->DevicePath, sizeof d->DevicePath, d->dwDevicePathBytes);
        if (d->dwParentId == 0 && path == QLatin1String("/dev/r") + bsd)
            disk = d;
        else if (disk && d->dwParentId == disk->dwId)
            return d;
    }
    return nullptr;
}

// Loads the drive list as a device load does; a copy of the first volume
// record of the loop disk at `node` (dwParentId 0 when none is offered).
inline Drive LoadVolumeOf(const QString& node)
{
    ReloadDriveList();
    QMutexLocker lock(&DriveListLock());
    const Drive* volume = VolumeOf(node);
    return volume ? *volume : Drive{};
}

inline QString DisplayNameOf(const Drive& d)
{
    return GetUtf16Field(d.DisplayName, sizeof d.DisplayName, d.dwNameBytes);
}

// Every live file of an image as icat reads it, by its name (in lower case
// when `lower`: ISO 9660 names are upper case where Rock Ridge's are not).
inline QMap<QString, QByteArray> IcatLiveFilesByName(const QString& image, bool lower = false)
{
    QMap<QString, QByteArray> live;
    const QMap<QString, QByteArray> byPath = IcatLiveFiles(image);
    for (auto it = byPath.cbegin(); it != byPath.cend(); ++it) {
        const QString name = it.key().section(QLatin1Char('/'), -1);
        live.insert(lower ? name.toLower() : name, it.value());
    }
    return live;
}

// The files a save wrote anywhere under the folder, by name.
inline QMap<QString, QByteArray> WrittenByName(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            files.insert(it.fileName(), f.readAll());
    }
    return files;
}

// Saves what the window has marked into `dest` through the saving window, as
// a user does; the texts of the dialogs that end the save once it has ended
// (empty, the failure said, when it did not end). Every later dialog is
// answered with its default.
inline QStringList SaveMarkedTo(ScanResults* w, const QString& dest)
{
    QStringList ends;
    SetModalAnswerer([&](QDialog& d) {
        if (auto* saving = qobject_cast<QSavingMainWindow*>(&d)) {
            saving->ui.DestinationLineEdit->setText(dest);
            saving->ui.StartRecoveryButton->setEnabled(true);
            saving->ui.StartRecoveryButton->click();
        } else if (auto* end = qobject_cast<ExtendedMediumMessageDlg*>(&d)) {
            ends << end->ui.textEdit->toPlainText();
        }
        return int(QDialog::Accepted);
    });
    w->OnRecover();
    const bool ended = RunUntil([&] { return w->SavingFilesThread().isFinished() && !App().bBusy && !ends.isEmpty(); });
    SetModalAnswerer([](QDialog&) { return int(QDialog::Accepted); });
    if (!ended)
        ADD_FAILURE() << "the save did not end";
    return ended ? ends : QStringList();
}
