#pragma once
#include "recovery/app/GlobalApp.h"
#include "recovery/app/OpticalDriveContext.h"

#include <QtGlobal>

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
