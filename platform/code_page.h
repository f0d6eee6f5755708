#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>

namespace vorlo::platform {

// The 8-bit code page the board driver speaks. The window's texts are
// Japanese and the driver was made for Windows code page 932, so that is the
// code page here as well; plain ASCII passes unchanged.

// Why the system cannot convert between text and the driver's code page, or
// nothing when it can. Without the converter every text sent and received
// would be lost, so the program checks this once at start and refuses to run.
// `codePage` is the converter's name; the driver's is the default.
std::optional<std::string> MissingCodePageReason(const char *codePage = nullptr);

// Text to the driver's bytes. A character the code page has no bytes for
// becomes '?', as the system conversion does.
QByteArray ToAnsi(const QString &text);

// As ToAnsi, but a conversion the system cannot make at all (no converter for
// the code page) gives nothing, with the system's error number in
// errorNumber, where ToAnsi still passes plain ASCII and replaces the rest.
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
