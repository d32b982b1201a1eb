#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

struct FuzzSeed {
    QString from;      // file and offset, for messages
    QByteArray bytes;
};

// The seeds of a target as listed in the seed list (a file shorter than its
// range gives what it holds); a missing file shows as a seed with no bytes.
QList<FuzzSeed> SeedsOf(const QString& target);

// A fixed set of mutants of a seed, the same on every run: bytes and
// 32-bit fields set to edge values, blocks copied over others (repeated
// entries, links to themselves) and cuts.
QList<QByteArray> Mutants(const QByteArray& seed, quint32 salt, int count);
