#pragma once
#include <QObject>
#include <QString>

struct tagNTDIR;

// The name search of the results window: walks the children index of the
// scan results for the first entry of the list on show whose name contains a
// text, and shows that entry in the folder tree and the view on show.
class FindFile : public QObject
{
    Q_OBJECT

public:
    FindFile();

    // A new search from the first entry of the index.
    void Find(const QString& text);
    // The search continued after the last hit; an empty text does nothing.
    void FindNext(const QString& text);
    // Selects the folder that holds the entry, lists it in the view on show
    // and selects the entry there.
    void ShowFoundEntry(tagNTDIR* entry);

    // Whether an index node (key, entry) is part of a list mode's listing.
    static bool BelongsToList(quint32 key, const tagNTDIR& entry, int listMode);

signals:
    void InfoSignal(QString message);
    void ClearSearchBox();
    void ShowFindNext();

private:
    void SearchEntries(const QString& text);
    // The walk over the index from the find position; the hit or null.
    tagNTDIR* WalkIndex(const QString& text);

    bool m_bFound = false;
    bool m_bNewSearch = false;
};
