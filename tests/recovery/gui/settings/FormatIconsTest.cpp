#include "recovery/gui/settings/FormatIcons.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Every type id has a picture in the resources: the built-in ids their format's,
// the rest the generic file picture.
TEST(FormatIcons, EveryPictureExists)
{
    for (quint32 id = 0; id <= 300; ++id) {
        const QString path = FormatIconPath(id);
        EXPECT_TRUE(QFile::exists(path)) << id << " " << path.toStdString();
        if (id < 236) {
            EXPECT_TRUE(path.startsWith(QStringLiteral(":/images/Format/"))) << id;
            EXPECT_EQ(QImage(path).size(), QSize(48, 48)) << id;
        } else {
            EXPECT_EQ(path, QStringLiteral(":/images/Resources/img_File.png")) << id;
        }
    }
    EXPECT_EQ(FormatIconPath(0), FormatIconPath(1));
    EXPECT_EQ(FormatIconPath(130), FormatIconPath(149));
    EXPECT_EQ(FormatIconPath(235), FormatIconPath(200));
    EXPECT_NE(FormatIconPath(14), FormatIconPath(15));

    const QIcon first = GetFormatIcon(14);
    const QIcon second = GetFormatIcon(14);
    EXPECT_FALSE(first.isNull());
    EXPECT_NE(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(first.availableSizes(), QList<QSize>{QSize(48, 48)});
}

} // namespace
