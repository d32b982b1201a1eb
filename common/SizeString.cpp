/*
 * Scales a byte total to the largest binary unit that leaves a whole part and writes it as text:
 * 976,773,168 sectors of 512 bytes become "465.76 GB".
 */
#include "common/SizeString.h"

#include <QCoreApplication>
#include <QString>

#include <climits>
#include <cstring>

void GetSizeString(qint64 count, unsigned char* out, unsigned int unitBytes, bool terabytes)
{
    qint64 total = 0;
    if (__builtin_mul_overflow(count, static_cast<qint64>(unitBytes), &total))
        total = count < 0 ? LLONG_MIN : LLONG_MAX;   // garbage sizes from damaged volumes
    struct Tier { int shift; const char* unit; };
    static const Tier tiers[] = {{40, " TB"}, {30, " GB"}, {20, " MB"}, {10, " KB"}};
    const Tier* tier = &tiers[3];
    // The tiers run from large to small, so the first non-zero quotient wins; below 1 KB none does
    // and KB stays, which makes 512 bytes "0.5 KB".
    for (const Tier& t : tiers) {
        if (t.shift == 40 && !terabytes)
            continue;
        if (total / (qint64(1) << t.shift) != 0) {
            tier = &t;
            break;
        }
    }
    // One blank before the unit, however many decimals the value has.
    QString text = QString::number(static_cast<double>(total) / double(qint64(1) << tier->shift), 'g', 8);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text.truncate(dot + 3);
    text += QCoreApplication::translate("GetVol", tier->unit);
    // At most 31 bytes go over 32 zeroed ones, which keeps the terminating zero.
    const QByteArray bytes = text.toLatin1().left(31);
    std::memset(out, 0, 32);
    std::memcpy(out, bytes.constData(), static_cast<size_t>(bytes.size()));
}
