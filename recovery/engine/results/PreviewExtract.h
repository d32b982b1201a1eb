#pragma once
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QString>
#include <QtGlobal>

struct tagNTDIR;

// Sizes at which an opener asks before a preview and refuses one.
constexpr quint64 kPreviewAskAbove = 26214400;     // 25 MiB
constexpr quint64 kPreviewRefuseFrom = 104857600;  // 100 MiB

enum class PreviewSizeRule { Extract, Ask, Refuse };
PreviewSizeRule PreviewSizeRuleFor(quint64 bytes);

// The folder that holds the one extracted file: inside this process's private
// work folder, never a fixed name in a shared place.
QString PreviewScratchFolder();

// The name an entry's preview file gets: spaces as "-" (a disc keeps them),
// then through the one name sanitiser.
QString PreviewFileName(const QString& entryName, bool keepSpaces);

// Moves an extracted file into a folder of its own (emptied first) for a
// viewer that reads it later, after the scratch folder is free again; the new
// path, or empty.
QString KeepForViewer(const QString& path);

// One extraction at a time: the openers, the thumbnail pass and the preview
// thread share the scratch folder and the source's readers. Hold the object
// for as long as the extracted file is read; a thread may nest them.
class PreviewExtraction
{
public:
    PreviewExtraction();
    PreviewExtraction(const PreviewExtraction&) = delete;
    PreviewExtraction& operator=(const PreviewExtraction&) = delete;

    // Empties the scratch folder and copies the entry's data into it under
    // name; the file's path, or empty when there is nothing to preview.
    QString Extract(tagNTDIR* e, const QString& name);
    // Why the last Extract read nothing of the source; empty when it was not refused.
    QString Refusal() const { return m_strRefusal; }

private:
    QMutexLocker<QRecursiveMutex> m_Lock;
    QString m_strRefusal;
};
