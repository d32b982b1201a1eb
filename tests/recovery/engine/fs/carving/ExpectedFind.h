#pragma once
#include "CarvingPass.h"
#include "recovery/engine/settings/SelectedFileTypeList.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>

// What the carving pass must make of one sample placed at a sector start.
struct ExpectedFind {
    const char* what;
    QByteArray bytes;
    quint64 length = 0;   // 0: not carved
    const char* extension = "";
    QString title = QString();   // without the start sector
};

// Always: a null title means the find has no title. WhenGiven: a null title is not checked.
enum class TitleCheck { Always, WhenGiven };

// Places every case at its own sector of one image of random bytes, carves it
// with the types and checks each find's length, extension and title.
void ExpectFinds(const QList<ExpectedFind>& cases, const SelectedFileTypesPtr& types, quint32 seed,
                 TitleCheck titles = TitleCheck::Always);
void ExpectFinds(const QList<ExpectedFind>& cases, std::initializer_list<int> typeIds, quint32 seed,
                 TitleCheck titles = TitleCheck::Always);

// Fails for every find that does not start inside a sample: sample i starts
// at sector sectors[i] and has sizes[i] bytes.
void ExpectFindsOnlyInSamples(const QList<CarvedFind>& finds, const QList<quint64>& sectors,
                              const QList<qint64>& sizes, quint32 sectorSize = 512);

// A document sample the fixtures wrote under "carving-docs"; empty when missing.
QByteArray DocSample(const char* name);
