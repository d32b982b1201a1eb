/*
 * Turns a drive record into a key that outlives list reloads, and uses it to find the chosen drive
 * again among renumbered records. Take copies the record, keys it and stamps its identity;
 * FindInList then matches that copy against the current list, and Check compares it with the
 * device. The message functions word the refusals that follow from the resulting SourceState.
 */
#include "common/DriveChoice.h"

#include "common/DeviceNodeText.h"
#include "common/DriveList.h"
#include "common/DriveRows.h"
#include "platform/BlockDevices.h"

#include <QCoreApplication>

QString DriveChoice::KeyOf(const StoredDrive& record)
{
    const QString key = RecordDeviceKey(record);
    // A volume that fills its disk without a map starts where the disk does:
    // the row's kind keeps the two apart.
    if (key.isEmpty())
        return key;
    // A disk and a volume that both start at sector 0 share the part ending in "@0"; the suffix
    // makes them "@0/disk" and "@0/volume".
    return key + (record.dwParentId == 0 ? QLatin1String("/disk") : QLatin1String("/volume"));
}

Drive* DriveChoice::RecordOfRow(quint32 id, const QString& key)
{
    Drive* d = FindDrive(id);
    // A row without a key (a record without a device) goes by its number.
    if (d && (key.isEmpty() || KeyOf(*d) == key))
        return d;
    const MediaSnapshot media;
    // An empty key must not search: it would match the first record that has no key either.
    for (d = pDriveListStart; d && !key.isEmpty(); d = d->pNext)
        if (KeyOf(*d) == key)
            return d;
    return nullptr;
}

QString DriveChoice::Name() const
{
    return RecordDisplayName(m_record);
}

void DriveChoice::Take(const Drive& record)
{
    // The record passed in must not be this object's own, since it is emptied here before the
    // copy. Only the stored part is copied, so pNext and pLostData stay null and never point into
    // a list that a reload frees.
    m_record = Drive{};
    static_cast<StoredDrive&>(m_record) = record;
    // A record without a key leaves the choice unset, because IsSet looks at the key alone.
    m_key = KeyOf(record);
    // Comes after the copy, which would otherwise overwrite the stamped identity.
    StampSourceIdentity(&m_record);
}

void DriveChoice::Clear()
{
    m_record = Drive{};
    m_key.clear();
}

Drive* DriveChoice::FindInList() const
{
    if (!IsSet())
        return nullptr;
    const bool disk = m_record.dwParentId == 0;
    // Start, sector count and total size must all agree besides the key, so a volume that was
    // resized in place is not found, though RecordOfRow would still match it.
    for (Drive* d = pDriveListStart; d; d = d->pNext) {
        // The cheap fields first: the key reads the system's device list.
        if ((d->dwParentId == 0) != disk || d->llStartSector != m_record.llStartSector
            || d->llSectorCount != m_record.llSectorCount || d->llTotalBytes != m_record.llTotalBytes)
            continue;
        if (KeyOf(*d) == m_key)
            return d;
    }
    return nullptr;
}

SourceState DriveChoice::Check() const
{
    return IsSet() ? CheckSourceState(m_record) : SourceState::Gone;
}

QString DriveChoice::GoneText(SourceState state) const
{
    QString place = HasSourceIdentity(m_record) ? SourcePlaceName(m_record) : QString();
    if (place.isEmpty())
        place = SystemNodeOf(RecordDevicePath(m_record));
    const char* text = state == SourceState::Replaced
        ? "\"%1\" at %2 is not the volume you chose any more: it was replaced or rewritten. Nothing was started; "
          "choose the source again."
        : state == SourceState::OtherMedium
        ? "Another disk is at %2 now, not \"%1\" that you chose. Nothing was started; choose the source again."
        : "\"%1\" is no longer attached (nothing is at %2). Nothing was started; choose the source again.";
    // Both values go into one arg call, so a "%2" inside a volume's name is not taken for the
    // place.
    return QCoreApplication::translate("DriveChoice", text).arg(LabelInText(Name()), place);
}

QString ChoiceLostText(const DriveChoice& lost, SourceState state)
{
    const char* text = state == SourceState::Replaced || state == SourceState::OtherMedium
        ? "\"%1\" was replaced or rewritten since it was chosen, so it is no longer chosen. Choose the source again."
        : "\"%1\" is no longer attached, so it is no longer chosen. Choose the source again.";
    return QCoreApplication::translate("DriveChoice", text).arg(LabelInText(lost.Name()));
}

QString RowNotListedText(const QString& name)
{
    return QCoreApplication::translate("DriveChoice",
                                       "\"%1\", chosen while the list was being refreshed, is no longer listed, so it "
                                       "is not chosen. Choose the source again.")
        .arg(name);
}

QString PressNotChosenText(const QString& name)
{
    if (name.isEmpty())
        return QCoreApplication::translate("DriveChoice", "Nothing was started: no source is chosen. Choose one in "
                                                          "the list first.");
    return QCoreApplication::translate("DriveChoice", "Nothing was started: \"%1\" is no longer chosen. Choose the "
                                                      "source again.")
        .arg(name);
}
