/*
 * Tests how settings are kept in a plain text file of "Key = Text" lines ended by CR LF.
 * SaveIniFileClear replaces the file with one line, SaveIniFileAdd appends one line to an existing
 * file, and ReadIniFile returns the text of the first line whose key matches, with blanks and tabs
 * removed. The integer and engineering fields save their box text or value under their object
 * name, and on reading turn the text back into a value without emitting OnQoExecute. Each test
 * works in its own temporary directory from the fixture. Failures reach callers as TQoIniFileError
 * carrying an errno of the generic category.
 */
#include "QoEditExtendedA.h"
#include "QoEditInt64_v002.h"
#include "QoIniFile.h"
#include "TQoSysUtils_v005.h"
#include "TQoSysUtils_v009.h"
#include "decimal_point.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

namespace {

using QoIniFile::TQoIniFileError;

// Descriptors open in this process, to show that a failed operation closed
// the file it had opened.
int OpenDescriptors() {
    // The iterator's own descriptor is counted as well, the same way each time, so only the
    // difference between two calls means anything.
    int Count = 0;
    for ([[maybe_unused]] const auto &Entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++Count;
    return Count;
}

// The error number an operation throws with; 0 when it does not throw.
int ThrownErrno(const std::function<void()> &Operation) {
    try {
        Operation();
    } catch (const TQoIniFileError &Error) {
        // The generic category lets the value be compared directly with the errno constants used
        // in the tests.
        EXPECT_EQ(Error.code().category(), std::generic_category());
        return Error.code().value();
    }
    return 0;
}

// Expected texts are written with "."; the engineering field writes the
// user's separator.
QString Local(const char *Text) {
    // Every '.' is replaced, so "2.5" becomes "2,5" where the separator is a comma, and "1.5E20"
    // is changed the same way.
    return QString::fromUtf8(Text).replace(QStringLiteral("."),
                                           vorlo::platform::DecimalSeparator());
}

class QoIniFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    QString Path(const char *Name = "Default.ini") const { return Dir.filePath(Name); }

    QByteArray Bytes(const QString &FileName) const {
        QFile File(FileName);
        // A missing file records a failure and yields an empty array, which then also fails the
        // comparison it feeds.
        EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << FileName.toStdString();
        return File.readAll();
    }

    void Write(const QString &FileName, const QByteArray &Content) const {
        QFile File(FileName);
        // Truncate makes Content the whole file, rather than overwriting only its start.
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(File.write(Content), Content.size());
    }

    // A decimal field as the main window sets it up, holding Value.
    void Setup(TQoEditInt64 &Field, const char *Name, qint64 Value, TQoType Type = TQoType::Dec) {
        Field.setObjectName(QString::fromLatin1(Name));
        Field.SetfQoType(Type);
        Field.SetfQoMinus(true);
        Field.SetfQoDigit(1);
        Field.SetfQoSpace(true);
        Field.SetfQoIniFName(Path());
        // With these settings 16 is shown as " 16"; written after " = ", that gives the two blanks
        // seen in the expected lines.
        Field.SetfQoInt64(Value);
    }

    QTemporaryDir Dir;
};

TEST_F(QoIniFileTest, IntegerFieldsSaveASetOfLinesAndRestoreIt) {
    // Whatever was in the file before is lost when the first field clears it.
    Write(Path(), "QoEditInt6421 =  99\r\nold\r\n");
    TQoEditInt64 A, B;
    Setup(A, "QoEditInt6416", 16);
    Setup(B, "QoEditInt6421", 21);
    // Clear has to come first, because it truncates the old content and Add only appends to the
    // file Clear leaves.
    A.QoSaveIniClear();
    B.QoSaveIniAdd();
    EXPECT_EQ(Bytes(Path()), QByteArray("QoEditInt6416 =  16\r\nQoEditInt6421 =  21\r\n"));

    // Reading restores values silently, so neither spy may see OnQoExecute.
    QSignalSpy ExecA(&A, &TQoEditInt64::OnQoExecute), ExecB(&B, &TQoEditInt64::OnQoExecute);
    A.SetfQoInt64(1);
    B.SetfQoInt64(2);
    A.QoReadIni();
    B.QoReadIni();
    EXPECT_EQ(A.QoInt64(), 16);
    EXPECT_EQ(B.QoInt64(), 21);
    EXPECT_EQ(A.QoStr2IntErr(), 0);
    EXPECT_EQ(B.text(), QStringLiteral(" 21"));
    EXPECT_EQ(ExecA.count() + ExecB.count(), 0);
}

TEST_F(QoIniFileTest, IntegerFieldSavesTheBoxTextAsItStands) {
    TQoEditInt64 Field;
    Setup(Field, "QoEditInt645", 0x2A, TQoType::Hex);
    Field.SetfQoDigit(4);
    Field.SetfQoInt64(0x2A);
    Field.QoSaveIniClear();
    // Typed but not confirmed: saved as typed, the value untouched.
    Field.setText(QStringLiteral("7f"));
    Field.QoSaveIniAdd();
    // Four hexadecimal digits show 0x2A as " 002A", while the typed "7f" goes to the file exactly
    // as typed, with no leading blank.
    EXPECT_EQ(Bytes(Path()), QByteArray("QoEditInt645 =  002A\r\nQoEditInt645 = 7f\r\n"));
    EXPECT_EQ(Field.QoInt64(), 0x2A);

    // Appended twice: the older line is the one read back.
    Field.SetfQoInt64(0);
    Field.QoReadIni();
    EXPECT_EQ(Field.QoInt64(), 0x2A);
    EXPECT_EQ(Field.text(), QStringLiteral(" 002A"));
}

// With no file, ReadIniFile yields the empty text without throwing, and each field parses that
// text as if it had been typed.
TEST_F(QoIniFileTest, ReadingWithNoFileGivesTheFieldTheEmptyText) {
    struct Case {
        const char *Kind;
        TQoType Type;
        qint64 Expected;
        qint32 Str2IntErr;
        const char *Shown;
    };
    // A decimal or hexadecimal field rejects the empty text and keeps its
    // value; a binary field reads it as 0.
    const Case Cases[] = {
        {"decimal", TQoType::Dec, 5, 1, " 5"},
        {"hexadecimal", TQoType::Hex, 5, 2, " 5"},
        {"binary", TQoType::Bin, 0, 0, " 00"},
    };
    // Str2IntErr is the position where parsing stopped. It is 1 for decimal, and 2 for hexadecimal
    // because a "$" is put before the text. It is 0 for binary, which takes the empty text as zero
    // and shows it in two digits.
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Kind);
        TQoEditInt64 Field;
        Setup(Field, "QoEditInt6416", 5, C.Type);
        QSignalSpy Exec(&Field, &TQoEditInt64::OnQoExecute);
        Field.setText(QStringLiteral("typed"));
        Field.QoReadIni();
        EXPECT_EQ(Field.QoInt64(), C.Expected);
        EXPECT_EQ(Field.QoStr2IntErr(), C.Str2IntErr);
        EXPECT_EQ(Field.text(), QString::fromLatin1(C.Shown));
        EXPECT_EQ(Exec.count(), 0);
    }
    // Reading never creates the file.
    EXPECT_FALSE(QFile::exists(Path()));

    TQoEditExtendedA Extended;
    Extended.setObjectName(QStringLiteral("QoEditExtendedA1"));
    Extended.SetfQoIniFName(Path());
    Extended.SetfQoUnit(TQoUnit::V);
    Extended.SetQoExtended(0.0015L);
    const QString Shown = Extended.text();
    Extended.setText(QStringLiteral("typed"));
    // The engineering field rejects the empty text too, and its box goes back to the text its
    // unchanged value shows, not "typed".
    Extended.QoReadIni();
    EXPECT_EQ(Extended.QoExtended(), 0.0015L);
    EXPECT_EQ(Extended.text(), Shown);
}

TEST_F(QoIniFileTest, EngineeringFieldSavesItsValueInTheGeneralForm) {
    struct Case {
        long double Value;
        const char *Line;
    };
    const Case Cases[] = {
        {2.5L, "QoEditExtendedA1 = 2.5\r\n"},
        {-0.025L, "QoEditExtendedA1 = -0.025\r\n"},
        {1.5e20L, "QoEditExtendedA1 = 1.5E20\r\n"},
        {0.0L, "QoEditExtendedA1 = 0\r\n"},
    };
    // Each value is saved, overwritten with 7, then read back and compared as the long double
    // itself, so the saved text has to carry every digit needed.
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Line);
        TQoEditExtendedA Field;
        Field.setObjectName(QStringLiteral("QoEditExtendedA1"));
        Field.SetfQoIniFName(Path());
        // Prefix, unit and fixed places are display only; none reaches the file.
        Field.SetfQoUnit(TQoUnit::V);
        Field.SetfQoDecPoint(2);
        Field.SetQoExtended(C.Value);
        Field.QoSaveIniClear();
        // The file holds the user's decimal separator, so the expected line is localised before
        // the comparison.
        EXPECT_EQ(Bytes(Path()), Local(C.Line).toLatin1());

        QSignalSpy Exec(&Field, &TQoEditExtendedA::OnQoExecute);
        Field.SetQoExtended(7.0L);
        Field.QoReadIni();
        EXPECT_EQ(Field.QoExtended(), C.Value);
        EXPECT_EQ(Exec.count(), 0);
    }
}

TEST_F(QoIniFileTest, BothFieldClassesShareOneFile) {
    TQoEditInt64 Integer;
    Setup(Integer, "QoEditInt6416", 16);
    TQoEditExtendedA Extended;
    Extended.setObjectName(QStringLiteral("QoEditExtendedA2"));
    Extended.SetfQoIniFName(Path());
    Extended.SetQoExtended(2.5L);
    Integer.QoSaveIniClear();
    Extended.QoSaveIniAdd();
    // A hand-written line with an SI prefix is read as typed text is.
    QFile File(Path());
    ASSERT_TRUE(File.open(QIODevice::Append));
    // The file already ends with CR LF from the Add above, so this appended text forms a line of
    // its own.
    File.write("QoEditExtendedA3 = 1.5m\r\n");
    File.close();

    Integer.SetfQoInt64(0);
    Extended.SetQoExtended(0.0L);
    Integer.QoReadIni();
    Extended.QoReadIni();
    EXPECT_EQ(Integer.QoInt64(), 16);
    EXPECT_EQ(Extended.QoExtended(), 2.5L);
    // The key is the object name at the time of the call, so renaming the field points it at
    // another line.
    Extended.setObjectName(QStringLiteral("QoEditExtendedA3"));
    Extended.QoReadIni();
    // Compared as double within a few units in the last place, since 0.0015 has no exact binary
    // form.
    EXPECT_DOUBLE_EQ(static_cast<double>(Extended.QoExtended()), 0.0015);
}

TEST_F(QoIniFileTest, ReaderMatchesTheWholeKeyAndTheFirstLine) {
    // One file mixes an empty line, a line without a key, a lower-case key, CR LF, LF and lone-CR
    // endings, tabs around '=', and a last line with no ending.
    Write(Path(), "\r\n"
                  "other text without a key\r\n"
                  "qoeditint6416 = 99\r\n"
                  "QoEditInt6411 =  11\r\n"
                  "QoEditInt641\t=\t 1 2\t\r\n"
                  "QoEditInt641 =  13\r\n"
                  "QoEditInt6416=16\n"
                  "QoEditExtendedA1 = a=b\r"
                  "QoEditInt6421 = 21");
    struct Case {
        const char *Key;
        const char *Expected;
    };
    // For QoEditInt641 the first candidate line belongs to QoEditInt6411 and is rejected. The next
    // line gives "\t 1 2\t", and removing the inside blank as well as the tabs yields "12", so the
    // "13" on the following line is never reached.
    const Case Cases[] = {
        {"QoEditInt641", "12"},      // blanks and tabs gone; not the longer key before it
        {"QoEditInt6411", "11"},     //
        {"QoEditInt6416", "16"},     // not the line that differs in letter case
        {"QOEDITINT6416", ""},       //
        {"QoEditInt64", ""},         // a prefix of every key matches none
        {"QoEditExtendedA1", "a=b"}, // a lone CR ends a line; "=" in the value stays
        {"QoEditInt6421", "21"},     // the last line needs no line end
        {"QoEditInt6499", ""},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Key);
        const QString Key = QString::fromLatin1(C.Key);
        // Both utility classes must give identical results for every case.
        EXPECT_EQ(QoIniFile::ReadIniFile<QoSysUtils_v005::TQoSysUtils>(Path(), Key),
                  QString::fromLatin1(C.Expected));
        EXPECT_EQ(QoIniFile::ReadIniFile<QoSysUtils_v009::TQoSysUtils>(Path(), Key),
                  QString::fromLatin1(C.Expected));
    }
}

// A text that holds a line end must not become a second line: the first
// matching line wins, so a forged line would take another field's value.
TEST_F(QoIniFileTest, ASavedEntryIsAlwaysOneLine) {
    const QByteArray Texts[] = {
        QByteArray("7\r\nQoEditInt6421 = 99"),
        QByteArray("7\nQoEditInt6421=99"),
        QByteArray("7\rQoEditInt6421=99"),
        QByteArray("7\0QoEditInt6421=99", 18),
        QByteArray("\r\n"),
        QByteArray("\0", 1),
    };
    for (const QByteArray &Forged : Texts) {
        SCOPED_TRACE(Forged.toPercentEncoding().toStdString());
        // fromLatin1 maps each byte to one character, so CR, LF and NUL reach the save functions
        // unchanged.
        const QString Text = QString::fromLatin1(Forged);
        QoIniFile::SaveIniFileClear(Path(), QStringLiteral("QoEditInt6416"), Text);
        QoIniFile::SaveIniFileAdd(Path(), QStringLiteral("QoEditInt6421"), QStringLiteral(" 21"));
        // A forged key cannot add a line either.
        QoIniFile::SaveIniFileAdd(Path(), QStringLiteral("A") + Text, QStringLiteral("1"));
        // Each character that would end or cut the line is written as '?',
        // as a character the code page lacks is.
        QByteArray Shown = Forged;
        Shown.replace('\r', '?').replace('\n', '?').replace('\0', '?');
        // The file must hold exactly three lines, each ended by CR LF: the text, the neighbouring
        // entry, and the forged key with its characters replaced.
        EXPECT_EQ(Bytes(Path()),
                  "QoEditInt6416 = " + Shown + "\r\nQoEditInt6421 =  21\r\nA" + Shown + " = 1\r\n");

        TQoEditInt64 A, B;
        Setup(A, "QoEditInt6416", 16);
        Setup(B, "QoEditInt6421", 5);
        A.QoReadIni();
        B.QoReadIni();
        // B gets 21 from its own line, not the 99 written inside the forged text.
        EXPECT_EQ(B.QoInt64(), 21);
        EXPECT_EQ(B.QoStr2IntErr(), 0);
        // Unreadable, so the field keeps its value and says why.
        EXPECT_EQ(A.QoInt64(), 16);
        EXPECT_GT(A.QoStr2IntErr(), 0);
    }
}

TEST_F(QoIniFileTest, ANulByteInALineIsReadAsPartOfIt) {
    // The sizes are given explicitly because the literals hold NUL bytes, where a C-string length
    // would stop.
    Write(Path(), QByteArray("QoEditInt6416 = 1\0"
                             "9\r\nQoEditInt6421 = 2\0\r\n",
                             42));
    using Utils = QoSysUtils_v005::TQoSysUtils;
    EXPECT_EQ(QoIniFile::ReadIniFile<Utils>(Path(), QStringLiteral("QoEditInt6416")),
              QString::fromLatin1("1\0"
                                  "9",
                                  3));
    TQoEditInt64 Field;
    Setup(Field, "QoEditInt6416", 16);
    Field.QoReadIni();
    // The NUL inside the value makes it unparsable, so the field keeps 16 and reports an error
    // position.
    EXPECT_EQ(Field.QoInt64(), 16);
    EXPECT_GT(Field.QoStr2IntErr(), 0);
    // The line after it is still a line of its own.
    EXPECT_EQ(QoIniFile::ReadIniFile<Utils>(Path(), QStringLiteral("QoEditInt6421")),
              QString::fromLatin1("2\0", 2));
}

TEST_F(QoIniFileTest, AddStartsANewLineWhenTheFileEndsWithoutOne) {
    struct Case {
        const char *Before;
        const char *After;
    };
    // A file ending in LF alone is left as it is, a lone CR is completed to CR LF, and an empty
    // file gets just the new line.
    const Case Cases[] = {
        {"QoEditInt6416 = 16", "QoEditInt6416 = 16\r\nQoEditInt6421 =  21\r\n"},
        {"QoEditInt6416 = 16\r", "QoEditInt6416 = 16\r\nQoEditInt6421 =  21\r\n"},
        {"QoEditInt6416 = 16\n", "QoEditInt6416 = 16\nQoEditInt6421 =  21\r\n"},
        {"QoEditInt6416 = 16\r\n", "QoEditInt6416 = 16\r\nQoEditInt6421 =  21\r\n"},
        {"", "QoEditInt6421 =  21\r\n"},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Before);
        Write(Path(), C.Before);
        TQoEditInt64 A, B;
        Setup(A, "QoEditInt6416", 1);
        Setup(B, "QoEditInt6421", 21);
        B.QoSaveIniAdd();
        EXPECT_EQ(Bytes(Path()), QByteArray(C.After));
        B.SetfQoInt64(0);
        B.QoReadIni();
        EXPECT_EQ(B.QoInt64(), 21);
        // With an empty file there is no line for A to read.
        if (*C.Before) {
            A.QoReadIni();
            EXPECT_EQ(A.QoInt64(), 16);
        }
    }
}

// A single-line box keeps what comes before the first line break of a paste.
TEST_F(QoIniFileTest, FieldsRefuseLineBreaksOnPaste) {
    TQoEditInt64 Integer;
    Setup(Integer, "QoEditInt6416", 16);
    TQoEditExtendedA Extended;
    Extended.setObjectName(QStringLiteral("QoEditExtendedA1"));
    // Both field classes run through the same cases, each starting from "12" with the cursor at
    // the end.
    QLineEdit *const Fields[] = {&Integer, &Extended};
    struct Case {
        const char *Clip;
        const char *Shown;
    };
    const Case Cases[] = {
        {"7\r\nQoEditInt6421 = 99", "127"},
        {"7\nQoEditInt6421 = 99", "127"},
        {"7\rQoEditInt6421 = 99", "127"},
        {"\r\n99", "12"},
        {"75", "1275"},
    };
    for (QLineEdit *Field : Fields) {
        for (const Case &C : Cases) {
            SCOPED_TRACE(C.Clip);
            Field->setText(QStringLiteral("12"));
            Field->setCursorPosition(2);
            QGuiApplication::clipboard()->setText(QString::fromLatin1(C.Clip));
            Field->paste();
            EXPECT_EQ(Field->text(), QString::fromLatin1(C.Shown));
            // The cursor ends just after the pasted part, which here is the end of the text.
            EXPECT_EQ(Field->cursorPosition(), Field->text().size());
            // Pasted between characters: what follows the cursor stays.
            Field->setText(QStringLiteral("1234"));
            Field->setCursorPosition(2);
            Field->paste();
            EXPECT_EQ(Field->text(), QString::fromLatin1(C.Shown) + QStringLiteral("34"));
        }
    }
    QGuiApplication::clipboard()->setText(QStringLiteral("7\r\nQoEditInt6421 = 99"));
    Integer.setText(QString());
    // A paste made from the keyboard must be cut the same way, so the saved line then holds only
    // "7".
    QTest::keySequence(&Integer, QKeySequence::Paste); // the keyboard's way
    Integer.QoSaveIniClear();
    EXPECT_EQ(Bytes(Path()), QByteArray("QoEditInt6416 = 7\r\n"));
}

TEST_F(QoIniFileTest, TextIsStoredInTheEightBitCodePage) {
    // 0x5C as the second byte of a character must not be taken for anything.
    QoIniFile::SaveIniFileClear(Path(), QStringLiteral("電圧"), QStringLiteral("ソ表 値"));
    // The expected bytes are the code page's encoding of key and text. The blank inside the text
    // is written to the file, but reading removes it like any other blank.
    EXPECT_EQ(Bytes(Path()), QByteArray("\x93\x64\x88\xB3 = \x83\x5C\x95\x5C \x92\x6C\r\n"));
    EXPECT_EQ(QoIniFile::ReadIniFile<QoSysUtils_v009::TQoSysUtils>(Path(), QStringLiteral("電圧")),
              QStringLiteral("ソ表値"));
}

TEST_F(QoIniFileTest, RelativeNameIsInTheCurrentDirectory) {
    const QString Saved = QDir::currentPath();
    // The current directory is shared by the whole process, so it is restored on every path out, a
    // throw included, before later tests run.
    ASSERT_TRUE(QDir::setCurrent(Dir.path()));
    TQoEditInt64 Field;
    Field.setObjectName(QStringLiteral("QoEditInt6416"));
    Field.SetfQoInt64(16);
    try {
        Field.QoSaveIniClear();
    } catch (...) {
        QDir::setCurrent(Saved);
        throw;
    }
    ASSERT_TRUE(QDir::setCurrent(Saved));
    // A field given no name uses "Default.ini", resolved against the current directory at the time
    // of the save.
    EXPECT_EQ(Field.QoIniFName(), QStringLiteral("Default.ini"));
    EXPECT_EQ(Bytes(Path("Default.ini")), QByteArray("QoEditInt6416 =  16\r\n"));
}

TEST_F(QoIniFileTest, FileFailuresThrowTheSystemErrorAndCloseTheFile) {
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("folder")));
    const QString Folder = Path("folder");
    const QString Missing = Path("Default.ini");
    const QString NoFolder = Path("nothere/Default.ini");
    // /dev/full can be opened, but every write to it fails with ENOSPC.
    const QString Full = QStringLiteral("/dev/full");
    // A single name part of 300 characters exceeds what the file system allows.
    const QString TooLong = Dir.filePath(QString(300, QLatin1Char('a')));
    const QString Key = QStringLiteral("QoEditInt6416");
    const QString Text = QStringLiteral(" 16");
    using namespace QoIniFile;
    using Utils = QoSysUtils_v005::TQoSysUtils;

    struct Case {
        const char *What;
        std::function<void()> Operation;
        int Errno;
    };
    // Add never creates a file, so without one it fails with ENOENT; this is checked again after
    // the loop.
    const Case Cases[] = {
        {"add without a file", [&] { SaveIniFileAdd(Missing, Key, Text); }, ENOENT},
        {"clear in a missing folder", [&] { SaveIniFileClear(NoFolder, Key, Text); }, ENOENT},
        {"clear on a folder", [&] { SaveIniFileClear(Folder, Key, Text); }, EISDIR},
        {"clear, name too long", [&] { SaveIniFileClear(TooLong, Key, Text); }, ENAMETOOLONG},
        {"clear, write fails", [&] { SaveIniFileClear(Full, Key, Text); }, ENOSPC},
        {"add, write fails", [&] { SaveIniFileAdd(Full, Key, Text); }, ENOSPC},
        {"read a folder", [&] { ReadIniFile<Utils>(Folder, Key); }, EISDIR},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.What);
        const int Before = OpenDescriptors();
        EXPECT_EQ(ThrownErrno(C.Operation), C.Errno);
        // An equal count before and after shows that the failing call closed whatever it had
        // opened.
        EXPECT_EQ(OpenDescriptors(), Before);
    }
    EXPECT_FALSE(QFile::exists(Missing));
}

// Names are limited to 259 characters, however the folders are cut: a longer
// name cannot be written, and reading it finds no file and raises nothing.
TEST_F(QoIniFileTest, NamesLongerThan259CharactersNameNoFile) {
    using Utils = QoSysUtils_v009::TQoSysUtils;
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("sub")));
    const QString Folder = Path("sub") + QLatin1Char('/');
    // Keeps at least ten 'a' characters in each name, so the length limit decides the outcome and
    // not the folder.
    ASSERT_LT(Folder.size(), 250);
    const QString Longest = Folder + QString(259 - Folder.size(), QLatin1Char('a'));
    const QString TooLong = Longest + QLatin1Char('a');
    ASSERT_EQ(Longest.size(), 259);
    const QString Key = QStringLiteral("QoEditExtendedA1");

    // A name of exactly 259 characters is still accepted for both writing and reading.
    QoIniFile::SaveIniFileClear(Longest, Key, QStringLiteral("2.5"));
    EXPECT_EQ(QoIniFile::ReadIniFile<Utils>(Longest, Key), QStringLiteral("2.5"));

    const int Before = OpenDescriptors();
    // A name of 260 characters fails before any file is touched, even though the system itself
    // accepts that name, as the Write below shows.
    EXPECT_EQ(ThrownErrno([&] { QoIniFile::SaveIniFileClear(TooLong, Key, QStringLiteral("1")); }),
              ENAMETOOLONG);
    EXPECT_FALSE(QFile::exists(TooLong));
    // Made by other means; still no settings file by that name.
    Write(TooLong, "QoEditExtendedA1 = 3\r\n");
    // Add fails the same way even with the file now present, and leaves its content as written.
    EXPECT_EQ(ThrownErrno([&] { QoIniFile::SaveIniFileAdd(TooLong, Key, QStringLiteral("1")); }),
              ENAMETOOLONG);
    EXPECT_EQ(Bytes(TooLong), QByteArray("QoEditExtendedA1 = 3\r\n"));
    QString Read = QStringLiteral("untouched");
    // Read is set to "untouched" first, so the check shows that ReadIniFile did return, and
    // returned the empty text.
    EXPECT_EQ(ThrownErrno([&] { Read = QoIniFile::ReadIniFile<Utils>(TooLong, Key); }), 0);
    EXPECT_TRUE(Read.isEmpty());
    // A single name part beyond what the system allows is no file either.
    const QString Huge = Dir.filePath(QString(300, QLatin1Char('a')));
    // Unlike a folder, which throws EISDIR, a name the system cannot hold reads as no file.
    EXPECT_EQ(ThrownErrno([&] { Read = QoIniFile::ReadIniFile<Utils>(Huge, Key); }), 0);
    EXPECT_TRUE(Read.isEmpty());
    EXPECT_EQ(OpenDescriptors(), Before);

    // The field takes the empty text: a decimal field keeps its value.
    TQoEditInt64 Field;
    Setup(Field, "QoEditInt6416", 16);
    Field.SetfQoIniFName(TooLong);
    EXPECT_EQ(ThrownErrno([&] { Field.QoReadIni(); }), 0);
    EXPECT_EQ(Field.QoInt64(), 16);
    // 1 is the decimal error position for the empty text, as in the no-file test.
    EXPECT_EQ(Field.QoStr2IntErr(), 1);
}

TEST_F(QoIniFileTest, FieldsLetFileErrorsThroughAndStayAsTheyWere) {
    TQoEditInt64 Integer;
    Setup(Integer, "QoEditInt6416", 16);
    // The name is only used at call time, so it may be set before the folder exists.
    Integer.SetfQoIniFName(Path("folder"));
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("folder")));
    TQoEditExtendedA Extended;
    Extended.setObjectName(QStringLiteral("QoEditExtendedA1"));
    Extended.SetfQoIniFName(Path("folder"));
    Extended.SetQoExtended(2.5L);
    const QString Shown = Extended.text();
    Integer.setText(QStringLiteral("typed"));
    Extended.setText(QStringLiteral("typed"));

    // Each call throws the errno of the failure underneath it.
    EXPECT_EQ(ThrownErrno([&] { Integer.QoReadIni(); }), EISDIR);
    EXPECT_EQ(ThrownErrno([&] { Integer.QoSaveIniClear(); }), EISDIR);
    EXPECT_EQ(ThrownErrno([&] { Extended.QoReadIni(); }), EISDIR);
    Extended.SetfQoIniFName(Path("Default.ini"));
    // Default.ini does not exist, and Add does not create it.
    EXPECT_EQ(ThrownErrno([&] { Extended.QoSaveIniAdd(); }), ENOENT);
    EXPECT_EQ(Integer.QoInt64(), 16);
    EXPECT_EQ(Integer.QoStr2IntErr(), 0);
    // After a failed read the typed text stays. A read that finds no text is different: there, a
    // decimal field shows its value again.
    EXPECT_EQ(Integer.text(), QStringLiteral("typed"));
    EXPECT_EQ(Extended.QoExtended(), 2.5L);
    EXPECT_EQ(Extended.text(), QStringLiteral("typed"));
    // Confirms that "typed" really differs from what the value would display, so the previous
    // check has meaning.
    EXPECT_NE(Shown, Extended.text());
}

} // namespace
