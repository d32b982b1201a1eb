/*
 * Runs tables of names through the extension predicates to pin down where an extension begins and
 * which ones count. Check takes any function from a string to bool, so one loop serves them all.
 */
#include "recovery/engine/results/ExtensionPredicates.h"
#include "recovery/engine/results/FileCategory.h"

#include <gtest/gtest.h>

namespace {

using Predicate = bool (*)(const QString&);

struct Case {
    const char* text;
    bool expected;
};

void Check(Predicate predicate, const char* label, std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(predicate(QString::fromUtf8(c.text)), c.expected) << label << ": " << c.text;
}

// IsImageExtension returns a category code, not a bool, so this adapts it to Predicate.
bool IsImage(const QString& name) { return IsImageExtension(name) == kCategoryPhotos; }

TEST(ExtensionPredicatesTest, MatchOnlyTheWholeLastExtension)
{
    Check(IsImage, "image", {{"IMG_0001.jpg", true}, {"scan.Tif", true}, {"photo.jpe", false},
                             {"photo.nef", false}, {"archive.jpg.zip", false}, {"README", false},
                             {"name.", false}});
    EXPECT_EQ(IsImageExtension("README"), 0u);

    // Raw files such as .nef count as pictures here, though the image check above rejects them. A
    // bare "jpg" has no dot and therefore no extension.
    Check(LacksPictureExtension, "lacks picture",
          {{"IMG_0001.nef", false}, {"photo.JPG", false}, {"holiday.jpg.zip", true},
           {"notes.txt", true}, {"photo.heic", true}, {"", true}, {"jpg", true}});

    // A dot in a folder name must not count: "/Volumes/shots.png/readme" has no extension.
    Check(IsPreviewPictureExtension, "preview picture",
          {{"/tmp/x/sample.psp", true}, {"/Volumes/shots.png/readme", false},
           {"photo.erf", false}, {"a/b.pct", true}, {"photo.png.gz", false}});

    Check(IsTextExtension, "text",
          {{"main.cpp", true}, {"index.html", true}, {"Info.plist", true}, {"/x/y/h.H", true},
           {"report.txt.gz", false}, {"IMG_0001.CR2", false}, {"photo.jpg", false},
           {"/a/.Cache/readme", false}});

    // This one takes the bare extension, so a leading dot or a trailing blank makes it fail.
    Check(IsThumbnailExtension, "thumbnail",
          {{"jpg", true}, {"Jpeg", true}, {"x3f", true}, {".jpg", false}, {"JPG ", false},
           {"HEIC", false}, {"", false}});

    Check(IsConvertibleExtension, "convertible",
          {{"IMG_0001.nef", true}, {"a.b.Cr2", true}, {"nef", false}, {"name.", false},
           {"photo.jpg.zip", false}});
}

} // namespace
