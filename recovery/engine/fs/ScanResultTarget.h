#pragma once
#include <QString>

#include <memory>

class ResultStore;
class ScanResultsLink;

// Where a scanner's finds go: the result store and the results window's link,
// both set by the window before a scan. Without a store the scanner keeps one
// of its own (engine use and tests).
class ScanResultTarget
{
public:
    ScanResultTarget();
    ~ScanResultTarget();
    ScanResultTarget(const ScanResultTarget&) = delete;
    ScanResultTarget& operator=(const ScanResultTarget&) = delete;

    void SetResultStore(ResultStore* store) { m_pResultStore = store; }
    ResultStore* ResultStoreSet() const { return m_pResultStore; }
    void SetResultsLink(ScanResultsLink* link) { m_pResultsLink = link; }
    ScanResultsLink* ResultsLinkSet() const { return m_pResultsLink; }
    ResultStore* Store();

protected:
    // The phase text and code the progress display shows.
    static void SetPhase(const QString& text, qint32 code);

    ResultStore* m_pResultStore = nullptr;
    std::unique_ptr<ResultStore> m_pOwnStore;
    ScanResultsLink* m_pResultsLink = nullptr;
};
