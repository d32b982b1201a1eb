#pragma once
// Fake running systems built from a list file, for the release tables whose
// tests name every item the procedure copies.
#include "BootFakes.h"

#include <QMap>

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

using StartMethod = bool (mendora::ThreadBootableTool::*)(const BootRequest&);

// How a build ended: its signals and the thread's state after it.
struct Ended {
    Outcome o;
    QString mountedName;
    bool processRunning = false;
};

// A build by `start`; when `held` is given (an extended regex of a tool call), the
// stop comes while that call runs.
inline Ended BuildListed(FakeMac& mac, StartMethod start, const QString& held = QString())
{
    if (!held.isEmpty())
        mac.Hold(held);
    mendora::ThreadBootableTool thread;
    Recorder recorder(thread);
    EXPECT_TRUE((thread.*start)(mac.Request()));
    if (!held.isEmpty()) {
        EXPECT_TRUE(mac.WaitHeld()) << held.toStdString();
        mac.stop = 1;
        mac.Release();
    }
    EXPECT_TRUE(thread.wait(300000));
    return {recorder.Get(), thread.MountedImageName(), thread.ProcessRunning()};
}

// The progress values of a "progress" line.
inline QList<uint> Values(const QString& line)
{
    QList<uint> values;
    for (const QString& v : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        values << v.toUInt();
    return values;
}
