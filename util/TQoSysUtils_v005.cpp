/*
 * Revision 005 of TQoSysUtils, in which only spaces and tabs separate fields; every method
 * forwards to QoSysUtilsCore. The numeric extractors first cut out field N and then convert that
 * field as a whole, so Flg counts positions inside the field, not inside OrigText.
 */
#include "TQoSysUtils_v005.h"

#include "QoSysUtilsCore.h"

namespace QoSysUtils_v005 {

namespace {
// With commas not separating, "1,2" is a single field, and converting it fails at the comma,
// position 2.
constexpr bool CommaSeparates = false;
}

QString TQoSysUtils::ExtractString(const QString &OrigText, qint32 N) {
    return QoSysUtilsCore::ExtractString(OrigText, N, CommaSeparates);
}

long double TQoSysUtils::ExtractExtended(const QString &OrigText, qint32 N, qint32 &Flg) {
    // A field number with no field yields empty text, which fails at position 1 (the length plus
    // one).
    return QoSysUtilsCore::StrToExtended(ExtractString(OrigText, N), Flg);
}

qint64 TQoSysUtils::ExtractInt64(const QString &OrigText, qint32 N, qint32 &Flg) {
    return QoSysUtilsCore::StrToInt64(ExtractString(OrigText, N), Flg);
}

qint32 TQoSysUtils::ExtractInteger(const QString &OrigText, qint32 N, qint32 &Flg) {
    return QoSysUtilsCore::StrToInteger(ExtractString(OrigText, N), Flg);
}

QString TQoSysUtils::ChangeChar(const QString &Text, QChar SourceChar, QChar DistinationChar) {
    return QoSysUtilsCore::ChangeChar(Text, SourceChar, DistinationChar);
}

QString TQoSysUtils::ExceptChar(const QString &Text, QChar Chr) {
    return QoSysUtilsCore::ExceptChar(Text, Chr);
}

QString TQoSysUtils::GetRight(const QString &Text, const QString &KeyText) {
    return QoSysUtilsCore::GetRight(Text, KeyText);
}

} // namespace QoSysUtils_v005
