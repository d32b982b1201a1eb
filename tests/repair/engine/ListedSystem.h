#pragma once
// Fake running systems built from a list file, for the release tables whose
// tests name every item the procedure copies.
#include "BootFakes.h"

#include <QMap>
#include <QRegularExpression>

// The lines of a list file: "named <path>" (an item the procedure copies),
// "replaced <path>" (one the reserved items replace), "decoy <path>" (one no step
// names), "secret <path>" (a host secret); other kinds ("text", "progress") are
// kept in order by kind.
struct ListedSystem {
    QStringList named, replaced, decoys, secrets;
    QMap<QString, QStringList> other;

    static ListedSystem Read(const QString& file)
    {
        ListedSystem s;
        for (const QString& line : FileLines(file)) {
            const QString kind = line.section(QLatin1Char(' '), 0, 0), rest = line.section(QLatin1Char(' '), 1);
            if (kind == QLatin1String("named"))
                s.named << rest;
            else if (kind == QLatin1String("replaced"))
                s.replaced << rest;
            else if (kind == QLatin1String("decoy"))
                s.decoys << rest;
            else if (kind == QLatin1String("secret"))
                s.secrets << rest;
            else if (!kind.startsWith(QLatin1Char('#')))
                s.other[kind] << rest;
        }
        EXPECT_FALSE(s.named.isEmpty()) << file.toStdString();
        return s;
    }
};

// The fake system of a list, whose mv runs Debian's own and whose kextcache
// writes the archive named after "-m".
class ListedMac : public FakeMac
{
public:
    explicit ListedMac(const ListedSystem& s) : ListedMac(Utf8(s.named + s.replaced), Utf8(s.decoys), Utf8(s.secrets)) {}

private:
    ListedMac(const QList<QByteArray>& named, const QList<QByteArray>& decoys, const QList<QByteArray>& secrets)
        : FakeMac(Pointers(named), Pointers(decoys), Pointers(secrets))
    {
        Tool("mv", "exec /usr/bin/mv \"$@\"\n");
        Tool("kextcache", "prev=\nfor a; do [ \"$prev\" = -m ] && printf 'mkext\\n' > \"$a\"; prev=\"$a\"; done\n");
    }
    static QList<QByteArray> Utf8(const QStringList& items)
    {
        QList<QByteArray> out;
        for (const QString& item : items)
            out << item.toUtf8();
        return out;
    }
    static std::vector<const char*> Pointers(const QList<QByteArray>& items)
    {
        std::vector<const char*> out;
        for (const QByteArray& item : items)
            out.push_back(item.constData());
        return out;
    }
};

// The progress values of a "progress" line.
inline QList<uint> Values(const QString& line)
{
    QList<uint> values;
    for (const QString& v : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        values << v.toUInt();
    return values;
}

// After a whole build: every named item identical on the target, those the
// reserved items replace changed, no decoy copied, no secret marker anywhere.
inline void ExpectCopiedAsListed(const ListedSystem& system, const FakeMac& mac)
{
    for (const QString& item : system.named)
        EXPECT_TRUE(SameBytes(mac.root + item, mac.Target() + item)) << item.toStdString();
    for (const QString& item : system.replaced)
        EXPECT_FALSE(SameBytes(mac.root + item, mac.Target() + item)) << item.toStdString();
    for (const QString& item : system.decoys)
        EXPECT_FALSE(QFileInfo::exists(mac.Target() + item)) << item.toStdString();
    QDirIterator all(mac.Target(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString file = all.next();
        EXPECT_FALSE(FileContents(file).contains(kSecretMark)) << file.toStdString();
    }
}

// After a stopped build: aborted, not failed, its last text and command as
// given, the target under its new name, the stop flag cleared.
inline void ExpectStopped(const Built& end, const FakeMac& mac, const char* name, const QString& lastText, const QString& lastCall)
{
    EXPECT_EQ(end.outcome.aborted, 1) << name;
    EXPECT_EQ(end.outcome.finished, 0) << name;
    EXPECT_TRUE(end.outcome.failures.isEmpty()) << name << end.outcome.failures.join('\n').toStdString();
    EXPECT_EQ(end.outcome.texts.value(end.outcome.texts.size() - 1), lastText) << name;
    const QStringList calls = mac.Calls();
    EXPECT_TRUE(calls.value(calls.size() - 1).startsWith(lastCall)) << name << " " << calls.join('\n').toStdString();
    EXPECT_EQ(end.mountedName, "MendoraUSB") << name;
    EXPECT_TRUE(end.processRunning) << name;
    EXPECT_EQ(mac.stop, 0) << name;
}

// On this system (no fake tools) the preflight refuses the build naming
// `tools` (diskutil and ditto first), and nothing is erased.
inline void ExpectRefusedHere(const ListedSystem& system, StartMethod start, const QString& tools)
{
    ListedMac mac(system);
    qunsetenv("SALVORA_TOOLS_DIR");
    const Outcome o = RunBuild(mac, start).outcome;
    EXPECT_EQ(o.failures, QStringList{"These tools cannot build a bootable volume here: diskutil (not available on this system), "
                                      "ditto (not available on this system), " + tools + ". Nothing was erased."});
    EXPECT_TRUE(o.texts.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(mac.volumes + "/USB/old-data.txt"));
}

// The archive path the first kextcache call wrote (after "-m"); empty when none ran.
inline QString ArchiveOf(const QStringList& calls)
{
    const QStringList first = calls.filter(QRegularExpression("^kextcache -a ppc "));
    const QRegularExpressionMatch m = QRegularExpression(" -m (\\S+) ").match(first.value(0));
    return m.hasMatch() ? m.captured(1) : QString();
}

// A link where the archive was once built (the system's /tmp), to a file outside.
inline void PlantArchiveLink(const FakeMac& mac)
{
    WriteFile(mac.outside + "/victim", "theirs\n");
    ASSERT_TRUE(QFile::link(mac.outside + "/victim", mac.S("/private/tmp/Extensions.mkext")));
}

inline void ExpectArchiveLinkUntouched(const FakeMac& mac, const char* name)
{
    EXPECT_EQ(QFileInfo(mac.S("/private/tmp/Extensions.mkext")).symLinkTarget(), mac.outside + "/victim") << name;
    EXPECT_EQ(FileContents(mac.outside + "/victim"), "theirs\n") << name;
}
