#pragma once
#include "recovery/engine/fs/ScanThread.h"

#include <functional>

class MacFileSys;

// Runs the HFS, HFS+ and HFSX scanner. MacFileSys takes its source from the
// current drive record itself.
class ThreadMacFileSys final : public ScanThread
{
    Q_OBJECT

public:
    using ScannerSource = std::function<MacFileSys*()>;

    // Without a source the thread runs the program's one HFS scanner.
    explicit ThreadMacFileSys(ScannerSource scanner = {}, QObject* parent = nullptr);
    ~ThreadMacFileSys() override;

signals:
    void HFS_PLUSRunningPreview(void* entry, QString name);

private:
    void RunScan() override;
    void RelaySignals(MacFileSys* scanner);

    ScannerSource m_Scanner;
};
