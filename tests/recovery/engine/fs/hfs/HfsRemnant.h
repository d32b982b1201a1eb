#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>

class MacFileSys;

// The HFS Plus volume of the xorriso image hfs-deep.iso, read by The Sleuth
// Kit: its catalog file (icat) to paste into other volumes as the remnant of an
// HFS Plus volume, and its listing (fls) to compare what a scan rebuilt with.
struct HfsRemnant {
    // False (after a test failure) when a tool or the fixture is missing.
    bool Load();

    QByteArray catalog;                 // header node, then the leaf nodes
    QMap<QString, QString> listing;     // "HFSFolder(s)/<path>" -> "d" or "r <size>"
};

// Writes bytes into an image file at a byte offset.
bool PasteInto(const QString& image, quint64 offset, const QByteArray& bytes);

// The result list's HFS entries as paths from their host volume's root, each
// parent looked up among the HFS folders (their ids may equal other entries').
QMap<QString, QString> HfsResultListing();

// Sets the program's HFS scanner for the life of the object.
class GlobalHfsScanner
{
public:
    explicit GlobalHfsScanner(MacFileSys* fs);
    ~GlobalHfsScanner();

private:
    MacFileSys* m_saved;
};
