// Builds "HeaderFile.cfg" from the readable table of built-in file types.
// Usage: salvora_make_headerfile TABLE OUTPUT. Any fault in the table fails
// the build with the line that holds it.

#include "recovery/engine/settings/FileTypeRecord.h"
#include "recovery/engine/settings/HeaderFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kBuiltInTypes = 236;

bool Fail(int line, const QString& why)
{
    std::fprintf(stderr, "line %d: %s\n", line, qPrintable(why));
    return false;
}

int Exit(int line, const QString& why)
{
    Fail(line, why);
    return 1;
}

// Hex pairs and "quoted ASCII" runs, in order.
bool ParseSignature(const QString& text, QByteArray* out)
{
    for (int i = 0; i < text.size();) {
        if (text[i] == QLatin1Char(' ')) {
            ++i;
        } else if (text[i] == QLatin1Char('"')) {
            const int close = text.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0)
                return false;
            out->append(text.mid(i + 1, close - i - 1).toLatin1());
            i = close + 1;
        } else {
            bool ok = false;
            const int byte = text.mid(i, 2).toInt(&ok, 16);
            if (!ok || text.mid(i, 2).size() != 2)
                return false;
            out->append(static_cast<char>(byte));
            i += 2;
        }
    }
    return true;
}

bool ParseLine(const QString& line, int lineNo, FileTypeRecord* rec)
{
    const QStringList f = line.split(QStringLiteral(" | "));
    if (f.size() != 9)
        return Fail(lineNo, QStringLiteral("9 columns expected"));
    bool ok[6] = {};
    const uint id = f[0].toUInt(&ok[0]);
    const uint head = f[1].toUInt(&ok[1]);
    const uint group = f[2].toUInt(&ok[2]);
    const uint average = f[3].toUInt(&ok[3]);
    const uint selected = f[4].toUInt(&ok[4]);
    const uint offset = f[5].toUInt(&ok[5]);
    for (bool b : ok) {
        if (!b)
            return Fail(lineNo, QStringLiteral("a number column is not a number"));
    }
    QByteArray signature;
    if (!ParseSignature(f[6], &signature) || signature.isEmpty() || signature.size() > 15)
        return Fail(lineNo, QStringLiteral("signature must be 1 to 15 bytes"));
    const QByteArray ext = f[7].toLatin1();
    const QByteArray name = f[8].toLatin1();
    if (ext.isEmpty() || ext.size() > 15 || name.isEmpty() || name.size() > 259)
        return Fail(lineNo, QStringLiteral("extension 1 to 15, name 1 to 259 characters"));
    if (head > 1 || selected > 1 || group < 1 || group > 8 || average < 1 || average > 2097152 ||
        offset + signature.size() > kMaxSignatureEnd)
        return Fail(lineNo, QStringLiteral("head, selected, group, average size or offset out of range"));

    std::memset(static_cast<StoredFileType*>(rec), 0, sizeof(StoredFileType));
    std::memcpy(rec->Name, name.constData(), name.size());
    rec->dwNameLength = name.size();
    std::memcpy(rec->Extension, ext.constData(), ext.size());
    rec->dwExtensionLength = ext.size();
    rec->dwSignatureOffset = offset;
    rec->bSignatureLength = static_cast<quint8>(signature.size());
    std::memcpy(rec->Signature, signature.constData(), signature.size());
    rec->bSelected = static_cast<quint8>(selected);
    rec->bReserved313 = 1;
    rec->bTypeId = static_cast<quint8>(id);
    rec->dwAverageSizeKB = average;
    rec->bBuiltIn = 1;
    rec->bGroup = static_cast<quint8>(group);
    rec->dwHeadFlag = head;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TABLE OUTPUT\n", argv[0]);
        return 2;
    }
    QFile table(QString::fromLocal8Bit(argv[1]));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray out;
    QTextStream in(&table);
    int lineNo = 0;
    int next = 0;
    FileTypeRecord previous{};
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        FileTypeRecord rec;
        if (!ParseLine(line, lineNo, &rec))
            return 1;
        if (rec.bTypeId != next || next >= kBuiltInTypes)
            return Exit(lineNo, QStringLiteral("type ids must run 0 to 235 in order"));
        if (rec.dwHeadFlag == 0 && (next == 0 || std::strcmp(rec.Extension, previous.Extension) != 0))
            return Exit(lineNo, QStringLiteral("a further signature follows a record of its extension"));
        out += HeaderRecordBytes(rec, QSysInfo::ByteOrder == QSysInfo::BigEndian);
        previous = rec;
        ++next;
    }
    if (next != kBuiltInTypes)
        return Exit(lineNo, QStringLiteral("%1 types, 236 expected").arg(next));
    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
