/*
 * Runs the system's diskutil and fsck_hfs on the volume's device node and reads the answer from
 * the text they print. The three methods that return a Verdict give NoVerdict when the tool's
 * standard output is blank; otherwise a fixed phrase or the mount state decides. m_bCoreStorage
 * selects which evidence counts in two of them.
 */
#include "repair/engine/RebuildThread.h"

#include "repair/engine/VolumeTools.h"

namespace {

// A system repair or verify takes as long as the volume needs.
constexpr int kCheckTimeoutMs = 30 * 60 * 1000;

// The texts the checks look for are the tools' own, never translated.
const char kExitCode8[] = "File system check exit code is 8";
const char kAppearsOk[] = "appears to be OK";
const char kWrongBlockCount[] = "Invalid number of allocation blocks";
const char kQuickCheck[] = "QUICKCHECK ONLY;";

QList<QByteArray> Lines(const QByteArray& output)
{
    return output.split('\n');
}

// The match is case-sensitive and must lie within one line.
bool AnyLineHas(const QByteArray& output, const char* text)
{
    for (const QByteArray& line : Lines(output))
        if (line.contains(text))
            return true;
    return false;
}

} // namespace

RebuildThread::Verdict RebuildThread::CheckIfVolumeNeedsToBeRebuild()
{
    emit SetPgrogessBar();
    // Taken before the repair, which may change the mount state; without m_bCoreStorage it is
    // false and the mount state decides below.
    const bool mountedBefore = m_bCoreStorage && CheckVolumeMounted();
    const ToolResult repair = RunEchoed(QStringLiteral("diskutil"), {QStringLiteral("repairVolume"), m_strDeviceNode},
                                        kCheckTimeoutMs);
    // Has to come before the mount check below, or a volume left unmounted by the repair would
    // count as NotFine.
    RunEchoed(QStringLiteral("diskutil"), {QStringLiteral("mount"), m_strDeviceNode}, kCheckTimeoutMs);
    // Without the repair's own words, the mount state says nothing about the volume.
    if (repair.out.trimmed().isEmpty())
        return Verdict::NoVerdict;
    if (!mountedBefore)
        return CheckVolumeMounted() ? Verdict::Fine : Verdict::NotFine;
    return AnyLineHas(repair.out, kExitCode8) ? Verdict::NotFine : Verdict::Fine;
}

RebuildThread::Verdict RebuildThread::CheckVolumeOk()
{
    const ToolResult verify = RunTool(QStringLiteral("diskutil"), {QStringLiteral("verifyVolume"), m_strDeviceNode},
                                      kCheckTimeoutMs);
    if (verify.out.trimmed().isEmpty())
        return Verdict::NoVerdict;
    // The defaults are opposite: here silence about exit code 8 means Fine, below a missing
    // "appears to be OK" means NotFine.
    if (m_bCoreStorage)
        return AnyLineHas(verify.out, kExitCode8) ? Verdict::NotFine : Verdict::Fine;
    return AnyLineHas(verify.out, kAppearsOk) ? Verdict::Fine : Verdict::NotFine;
}

RebuildThread::Verdict RebuildThread::VerifyVolume()
{
    const ToolResult verify = RunEchoed(QStringLiteral("diskutil"), {QStringLiteral("verifyVolume"), m_strDeviceNode},
                                        kCheckTimeoutMs);
    if (verify.out.trimmed().isEmpty())
        return Verdict::NoVerdict;
    return AnyLineHas(verify.out, kWrongBlockCount) ? Verdict::NotFine : Verdict::Fine;
}

bool RebuildThread::CheckVolumeMounted()
{
    return MountStateOf(m_strDeviceNode) == MountState::Mounted;
}

// A volume the quick check does not recognise keeps the journal search away.
bool RebuildThread::CheckifJournaledVolume()
{
    bJournaledVolume = true;
    const ToolResult quick = RunTool(QStringLiteral("fsck_hfs"), {QStringLiteral("-q"), m_strDeviceNode});
    // The newline keeps the end of one stream from joining the start of the other.
    return AnyLineHas(quick.out + '\n' + quick.err, kQuickCheck);
}
