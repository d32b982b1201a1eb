#include "repair/app/RestoreOffer.h"

#include "common/DeviceNodeText.h"
#include "common/DriveRows.h"
#include "common/SourceIdentity.h"
#include "platform/BlockDevices.h"
#include "repair/app/MessageDialogs.h"
#include "repair/app/RebuildResultDialogs.h"
#include "repair/engine/OwnWrites.h"
#include "ui/BusyWork.h"
#include "ui/ModalQuestion.h"

#include <QCoreApplication>

namespace mendora {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("RestoreOffer", text);
}

void Tell(const QString& text)
{
    InformationClass notice;
    notice.ShowNotice(text);
    RunModal(notice);
}

} // namespace

// The question grows downwards until its text, the whole backup path with it, shows.
void FitQuestion(OnReplaceClass& question)
{
    QLabel* text = question.Info_lbl;
    const int grow = text->heightForWidth(text->width()) - text->height();
    if (grow <= 0)
        return;
    text->resize(text->width(), text->height() + grow);
    for (QPushButton* b : {question.YesButton, question.NoButton})
        b->move(b->x(), b->y() + grow);
    question.setFixedSize(question.width(), question.height() + grow);
}

// The device as the system names it now (/dev/loop3 for the stand-ins'
// /dev/disk4); an image by its path.
QString SystemNodeOf(const WriteBackMark& mark)
{
    return ::SystemNodeOf(mark.deviceNode.isEmpty() ? mark.devicePath : mark.deviceNode);
}

QString RestoreQuestionText(const WriteBackMark& mark)
{
    // The node is read as one word: no break after its slashes.
    QString node = SystemNodeOf(mark);
    node.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
    const QString volume = mark.volumeName.isEmpty()
                               ? Tr("the volume on %1").arg(node)
                               : Tr("the volume \"%1\" on %2").arg(LabelInText(mark.volumeName), node);
    return Tr("\nA write-back of a rebuilt directory to %1 did not end: the volume may be half "
              "written.\n\nPut the volume back from its backup first?\n\nBackup folder: %2")
        .arg(volume, BreakablePath(mark.folder));
}

RestoreAnswer OfferRestore(const WriteBackMark& mark)
{
    OnReplaceClass question;
    QObject::connect(question.YesButton, &QPushButton::clicked, &question, &QDialog::accept);
    question.Info_lbl->setWordWrap(true);
    question.ShowQuestion(RestoreQuestionText(mark));
    FitQuestion(question);
    if (RunModal(question) != QDialog::Accepted)
        return RestoreAnswer::Declined;

    bool restored = false;
    RunBusy(nullptr, [&restored, mark] {
        // A choice made of the half-written volume is, once put back, still that volume.
        const quint64 start = mark.startSector * mark.sectorSize, bytes = mark.sectorCount * mark.sectorSize;
        const QByteArray before = SourceIdentityAt(mark.devicePath, start, bytes);
        restored = RestoreVolumeBackup(mark.folder, mark.devicePath);
        NoteOwnWrite(before, SourceIdentityAt(mark.devicePath, start, bytes));
    });
    if (!restored) {
        Tell(Tr("\nThe volume could not be put back from its backup.\n\nBackup folder: %1").arg(mark.folder));
        return RestoreAnswer::Failed;
    }
    ClearWriteBackMark(mark.folder);
    Tell(Tr("\nThe volume was put back from its backup and reads back as the backup holds it."));
    return RestoreAnswer::Restored;
}

QList<WriteBackMark> UnfinishedWriteBacks(const QString& root, const VolumePlace* volume)
{
    QList<WriteBackMark> found;
    for (const WriteBackMark& m : FindWriteBackMarks(root)) {
        if (volume && (m.devicePath != volume->devicePath || m.startSector != volume->startSector
                       || m.sectorCount != volume->sectorCount || m.sectorSize != volume->sectorSize))
            continue;
        if (DeviceHoldsMarkedVolume(m))
            found.append(m);
    }
    return found;
}

} // namespace mendora
