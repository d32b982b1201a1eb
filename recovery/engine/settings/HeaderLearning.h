#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Learning a signature from sample files of one type.

// Fewest readable samples a signature is learned from.
constexpr int kMinLearningSamples = 10;
// Bytes of each sample's beginning that take part in the search.
constexpr int kSampleHeadSize = 16;

// The first kSampleHeadSize bytes of each readable sample, zero-filled when the
// file is shorter; an unreadable sample has no head.
QList<QByteArray> ReadSampleHeads(const QStringList& paths);

// How many heads from index `first` on hold `window` at `offset`.
int CountSamplesWithBytes(const QList<QByteArray>& heads, const QByteArray& window, int first, int offset);

// The signature at least 70 % of the heads (rounded down) share: sample by
// sample, length 8 down to 3, offset from 0, the first window that is not all
// zero and reaches the threshold. False when none does.
struct CommonHeader {
    QByteArray bytes;
    int offset = 0;
};
bool FindCommonHeader(const QList<QByteArray>& heads, CommonHeader* found);

// True when the two files hold the same bytes; compared here, chunk by chunk.
bool SameFileContents(const QString& first, const QString& second);

// True when the file's bytes equal those of one of the samples.
bool IsDuplicateSample(const QString& path, const QStringList& samples);

// Why some selected files were not taken.
struct SampleReport {
    bool extensionMismatch = false;
    bool alreadyListed = false;
    bool tooSmall = false;
    bool bundle = false;
};

// Files of a sample must be larger than this.
constexpr qint64 kMinSampleBytes = 256;

// Checks the selected files against the samples already taken and appends the
// accepted ones to `samples`; returns them in order.
QStringList FilterNewSamples(const QStringList& selected, QStringList* samples, SampleReport* report);

enum class LearnResult { TooFewSamples, NoSignature, Found };

// Reads the samples' heads and searches them; `readable` tells how many heads
// could be read. Fewer than kMinLearningSamples readable samples learn nothing.
LearnResult LearnSignature(const QStringList& samples, CommonHeader* found, int* readable);
