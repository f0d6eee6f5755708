// The edit fields' settings file. Reading: any file bytes, with lines placed
// across the reader's buffer, give what a plain reading of the whole file
// gives. Saving: every saved entry is exactly one line that reads back as
// the text saved, and "add" never changes a line that was there before.
#include "QoIniFile.h"
#include "TQoSysUtils_v005.h"
#include "TQoSysUtils_v009.h"
#include "code_page.h"
#include "fuzz_support.h"

#include <QByteArrayList>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using vorlo::fuzz::Show;
using Utils = QoSysUtils_v009::TQoSysUtils;

QString FilePath() {
    return QString::fromStdString(vorlo::fuzz::ScratchDir() + "/Default.ini");
}

void WriteFile(const QByteArray &Bytes) {
    const std::string Name = FilePath().toStdString();
    const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    VORLO_FUZZ_CHECK(Fd >= 0, "cannot write the scratch file");
    VORLO_FUZZ_CHECK(::write(Fd, Bytes.constData(), static_cast<size_t>(Bytes.size())) ==
                         Bytes.size(),
                     "short write");
    ::close(Fd);
}

QByteArray ReadFile() {
    const std::string Name = FilePath().toStdString();
    const int Fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC);
    VORLO_FUZZ_CHECK(Fd >= 0, "cannot read the scratch file");
    QByteArray Bytes;
    char Buffer[4096];
    for (ssize_t N; (N = ::read(Fd, Buffer, sizeof Buffer)) > 0;)
        Bytes.append(Buffer, N);
    ::close(Fd);
    return Bytes;
}

// The lines of a whole file as the format defines them: ended by CR LF, a
// lone LF or a lone CR; the last one needs no end.
QByteArrayList Lines(const QByteArray &File) {
    QByteArrayList Out;
    QByteArray Line;
    bool Open = false;
    for (qsizetype I = 0; I < File.size(); ++I) {
        const char C = File.at(I);
        if (C == '\r' || C == '\n') {
            Out.append(Line);
            Line.clear();
            Open = false;
            if (C == '\r' && I + 1 < File.size() && File.at(I + 1) == '\n')
                ++I;
        } else {
            Line.append(C);
            Open = true;
        }
    }
    if (Open)
        Out.append(Line);
    return Out;
}

QString Decode(const QByteArray &Line) {
    int Errno = 0;
    const std::optional<QString> Text = vorlo::platform::TryFromAnsi(Line, Errno);
    VORLO_FUZZ_CHECK(Text.has_value(), "the code page cannot be converted");
    return *Text;
}

QString Clean(const QString &Line) {
    return Utils::ExceptChar(Utils::ExceptChar(Line, u' '), u'\t');
}

// What reading Key must give, from the whole file at once.
QString Expected(const QByteArray &File, const QString &Key) {
    for (const QByteArray &Line : Lines(File)) {
        const QString Cleaned = Clean(Decode(Line));
        if (Cleaned.startsWith(Key + u'='))
            return Cleaned.mid(Key.size() + 1);
    }
    return QString();
}

void CheckRead(const QByteArray &File, const QString &Key) {
    const QString Read = QoIniFile::ReadIniFile<Utils>(FilePath(), Key);
    VORLO_FUZZ_CHECK(Read == Expected(File, Key), "key " + Show(Key) + " read " + Show(Read) +
                                                      ", expected " + Show(Expected(File, Key)));
    VORLO_FUZZ_CHECK(Read == QoIniFile::ReadIniFile<QoSysUtils_v005::TQoSysUtils>(FilePath(), Key),
                     "the revisions disagree on " + Show(Key));
}

// Characters a saved line cannot hold as such.
bool CutsALine(QChar C) {
    return C == u'\r' || C == u'\n' || C == u'\0';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Bytes, size_t Size) {
    FuzzedDataProvider Data(Bytes, Size);
    const int Mode = Data.ConsumeIntegralInRange(0, 2);
    if (Mode == 0) {
        // Reading: a run of one byte first, so that the lines after it fall
        // across the reader's buffer.
        const char Fill = Data.ConsumeIntegral<char>();
        // (A run of line ends is a run of lines, each converted on its own:
        // a few of them say as much as thousands.)
        const bool Ends = Fill == '\r' || Fill == '\n';
        const auto Run = Data.ConsumeIntegralInRange<qsizetype>(0, Ends ? 64 : 9000);
        const QString Key = vorlo::fuzz::TakeText(Data, 24);
        const std::string Rest = Data.ConsumeRemainingBytesAsString();
        const QByteArray File = QByteArray(Run, Fill) + QByteArray::fromStdString(Rest);
        WriteFile(File);
        CheckRead(File, Key);
        // And the keys of the first lines that have one.
        int Keys = 0;
        for (const QByteArray &Line : Lines(File)) {
            const qsizetype Eq = Line.indexOf('=');
            if (Eq < 0 || Eq > 64)
                continue;
            CheckRead(File, Clean(Decode(Line.left(Eq))));
            if (++Keys == 4)
                break;
        }
        return 0;
    }

    const QString Key = vorlo::fuzz::TakeText(Data, 24);
    const QString Text = vorlo::fuzz::TakeText(Data, 64);
    QByteArray Before;
    if (Mode == 1) {
        QoIniFile::SaveIniFileClear(FilePath(), Key, Text);
    } else {
        // Adding to a file of any content.
        Before = QByteArray::fromStdString(Data.ConsumeRemainingBytesAsString());
        WriteFile(Before);
        QoIniFile::SaveIniFileAdd(FilePath(), Key, Text);
    }
    const QByteArray After = ReadFile();
    VORLO_FUZZ_CHECK(After.startsWith(Before) && After.endsWith("\r\n"), Show(After));
    // A last line without its end gets one first (after a lone CR, its LF).
    const QByteArray Added = After.mid(Before.size());
    const QByteArray LineEnd = Before.isEmpty() || Before.endsWith('\n') ? QByteArray()
                               : Before.endsWith('\r')                   ? QByteArray("\n")
                                                                         : QByteArray("\r\n");
    VORLO_FUZZ_CHECK(Added.startsWith(LineEnd), Show(Added));
    // One line, nothing in it that ends or cuts a line.
    const QByteArray Entry = Added.mid(LineEnd.size());
    VORLO_FUZZ_CHECK(Entry.count('\n') == 1 && Entry.count('\r') == 1 && !Entry.contains('\0'),
                     Show(Added));
    // The lines before are kept as they were, and the entry is one more.
    QByteArrayList Kept = Lines(Before);
    Kept.append(Entry.chopped(2));
    VORLO_FUZZ_CHECK(Lines(After) == Kept, Show(After));

    // The entry reads back as its text, where the key can be found at all
    // (a blank in a key is removed from the line but not from the key), and
    // the code page holds every character.
    QString Line = Key + QStringLiteral(" = ") + Text;
    for (QChar &C : Line)
        if (CutsALine(C))
            C = u'?';
    const bool KeyFindable = !Key.contains(u' ') && !Key.contains(u'\t') &&
                             std::none_of(Key.begin(), Key.end(), CutsALine);
    if (Mode == 1 && KeyFindable && Decode(vorlo::platform::ToAnsi(Line)) == Line) {
        QString Shown = Text;
        for (QChar &C : Shown)
            if (CutsALine(C))
                C = u'?';
        const QString Read = QoIniFile::ReadIniFile<Utils>(FilePath(), Key);
        VORLO_FUZZ_CHECK(Read == Clean(Shown), "key " + Show(Key) + " text " + Show(Text) +
                                                   " read back as " + Show(Read));
    }
    return 0;
}
