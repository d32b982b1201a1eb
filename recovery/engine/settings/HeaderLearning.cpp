#include "recovery/engine/settings/HeaderLearning.h"

#include <QFile>
#include <QFileInfo>

QList<QByteArray> ReadSampleHeads(const QStringList& paths)
{
    QList<QByteArray> heads;
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray head = file.read(kSampleHeadSize);
        if (file.error() != QFileDevice::NoError)
            continue;
        head.append(QByteArray(kSampleHeadSize - head.size(), '\0'));
        heads.append(head);
    }
    return heads;
}

int CountSamplesWithBytes(const QList<QByteArray>& heads, const QByteArray& window, int first, int offset)
{
    int count = 0;
    for (int i = first; i < heads.size(); ++i) {
        if (heads[i].mid(offset, window.size()) == window)
            ++count;
    }
    return count;
}

bool FindCommonHeader(const QList<QByteArray>& heads, CommonHeader* found)
{
    const int threshold = static_cast<int>(static_cast<unsigned>(heads.size()) * 70u / 100u);
    for (int s = 0; s < heads.size(); ++s) {
        for (int length = 8; length >= 3; --length) {
            for (int offset = 0; offset + length <= kSampleHeadSize; ++offset) {
                const QByteArray window = heads[s].mid(offset, length);
                if (window.count('\0') == length)
                    continue;
                if (CountSamplesWithBytes(heads, window, s, offset) >= threshold) {
                    found->bytes = window;
                    found->offset = offset;
                    return true;
                }
            }
        }
    }
    return false;
}

bool SameFileContents(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray left = a.read(kChunk);
        if (left.isEmpty() || left != b.read(kChunk))
            return false;
    }
    return true;
}

bool IsDuplicateSample(const QString& path, const QStringList& samples)
{
    for (const QString& sample : samples) {
        if (SameFileContents(path, sample))
            return true;
    }
    return false;
}

QStringList FilterNewSamples(const QStringList& selected, QStringList* samples, SampleReport* report)
{
    *report = {};
    const QString reference = samples->isEmpty() ? QString() : QFileInfo(samples->first()).suffix();
    QString firstAccepted;
    QStringList accepted;
    for (const QString& path : selected) {
        const QFileInfo info(path);
        const QString extension = info.suffix();
        bool mismatch;
        if (accepted.isEmpty())
            mismatch = !reference.isEmpty() && extension != reference;
        else
            mismatch = extension.compare(firstAccepted, Qt::CaseInsensitive) != 0;
        const bool duplicate = IsDuplicateSample(path, *samples);
        const bool bundle = info.isBundle();
        const bool small = info.size() <= kMinSampleBytes;
        report->extensionMismatch |= mismatch;
        report->alreadyListed |= duplicate;
        report->tooSmall |= small && !bundle;
        report->bundle |= bundle;
        if (mismatch || duplicate || small || bundle || !info.isFile())
            continue;
        if (accepted.isEmpty())
            firstAccepted = extension;
        samples->append(path);
        accepted.append(path);
    }
    return accepted;
}

LearnResult LearnSignature(const QStringList& samples, CommonHeader* found, int* readable)
{
    const QList<QByteArray> heads = ReadSampleHeads(samples);
    *readable = static_cast<int>(heads.size());
    if (heads.size() < kMinLearningSamples)
        return LearnResult::TooFewSamples;
    return FindCommonHeader(heads, found) ? LearnResult::Found : LearnResult::NoSignature;
}
