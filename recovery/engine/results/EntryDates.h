#pragma once
#include "common/DateConvert.h"
#include "recovery/engine/results/tagNTDIR.h"

#include <QDateTime>
#include <QtGlobal>

#include <optional>

// One date of an entry from its date and time words, as the file system of
// the scan's source keeps them; null when the entry has none.
using EntryDateRule = std::optional<QDateTime> (*)(const tagNTDIR& e, quint32 dateWord, quint32 timeWord);

namespace EntryDates {

std::optional<QDateTime> Hfs(const tagNTDIR& e, quint32 dateWord, quint32 timeWord);
std::optional<QDateTime> Fat(const tagNTDIR& e, quint32 dateWord, quint32 timeWord);
std::optional<QDateTime> ExFat(const tagNTDIR& e, quint32 dateWord, quint32 timeWord);
std::optional<QDateTime> Ntfs(const tagNTDIR& e, quint32 dateWord, quint32 timeWord);

// An NTFS time stamp kept as its high (date word) and low (time word) halves;
// null when it is zero.
std::optional<QDateTime> NtTime(quint32 dateWord, quint32 timeWord);
// The displayed date of a converted record.
QDateTime DateValue(const DateRecord& r);

} // namespace EntryDates
