#include "FuzzInputs.h"
#include "LostVolumeFuzzInput.h"
#include "MemorySource.h"
#include "ScratchDir.h"

#include "recovery/engine/fs/ImageTrailer.h"
#include "recovery/engine/image/ImageCheck.h"

#include <QFile>

#include <unistd.h>

void FuzzImageTrailer(const uint8_t* data, size_t size)
{
    // The image loader takes only names ending in ".dmg": a link by that name
    // to the bytes held in memory.
    MemorySource source(data, size);
    if (!source.ok() || ScratchDir().isEmpty())
        return;
    const QString image = ScratchDir() + QStringLiteral("/image.dmg");
    const QByteArray link = QFile::encodeName(image);
    ::unlink(link.constData());
    if (::symlink(QFile::encodeName(source.path()).constData(), link.constData()) != 0)
        return;
    quint64 sectors = 0;
    ReadImageSectorCount(image, &sectors);
    ImageTrailer trailer;
    if (CheckImage(image, &trailer) == ImageCheck::Valid) {
        // What the image window lists, then what loading it puts on the drive list.
        ListImageVolumes(image, trailer);
        AppendImageToDriveList(image, trailer);
        FreeDriveListAndLostData();
    }
    ::unlink(link.constData());
}
