#include "recovery/engine/settings/SavingFilter.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/MaskItem.h"

#include <cstring>

QStringList SplitFilterText(const QString& text)
{
    QString masks = text;
    const qsizetype open = masks.indexOf(QLatin1Char('('));
    if (open >= 0) {
        masks = masks.mid(open + 1);
        masks.chop(1);
    }
    return masks.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

void FreeMaskList(GlobalApp& app)
{
    for (MaskItem* item = app.m_pMaskList; item;) {
        MaskItem* next = item->next;
        delete[] item->mask;
        delete item;
        item = next;
    }
    app.m_pMaskList = nullptr;
}

void BuildMaskList(GlobalApp& app, const QStringList& masks)
{
    FreeMaskList(app);
    MaskItem** link = &app.m_pMaskList;
    for (const QString& mask : masks) {
        const QByteArray latin1 = mask.toLatin1();
        auto* item = new MaskItem;
        item->mask = new char[latin1.size() + 1];
        std::memcpy(item->mask, latin1.constData(), latin1.size() + 1);
        *link = item;
        link = &item->next;
    }
}
