#include "QoIniFile.h"

#include "code_page.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace QoIniFile {

namespace {

std::string Describe(const QString &FileName, const char *Operation) {
    return std::string("settings file ") + Operation +
           " failed: " + QFile::encodeName(FileName).toStdString();
}

[[noreturn]] void Fail(int ErrorNumber, const QString &FileName, const char *Operation) {
    throw TQoIniFileError(ErrorNumber, FileName, Operation);
}

// Settings files are shared with hosts whose file names stop at 259
// characters; a longer name can neither be written nor name a file that
// such a host saved. Counted as given, in UTF-16 characters.
constexpr qsizetype MaxFileNameLength = 259;

bool NameTooLong(const QString &FileName) {
    return FileName.size() > MaxFileNameLength;
}

// Owns a descriptor so that every way out of a file operation closes it. The
// writers close explicitly to hear about a failed close; this closes only
// what is left open by an exception.
class TFileHandle {
public:
    explicit TFileHandle(int Fd) : fFd(Fd) {}
    TFileHandle(const TFileHandle &) = delete;
    TFileHandle &operator=(const TFileHandle &) = delete;
    ~TFileHandle() {
        if (fFd >= 0)
            ::close(fFd);
    }
    int Get() const { return fFd; }
    // Closes now; false with errno set when the system reports an error. The
    // descriptor is gone either way (Linux never leaves it open after close).
    bool Close() {
        const int Fd = fFd;
        fFd = -1;
        return ::close(Fd) == 0;
    }

private:
    int fFd;
};

// A character that ends or cuts a line would split an entry in two, and the
// second part would be read as a line of its own, another field's perhaps.
// Such a character is written as '?', as one the code page lacks is; no value
// text of a field holds one, so the entry then reads back as unreadable.
QString OneLine(QString Line) {
    for (QChar &C : Line)
        if (C == u'\r' || C == u'\n' || C == u'\0')
            C = u'?';
    return Line;
}

// The last byte of the file; nothing when it is empty or cannot be read.
std::optional<char> LastByte(int Fd) {
    struct stat Status {};
    if (::fstat(Fd, &Status) != 0 || Status.st_size <= 0)
        return std::nullopt;
    char Last = 0;
    ssize_t Read = -1;
    do
        Read = ::pread(Fd, &Last, 1, Status.st_size - 1);
    while (Read < 0 && errno == EINTR);
    if (Read != 1)
        return std::nullopt;
    return Last;
}

void WriteLine(const QString &FileName, int Flags, const QString &KeyText, const QString &Text) {
    if (NameTooLong(FileName))
        Fail(ENAMETOOLONG, FileName, "open");
    // Converted before the file is touched: a conversion that fails leaves
    // the file as it was.
    int ConvertErrno = 0;
    const std::optional<QByteArray> Converted =
        vorlo::platform::TryToAnsi(OneLine(KeyText + QStringLiteral(" = ") + Text), ConvertErrno);
    if (!Converted)
        Fail(ConvertErrno, FileName, "convert");
    const QByteArray Name = QFile::encodeName(FileName);
    const bool Append = (Flags & O_APPEND) != 0;
    int Fd = -1;
    // Appending reads the last byte first, where the file lets us.
    do
        Fd = ::open(Name.constData(), Flags | (Append ? O_RDWR : O_WRONLY) | O_CLOEXEC, 0666);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0 && Append && errno == EACCES) {
        do
            Fd = ::open(Name.constData(), Flags | O_WRONLY | O_CLOEXEC, 0666);
        while (Fd < 0 && errno == EINTR);
    }
    if (Fd < 0)
        Fail(errno, FileName, "open");
    TFileHandle File(Fd);

    // A file whose last line has no line end (edited by hand) would glue the
    // new line onto it; after a lone CR only the LF is missing.
    QByteArray Line;
    if (Append) {
        const std::optional<char> Last = LastByte(File.Get());
        if (Last == '\r')
            Line = "\n";
        else if (Last && *Last != '\n')
            Line = "\r\n";
    }
    Line += *Converted;
    Line.append("\r\n");
    const char *At = Line.constData();
    qsizetype Left = Line.size();
    while (Left > 0) {
        const ssize_t Written = ::write(File.Get(), At, static_cast<size_t>(Left));
        if (Written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, FileName, "write");
        }
        At += Written;
        Left -= Written;
    }
    if (!File.Close())
        Fail(errno, FileName, "close");
}

} // namespace

TQoIniFileError::TQoIniFileError(int ErrorNumber, const QString &FileName, const char *Operation)
    : std::system_error(ErrorNumber, std::generic_category(), Describe(FileName, Operation)),
      fFileName(FileName) {}

void SaveIniFileClear(const QString &FileName, const QString &KeyText, const QString &Text) {
    WriteLine(FileName, O_CREAT | O_TRUNC, KeyText, Text);
}

void SaveIniFileAdd(const QString &FileName, const QString &KeyText, const QString &Text) {
    // No O_CREAT: appending to a file that is not there is an error, not a
    // silent start of a new file that would lack the lines saved before.
    WriteLine(FileName, O_APPEND, KeyText, Text);
}

void ForEachIniLine(const QString &FileName, const std::function<bool(const QString &)> &OnLine) {
    // A name too long for any file is a file that does not exist.
    if (NameTooLong(FileName))
        return;
    const QByteArray Name = QFile::encodeName(FileName);
    int Fd = -1;
    do
        Fd = ::open(Name.constData(), O_RDONLY | O_CLOEXEC);
    while (Fd < 0 && errno == EINTR);
    if (Fd < 0) {
        // Nothing saved yet is not an error: the fields take the empty text.
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG)
            return;
        Fail(errno, FileName, "open");
    }
    TFileHandle File(Fd);

    // Lines end at LF, CR LF or a lone CR. Cutting the bytes there is safe in
    // the code page: neither byte occurs inside a double-byte character.
    QByteArray Pending;
    bool Done = false;
    char Buffer[4096];
    auto TakeLine = [&](qsizetype End) {
        const QByteArray Line = Pending.left(End);
        Pending.remove(0, End + 1);
        // The whole line: a zero byte inside it is read, not taken as its end.
        int ConvertErrno = 0;
        const std::optional<QString> Text = vorlo::platform::TryFromAnsi(Line, ConvertErrno);
        if (!Text)
            Fail(ConvertErrno, FileName, "convert");
        Done = OnLine(*Text);
    };
    while (!Done) {
        const ssize_t Read = ::read(File.Get(), Buffer, sizeof Buffer);
        if (Read < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, FileName, "read");
        }
        if (Read == 0)
            break;
        Pending.append(Buffer, static_cast<qsizetype>(Read));
        for (qsizetype End = 0; !Done && End < Pending.size();) {
            const char C = Pending.at(End);
            if (C != '\n' && C != '\r') {
                ++End;
                continue;
            }
            // A CR last in the buffer may be the first half of CR LF.
            if (C == '\r' && End + 1 == Pending.size())
                break;
            const bool CrLf = C == '\r' && Pending.at(End + 1) == '\n';
            TakeLine(End);
            if (CrLf)
                Pending.remove(0, 1);
            End = 0;
        }
    }
    if (!Done && !Pending.isEmpty()) {
        // The last line needs no line end; a CR left over is one.
        if (Pending.endsWith('\r'))
            Pending.chop(1);
        Pending.append('\n');
        TakeLine(Pending.size() - 1);
    }
    if (!File.Close())
        Fail(errno, FileName, "close");
}

} // namespace QoIniFile
