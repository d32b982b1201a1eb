#pragma once
#include <QMutex>

// At most one device load runs at a time. A refresh that arrives while one runs
// is kept as one pending reload instead of being dropped, so a disk attached
// during a load still reaches the list.
class DeviceLoadGate
{
public:
    // True: no load runs and the caller starts one now. False: one runs, and a
    // reload is now pending.
    bool BeginLoad();

    // A load has ended. True: a reload was pending and the caller starts it at
    // once (the gate stays in the loading state); false: the gate is idle.
    bool EndLoad();

    // The running load is about to read the disks: whatever was reported
    // until now is in what it reads, so a pending reload is no longer needed.
    void ReadingStarts();

    bool IsLoading() const;
    bool IsReloadPending() const;

private:
    mutable QMutex m_lock;
    bool m_loading = false;
    bool m_reloadPending = false;
};

// The gate of the program's device loads.
DeviceLoadGate& DeviceLoads();
