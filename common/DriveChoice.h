#pragma once
#include "common/Drive.h"
#include "common/SourceIdentity.h"

#include <QString>

// A source the user chose in a list of drives, held by what it is: a copy of
// its record taken when chosen, with its medium and volume identity noted,
// and the key its rows carry. Every reload frees and renumbers the records
// and moves the rows, so neither a record pointer nor a row stands for it.
class DriveChoice
{
public:
    // The key a row of this record carries: its medium's identity and place,
    // the same after any reload while the same volume is there.
    static QString KeyOf(const StoredDrive& record);

    // The record a row stands for: the one with the row's number while it is
    // still the item of the row's key, else the one with that key (a reload
    // renumbered the list). Caller holds the drive-list lock.
    static Drive* RecordOfRow(quint32 id, const QString& key);

    bool IsSet() const { return !m_key.isEmpty(); }
    const QString& Key() const { return m_key; }
    // The record as it was when chosen.
    const Drive& Record() const { return m_record; }
    QString Name() const;

    // Notes what the record's device holds now; reads the device.
    void Take(const Drive& record);
    void Clear();

    // The record of the current list that is the chosen item, or null. Caller
    // holds the drive-list lock.
    Drive* FindInList() const;
    // Same when the chosen item is still there as it was chosen; reads the device.
    SourceState Check() const;
    // Why a start on the chosen item is refused, naming it and its device.
    QString GoneText(SourceState state) const;

private:
    Drive m_record{};
    QString m_key;
};

// What a list says when a refresh took the chosen item away (`state`: what
// its device holds now).
QString ChoiceLostText(const DriveChoice& lost, SourceState state);

// What a list says when a row chosen while it was being rebuilt is not in the
// rebuilt list (`name`: the row's text).
QString RowNotListedText(const QString& name);

// Why a press made while the list was being rebuilt started nothing: the row
// chosen at the press (`name`, empty for none) is not chosen once it stands.
QString PressNotChosenText(const QString& name);
