/*
 * Tests the GOUT GINP page. Button11 sends each line of Memo2 with qogout, and Button20 reads an
 * answer with qoginp into Memo3; both use the address in QoEditInt6411. Send and Receive each make
 * one click and return the calls made or the text shown. The last test checks qoStrToPChar, which
 * writes text into a caller's buffer as a zero-ended byte string.
 */
#include "QoEditInt64_v002.h"
#include "form_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <array>

namespace {
class GoutGinpPageTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        SelectTab(form->TabSheet5);
        // Cleared after the tab click so a test sees only the calls its own clicks make.
        Fake().calls.clear();
    }
    std::vector<std::string> Send(const QString &text) {
        form->Memo2->setPlainText(text);
        Fake().calls.clear();
        QTest::mouseClick(form->Button11, Qt::LeftButton);
        return Fake().calls;
    }
    QString Receive(const std::string &answer) {
        Fake().answer = answer;
        QTest::mouseClick(form->Button20, Qt::LeftButton);
        return form->Memo3->toPlainText();
    }
};
} // namespace

TEST_F(GoutGinpPageTest, SendsEachLineAsTypedWithoutATerminator) {
    using Calls = std::vector<std::string>;
    // 18 is the page's starting address; each line goes out alone, with last argument 1 and no
    // added terminator.
    EXPECT_EQ(Send(QStringLiteral("*IDN?")), Calls{"qogout(18,*IDN?,1)"});
    EXPECT_EQ(form->Memo2->toPlainText(), QStringLiteral("*IDN?")) << "kept for sending again";
    // A trailing newline adds no empty send, while an empty line between two others is sent as an
    // empty string.
    EXPECT_EQ(Send(QStringLiteral("*RST\n*CLS\n")),
              (Calls{"qogout(18,*RST,1)", "qogout(18,*CLS,1)"}));
    EXPECT_EQ(Send(QStringLiteral("A\n\nB")),
              (Calls{"qogout(18,A,1)", "qogout(18,,1)", "qogout(18,B,1)"}));
    EXPECT_EQ(Send(QString()), Calls{});
    // Characters go as typed: a no-break space is not turned into a blank
    // (the code page has no byte for it).
    EXPECT_EQ(Send(QStringLiteral("a\u00A0b")), Calls{"qogout(18,a?b,1)"});
    // Double-byte characters keep both bytes of the 8-bit code page.
    EXPECT_EQ(Send(QStringLiteral("測定")), Calls{"qogout(18,\x91\xaa\x92\xe8,1)"});
}

TEST_F(GoutGinpPageTest, AddressIsTheFieldsLowByte) {
    // 300 does not fit a byte, so only its low byte goes out: 300 - 256 = 44.
    Enter(form->QoEditInt6411, QStringLiteral("300"));
    EXPECT_EQ(Send(QStringLiteral("X")), std::vector<std::string>{"qogout(44,X,1)"});
    Receive("");
    EXPECT_EQ(Fake().calls.back(), "qoginp(44)");
}

TEST_F(GoutGinpPageTest, ReceivedBytesAreShownByTheirNames) {
    struct Case {
        std::string answer;
        const char *shown;
    };
    // Control bytes show as bracketed names or as two hex digits; the answer reaches the page as a
    // C string, so the one holding a zero byte shows only ab.
    const Case cases[] = {{"1\r\n", "1[CR][LF]"},
                          {"a b", "a[SP]b"},
                          {"\x1b\xff\x7f~", "[1B][FF][DEL]~"},
                          {"", ""},
                          {std::string("ab\0cd", 5), "ab"}};
    for (const Case &c : cases)
        EXPECT_EQ(Receive(c.answer), QString::fromLatin1(c.shown)) << c.shown;
    // A second answer replaces the first.
    Receive("first");
    EXPECT_EQ(Receive("second"), QStringLiteral("second"));
}

TEST_F(FormTest, StrToPCharWritesOneByteACodeUnitAndAZero) {
    struct Case {
        QString text;
        std::vector<quint8> bytes;
    };
    const Case cases[] = {
        {QStringLiteral("*OPC?"), {'*', 'O', 'P', 'C', '?', 0}},
        {QString(), {0}},
        // A double-byte character gives its first byte only.
        {QStringLiteral("測x"), {0x91, 'x', 0}},
        // Each half of a surrogate pair alone has no bytes.
        {QStringLiteral("😀"), {'?', '?', 0}},
    };
    for (const Case &c : cases) {
        std::array<quint8, 16> buffer;
        // 0xEE marks bytes left unwritten, so a write past the terminator would show.
        buffer.fill(0xEE);
        quint8 *p = buffer.data();
        quint8 *const before = p;
        // The call returns the very pointer it was given.
        EXPECT_EQ(form->qoStrToPChar(p, c.text), before);
        EXPECT_EQ(p, before) << "the pointer itself is not moved";
        EXPECT_EQ(std::vector<quint8>(buffer.begin(), buffer.begin() + c.bytes.size()), c.bytes);
        EXPECT_EQ(buffer[c.bytes.size()], 0xEE) << "nothing written past the zero";
    }
}
