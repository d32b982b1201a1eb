#pragma once
#include <QByteArray>
#include <QString>

// A typed signature: byte groups of two hexadecimal digits separated by single
// blanks ("4D 5A 90"), one trailing blank allowed, at most this many groups.
constexpr int kMaxTypedSignatureBytes = 8;

// True when the text is not such a signature. An empty text passes: the caller
// reports it as a missing entry. A group of one digit ("4D 5") or a blank where
// a digit belongs is refused, so every accepted group stands for a whole byte.
bool HasInvalidHeaderFormat(const QString& text);

// The bytes of a text that HasInvalidHeaderFormat accepted, in group order.
QByteArray ParseHeaderText(const QString& text);
