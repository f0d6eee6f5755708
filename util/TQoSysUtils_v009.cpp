/*
 * Revision 009 of TQoSysUtils, in which commas separate fields as well as spaces and tabs; every
 * method forwards to QoSysUtilsCore. The numeric extractors cut out field N first and then convert
 * it whole, so Flg counts positions inside the field. This revision also exposes GetLeft and
 * ExtractDirName.
 */
#include "TQoSysUtils_v009.h"

#include "QoSysUtilsCore.h"

namespace QoSysUtils_v009 {

namespace {
// With commas separating, field 2 of "1,2" is "2", and "a, ,b" has only the two fields "a" and
// "b".
constexpr bool CommaSeparates = true;
}

QString TQoSysUtils::ExtractString(const QString &OrigText, qint32 N) {
    return QoSysUtilsCore::ExtractString(OrigText, N, CommaSeparates);
}

long double TQoSysUtils::ExtractExtended(const QString &OrigText, qint32 N, qint32 &Flg) {
    // Flg refers to the extracted field; a missing field is empty text and fails at position 1.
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

QString TQoSysUtils::GetLeft(const QString &Text, const QString &KeyText) {
    return QoSysUtilsCore::GetLeft(Text, KeyText);
}

// With LastDlmt false, "C:\dir\file" gives "C:\dir"; with it true the closing backslash stays.
QString TQoSysUtils::ExtractDirName(const QString &Text, bool LastDlmt) {
    return QoSysUtilsCore::ExtractDirName(Text, LastDlmt);
}

} // namespace QoSysUtils_v009
