#pragma once
#include <QString>
#include <QtGlobal>

// The upper-cased text after the last "." of `text` into *upperExt; false when
// the text has no ".". The extension may be empty (a name ending with ".").
bool LastExtension(const QString& text, QString* upperExt);

// Photos category code when the name's extension is a common image type, else 0.
quint32 IsImageExtension(const QString& name);
// False for a name whose extension is a picture type (callers treat false as
// "is a picture"), true otherwise.
bool LacksPictureExtension(const QString& name);
// Whether the last component of the path has a picture type the preview window loads.
bool IsPreviewPictureExtension(const QString& path);
// Whether the last component of the path has a type the preview window shows as text.
bool IsTextExtension(const QString& path);
// Whether an extension (without the dot) gets a thumbnail made from the file's data.
bool IsThumbnailExtension(const QString& extension);
// Whether the name's extension is a picture type the image converter takes.
bool IsConvertibleExtension(const QString& name);
