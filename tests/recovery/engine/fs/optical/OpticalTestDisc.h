#pragma once
#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/app/OpticalDriveContext.h"

#include "platform/OpticalDevice.h"
#include "recovery/engine/fs/optical/CDFilesys.h"
#include "recovery/engine/fs/optical/OpticalDriveInfo.h"
#include "recovery/engine/results/ResultStore.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <functional>
#include <memory>
#include <set>

// Puts a drive record in place of the optical context's selected drive for one
// test and gives the previous context back afterwards.
class SelectedTestDrive
{
public:
    SelectedTestDrive() : m_previous(App().m_pOpticalContext)
    {
        drive = new OpticalDeviceRecord;
        m_context.pFirstDrive = m_context.pSelectedDrive = drive;
        m_context.bDriveCount = 1;
        App().m_pOpticalContext = &m_context;
    }
    ~SelectedTestDrive() { App().m_pOpticalContext = m_previous; }
    SelectedTestDrive(const SelectedTestDrive&) = delete;
    SelectedTestDrive& operator=(const SelectedTestDrive&) = delete;

    OpticalDeviceRecord* drive;

private:
    OpticalDriveContext m_context;
    OpticalDriveContext* m_previous;
};

// An image whose chosen sectors cannot be read.
class FailingDevice : public OpticalDevice
{
public:
    FailingDevice(std::unique_ptr<OpticalDevice> inner, std::set<quint64> bad)
        : m_inner(std::move(inner)), m_bad(std::move(bad))
    {
    }
    int Command(const quint8* cdb, int cdbLength, quint8* reply, quint32 length) override
    {
        return m_inner->Command(cdb, cdbLength, reply, length);
    }
    quint32 BlockSize() override { return m_inner->BlockSize(); }
    qint64 ReadAt(quint64 offset, void* buffer, quint64 length) override
    {
        for (quint64 s = offset / 2048; s * 2048 < offset + length; ++s)
            if (m_bad.count(s))
                return -1;
        return m_inner->ReadAt(offset, buffer, length);
    }

private:
    std::unique_ptr<OpticalDevice> m_inner;
    std::set<quint64> m_bad;
};

// Registers the image as the test's selected disc and scans it into the
// store; reads of the sectors in `bad` fail. `adjust` may change the disc's
// record, `beforeScan` connect to the scanner.
inline std::unique_ptr<CDFilesys> ScanTestDisc(SelectedTestDrive& test, ResultStore& store, const QString& image,
                                               const std::set<quint64>& bad = {},
                                               const std::function<void(OpticalDiscLayout&)>& adjust = {},
                                               const std::function<void(CDFilesys&)>& beforeScan = {})
{
    std::unique_ptr<OpticalDevice> device = OpenOpticalDevice(image);
    EXPECT_TRUE(device) << image.toStdString();
    if (!device)
        return nullptr;
    OpticalDriveContext context;
    OpticalDeviceRecord* registered = RegisterOpticalDrive(&context, *device, "disk9", "disc.iso");
    EXPECT_NE(registered, nullptr);
    if (!registered)
        return nullptr;
    test.drive->disc = registered->disc;
    if (adjust)
        adjust(test.drive->disc);
    test.drive->bSessionCount = registered->bSessionCount;
    test.drive->bMediaState = registered->bMediaState;
    qstrcpy(test.drive->DriveName, registered->DriveName);
    auto fs = std::make_unique<CDFilesys>();
    fs->SetResultStore(&store);
    fs->SetDevice(std::make_unique<FailingDevice>(OpenOpticalDevice(image), bad));
    if (beforeScan)
        beforeScan(*fs);
    fs->ScanDisc();
    return fs;
}
