#pragma once

#include <QString>
#include <QtGlobal>

#include <cfloat>

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 80-bit extended format");

// Text helpers for settings lines and typed field contents: blank-separated
// fields and their numbers, character replacement, the text beside a key.
// Stateless class-level operations; the class is never instantiated. Each
// revision keeps its own namespace so that code built against one keeps its
// behaviour when the other is linked in.
namespace QoSysUtils_v009 {

class TQoSysUtils {
public:
    TQoSysUtils() = delete;

    // Field N (from 1) of OrigText, separated by spaces and tabs and, in this
    // revision, commas. Leading, trailing and repeated separators
    // make no empty fields. Empty when N names no field.
    static QString ExtractString(const QString &OrigText, qint32 N);

    // Field N converted as a whole. Flg is 0 on success, otherwise the
    // 1-based position in the field where reading failed (1 for a missing
    // field); the result is then 0.
    static long double ExtractExtended(const QString &OrigText, qint32 N, qint32 &Flg);
    static qint64 ExtractInt64(const QString &OrigText, qint32 N, qint32 &Flg);
    static qint32 ExtractInteger(const QString &OrigText, qint32 N, qint32 &Flg);

    static QString ChangeChar(const QString &Text, QChar SourceChar, QChar DistinationChar);
    static QString ExceptChar(const QString &Text, QChar Chr);

    // The text after the first occurrence of KeyText; empty when the key is
    // empty or not found.
    static QString GetRight(const QString &Text, const QString &KeyText);

    // The text before the first occurrence of KeyText; empty when the key is
    // empty, not found, or at the front.
    static QString GetLeft(const QString &Text, const QString &KeyText);

    // The folder part of a path: everything before the file name, which
    // follows the last backslash or colon. LastDlmt keeps the closing backslash. The name
    // is searched from the left, so a name that also occurs earlier in the
    // path cuts it there; a path ending in a delimiter has an empty name.
    static QString ExtractDirName(const QString &Text, bool LastDlmt);
};

} // namespace QoSysUtils_v009
