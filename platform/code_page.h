#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorlo::platform {

// The 8-bit code page the board driver speaks. The window's texts are
// Japanese and the driver was made for Windows code page 932, so that is the
// code page here as well; plain ASCII passes unchanged.

// Text to the driver's bytes. A character the code page has no bytes for
// becomes '?', as the system conversion does.
QByteArray ToAnsi(const QString &text);

// As ToAnsi, but a conversion the system cannot make at all (no converter for
// the code page) gives nothing, with the system's error number in
// errorNumber, where ToAnsi gives the empty text.
std::optional<QByteArray> TryToAnsi(const QString &text, int &errorNumber);

// One byte per UTF-16 code unit: each unit converted on its own, keeping the
// first byte of its conversion ('?' where a unit alone has none, as for each
// half of a surrogate pair).
QByteArray FirstBytePerCodeUnit(const QString &text);

// The driver's zero-terminated bytes to text; null reads as empty. A byte
// sequence that is not valid in the code page becomes U+FFFD.
QString FromAnsi(const char *bytes);

// Every byte to text, a zero byte included (it is a character like any
// other); nothing, with the error number, when the system cannot convert.
std::optional<QString> TryFromAnsi(const QByteArray &bytes, int &errorNumber);

} // namespace vorlo::platform
