#pragma once

#include <QString>

#include <functional>
#include <system_error>

// The settings file of the edit fields: one line per field, "Name = value"
// with CR LF, in the 8-bit code page. Both field classes write and read it
// through these functions so that the format has one definition. A relative
// file name refers to the process's current directory.
namespace QoIniFile {

// A settings file that could not be created, opened, read, written or
// closed. code() holds the system's error number (generic category).
class TQoIniFileError : public std::system_error {
public:
    TQoIniFileError(int ErrorNumber, const QString &FileName, const char *Operation);
    QString FileName() const { return fFileName; }

private:
    QString fFileName;
};

// Creates the file or cuts it to nothing, then writes the line KeyText " = "
// Text. The line is always one line: CR, LF and NUL in the key or the text are
// written as '?'. Throws TQoIniFileError, with ENAMETOOLONG for a name longer
// than 259 characters, or with the system's code when the text cannot be
// converted to the code page (the file is then left untouched); the file is
// closed whatever happens.
void SaveIniFileClear(const QString &FileName, const QString &KeyText, const QString &Text);

// Appends the same line to a file that must already exist, after a line end
// when the file's last line lacks one. Throws TQoIniFileError, with ENOENT
// when there is no such file.
void SaveIniFileAdd(const QString &FileName, const QString &KeyText, const QString &Text);

// Hands each line of the file, decoded and without its line end, to
// OnLine until it returns true; a NUL byte is part of its line. A file that
// does not exist has no lines, nor has a name longer than 259 characters; any
// other failure, a failed code-page conversion included, throws
// TQoIniFileError.
void ForEachIniLine(const QString &FileName, const std::function<bool(const QString &)> &OnLine);

// The value text of the first line whose key is KeyText; empty when there is
// no file or no such line. Every blank and then every tab is removed from a
// line before its key is compared, exactly and case-sensitively, and always
// together with the "=": a key that is a prefix of another never matches it.
// TSysUtils is the text-helper revision the calling field is built against.
template <class TSysUtils> QString ReadIniFile(const QString &FileName, const QString &KeyText) {
    const QString KeyEquals = KeyText + QLatin1Char('=');
    QString Result;
    ForEachIniLine(FileName, [&](const QString &Line) {
        const QString Clean =
            TSysUtils::ExceptChar(TSysUtils::ExceptChar(Line, QLatin1Char(' ')), QLatin1Char('\t'));
        if (!Clean.startsWith(KeyEquals))
            return false;
        Result = TSysUtils::GetRight(Clean, KeyEquals);
        return true;
    });
    return Result;
}

} // namespace QoIniFile
