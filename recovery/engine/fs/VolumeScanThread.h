#pragma once
#include "recovery/engine/fs/ScanThread.h"

#include <functional>

class FileSysScanner;
struct ScanRequest;

// The FAT, exFAT, NTFS and APFS scan threads: they hand their scanner the
// request of the current drive record. The scanner is looked up at each job through the given function,
// as the program creates its scanners after the windows that own the threads.
class VolumeScanThread : public RelayScanThread
{
    Q_OBJECT

public:
    using ScannerSource = std::function<FileSysScanner*()>;

    ~VolumeScanThread() override;

signals:
    void SetInitialText();

protected:
    // Where the four threads differ in the order of a job.
    struct Shape {
        bool initialText;       // emits SetInitialText first
        bool statusMsg;         // relays the scanner's SetStatusMsg
        bool resetBeforeQuick;  // resets the scanner before a quick scan too
        bool stopButtonFirst;   // enables the Stop button before the source is set
    };
    VolumeScanThread(Shape shape, ScannerSource scanner, QObject* parent);

    void RunScan() override;
    // What a thread adds to the request of the current drive record.
    virtual void PrepareRequest(ScanRequest& /*request*/) const {}

private:
    void InitializeScanner(FileSysScanner* scanner);

    Shape m_Shape;
    ScannerSource m_Scanner;
};
