#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Catalog names in the order the volume's B-tree keeps them: the header's
// keyCompareType says which.
constexpr quint8 kCaseFoldingCompare = 0xCF; // HFS Plus: case-insensitive, ignorables skipped
constexpr quint8 kBinaryCompare = 0xBC;      // HFSX: code unit by code unit

// TN1150's case-folding compare: each code unit folded by the format's table,
// ignorable ones skipped, NUL sorting after every other unit. <0, 0 or >0.
int FastUnicodeCompare(const ushort* a, int lengthA, const ushort* b, int lengthB);

// HFSX's compare: unsigned code units, a prefix before the longer name.
int BinaryUnicodeCompare(const ushort* a, int lengthA, const ushort* b, int lengthB);

// The two names compared as a volume of that compare type compares them; any
// type other than kBinaryCompare folds case.
int finderSortWithLocale(const QString& a, const QString& b, quint8 keyCompareType);

// Catalog keys: parent ID first, then the name.
int CompareCatalogKeys(quint32 parentA, const QString& nameA, quint32 parentB, const QString& nameB,
                       quint8 keyCompareType);

// The names in key order; names the volume holds equal keep their given order.
QStringList SortedString_Using_UCASorting(QStringList names, quint8 keyCompareType);
