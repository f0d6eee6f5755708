/*
 * Checks that each settings-file operation fails with a file error and leaves the disk as it was
 * when the text converter cannot be opened. The test program defines its own iconv_open, which the
 * dynamic linker uses in place of the library's. While ConverterMissing is set, that function
 * reports failure; otherwise it passes the call to the next definition. The flag is process-wide,
 * so it is set only around the failing calls and cleared before the checks.
 */
#include "QoIniFile.h"
#include "TQoSysUtils_v009.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <iconv.h>

// The code-page converter, replaced for this test program so that a test can
// make it unavailable, as on a system without the code page's module.
namespace {
bool ConverterMissing = false;
}

extern "C" iconv_t iconv_open(const char *To, const char *From) noexcept {
    if (ConverterMissing) {
        errno = EINVAL;
        // (iconv_t)-1 with errno set is how iconv_open reports failure, so callers see what a
        // system without the code page would give them.
        return reinterpret_cast<iconv_t>(-1);
    }
    using TIconvOpen = iconv_t (*)(const char *, const char *);
    // RTLD_NEXT finds the definition that follows this one in lookup order, and the static keeps
    // it from being looked up on every call.
    static const auto System = reinterpret_cast<TIconvOpen>(dlsym(RTLD_NEXT, "iconv_open"));
    return System(To, From);
}

namespace {

int ThrownErrno(void (*Operation)(const QString &), const QString &FileName) {
    try {
        Operation(FileName);
    } catch (const QoIniFile::TQoIniFileError &Error) {
        return Error.code().value();
    }
    return 0;
}

QByteArray Bytes(const QString &FileName) {
    QFile File(FileName);
    // Returns a marker rather than an empty array, so a file that should exist but does not never
    // compares equal to empty content.
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("(no file)");
}

TEST(QoIniFileConversion, AConverterThatFailsIsAFileErrorAndWritesNothing) {
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Saved = Dir.filePath(QStringLiteral("Saved.ini"));
    const QString Missing = Dir.filePath(QStringLiteral("Missing.ini"));
    const QByteArray Before("QoEditInt6416 =  16\r\n");
    {
        QFile File(Saved);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        ASSERT_EQ(File.write(Before), Before.size());
    }
    const auto Clear = [](const QString &Name) {
        QoIniFile::SaveIniFileClear(Name, QStringLiteral("QoEditInt6421"), QStringLiteral(" 21"));
    };
    const auto Add = [](const QString &Name) {
        QoIniFile::SaveIniFileAdd(Name, QStringLiteral("QoEditInt6421"), QStringLiteral(" 21"));
    };
    const auto Read = [](const QString &Name) {
        QoIniFile::ReadIniFile<QoSysUtils_v009::TQoSysUtils>(Name, QStringLiteral("QoEditInt6416"));
    };

    ConverterMissing = true;
    const int ClearErrno = ThrownErrno(Clear, Saved);
    const int AddErrno = ThrownErrno(Add, Saved);
    // Clear on a name with no file must not create that file when conversion fails.
    const int NewErrno = ThrownErrno(Clear, Missing);
    const int ReadErrno = ThrownErrno(Read, Saved);
    ConverterMissing = false;

    EXPECT_EQ(ClearErrno, EINVAL);
    EXPECT_EQ(AddErrno, EINVAL);
    EXPECT_EQ(NewErrno, EINVAL);
    EXPECT_EQ(ReadErrno, EINVAL);
    EXPECT_EQ(Bytes(Saved), Before);
    EXPECT_FALSE(QFile::exists(Missing));
    // The same calls work again once the converter is there.
    EXPECT_EQ(ThrownErrno(Add, Saved), 0);
    EXPECT_EQ(Bytes(Saved), Before + "QoEditInt6421 =  21\r\n");
}

} // namespace
