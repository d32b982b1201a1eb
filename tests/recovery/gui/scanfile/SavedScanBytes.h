#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

// Scan files laid out byte by byte as the format places them, for the saved-scan
// list: a header area of 5 sectors carrying the two identification texts, for a
// normal scan the 2,678-byte drive record, then the source area of 2 sectors
// (date text at 0, name at 64, kind of file at 584, searched drive's kind at 618).
struct SavedScanLayout {
    bool lostVolume = false;
    quint32 sector = 512;
    QString time;
    QString name;
    quint8 searchedKind = 1;
    quint8 kindOfFile = 0; // 0: 12 for a lost-volume file, 11 otherwise
    const char* firstText = "Corvane Bramkin - Best Data Recovery Software";
    const char* secondText = "(C) Corvane Information Sysytems Ltd";
};

inline void PutUtf16(QByteArray& area, int offset, const QString& text)
{
    for (int i = 0; i < text.size(); ++i)
        qToLittleEndian<quint16>(text.at(i).unicode(), area.data() + offset + 2 * i);
}

inline QByteArray SavedScanBytes(const SavedScanLayout& s)
{
    QByteArray bytes(int(5 * s.sector), '\0');
    const QByteArray first(s.firstText), second(s.secondText);
    bytes.replace(284, first.size(), first);
    bytes.replace(412, second.size(), second);
    if (!s.lostVolume)
        bytes.append(QByteArray(2678, '\0'));
    QByteArray source(int(2 * s.sector), '\0');
    PutUtf16(source, 0, s.time);
    PutUtf16(source, 64, s.name);
    source[584] = char(s.kindOfFile ? s.kindOfFile : s.lostVolume ? 12 : 11);
    source[618] = char(s.searchedKind);
    return bytes + source;
}

inline bool WriteSavedScan(const QString& path, const SavedScanLayout& layout)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(SavedScanBytes(layout)) > 0;
}
