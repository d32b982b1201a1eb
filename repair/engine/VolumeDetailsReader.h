#pragma once
#include "repair/engine/VolumeDetails.h"

#include <QObject>

// Gathers a volume's details off the GUI thread, so the page stays responsive
// while the disk tool and the quick check run. The gathering works on the copy
// in the query; the page checks with IsStillListed that the answer is still
// about its selection before it acts on it.
class VolumeDetailsReader : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // DetailsRead follows on this object's thread; a reader deleted before
    // then drops the answer.
    void Read(const VolumeDetailsQuery& query, const DetailsVariant& variant);

signals:
    void DetailsRead(const VolumeDetails& details);
};
