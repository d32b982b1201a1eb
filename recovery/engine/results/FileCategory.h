#pragma once
#include <QString>
#include <QtGlobal>

// Categories of found files, one per folder of the file list by type.
constexpr quint32 kCategoryPhotos = 0x800F3B09;
constexpr quint32 kCategoryAudio = 0x800F3B0A;
constexpr quint32 kCategoryVideo = 0x800F3B0B;
constexpr quint32 kCategoryDocument = 0x800F3B0C;
constexpr quint32 kCategoryText = 0x800F3B0D;
constexpr quint32 kCategoryArchive = 0x800F3B0E;
constexpr quint32 kCategoryApplications = 0x800F3B0F;
constexpr quint32 kCategoryMiscellaneous = 0x800F3B10;

// The category of a file name by its extension; never 0.
quint32 GetFileCategoryByExtension(QString name);
