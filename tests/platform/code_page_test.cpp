#include "code_page.h"

#include <gtest/gtest.h>

using vorlo::platform::FromAnsi;
using vorlo::platform::ToAnsi;

TEST(CodePage, TextToDriverBytes) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("*IDN?"), QByteArray("*IDN?")},
        {QString(), QByteArray()},
        // Backslash stays a backslash (not the yen sign of plain Shift_JIS).
        {QStringLiteral("C:\\a~"), QByteArray("C:\\a~")},
        {QStringLiteral("測定"), QByteArray("\x91\xaa\x92\xe8")},
        {QStringLiteral("ｱ"), QByteArray("\xb1")},
        // No bytes in the code page: '?' in its place, the rest kept.
        {QStringLiteral("a€b"), QByteArray("a?b")},
        {QStringLiteral("a😀b"), QByteArray("a?b")},
        {QString(QChar(0xD800)) + QStringLiteral("x"), QByteArray("?x")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToAnsi(c.text), c.bytes) << c.text.toStdString();
}

TEST(CodePage, DriverBytesToText) {
    EXPECT_EQ(FromAnsi(nullptr), QString());
    EXPECT_EQ(FromAnsi("1\r\n"), QStringLiteral("1\r\n"));
    EXPECT_EQ(FromAnsi("\x91\xaa\x92\xe8"), QStringLiteral("測定"));
    // A lead byte cut off at the end is not lost silently.
    EXPECT_EQ(FromAnsi("ok\x91"), QStringLiteral("ok\uFFFD"));
}

TEST(CodePage, ConverterIsCheckedByName) {
    EXPECT_EQ(vorlo::platform::MissingCodePageReason(), std::nullopt);
    const auto reason = vorlo::platform::MissingCodePageReason("NO-SUCH-CODE-PAGE");
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->find("NO-SUCH-CODE-PAGE"), std::string::npos) << *reason;
}
