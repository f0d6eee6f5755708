#pragma once

// What every fuzz target shares: turning the fuzzer's bytes into texts and
// numbers, and stopping with a message when a property does not hold.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>

namespace vorlo::fuzz {

// A property that failed is a finding like a crash: the input is kept.
[[noreturn]] inline void Failed(const char *Property, const char *File, int Line,
                                const std::string &Detail) {
    std::fprintf(stderr, "\n== property failed: %s\n   at %s:%d\n   %s\n", Property, File, Line,
                 Detail.c_str());
    std::abort();
}

#define VORLO_FUZZ_CHECK(Condition, Detail)                                                        \
    do {                                                                                           \
        if (!(Condition))                                                                          \
            ::vorlo::fuzz::Failed(#Condition, __FILE__, __LINE__, (Detail));                       \
    } while (0)

inline std::string Show(const QString &Text) {
    std::string Out;
    for (const QChar C : Text) {
        const char16_t U = C.unicode();
        if (U >= 0x20 && U < 0x7F && U != u'\\') {
            Out += static_cast<char>(U);
        } else {
            char Buffer[8];
            std::snprintf(Buffer, sizeof Buffer, "\\u%04X", static_cast<unsigned>(U));
            Out += Buffer;
        }
    }
    return '"' + Out + '"';
}

inline std::string Show(const QByteArray &Bytes) {
    return Show(QString::fromLatin1(Bytes));
}

// Bytes in hexadecimal, the first 96 of them.
inline std::string ShowBytes(std::span<const std::uint8_t> Bytes) {
    std::string Out;
    char Two[4];
    for (std::size_t I = 0; I < Bytes.size() && I < 96; ++I) {
        std::snprintf(Two, sizeof Two, "%02x ", Bytes[I]);
        Out += Two;
    }
    return Out + (Bytes.size() > 96 ? "..." : "");
}

// A text of up to MaxUnits code units, read one of three ways so that plain
// ASCII (what dictionaries hold), any Unicode character, and any UTF-16 code
// unit (lone surrogates included) are all reached.
inline QString TakeText(FuzzedDataProvider &Data, std::size_t MaxBytes = 256) {
    const int Way = Data.ConsumeIntegralInRange(0, 3);
    const std::string Bytes = Data.ConsumeRandomLengthString(MaxBytes);
    switch (Way) {
    case 0:
    case 1:
        return QString::fromLatin1(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    case 2:
        return QString::fromUtf8(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    default: {
        QString Text(static_cast<qsizetype>(Bytes.size() / 2), Qt::Uninitialized);
        for (qsizetype I = 0; I < Text.size(); ++I)
            Text[I] =
                QChar(static_cast<char16_t>(static_cast<unsigned char>(Bytes[2 * I]) |
                                            static_cast<unsigned char>(Bytes[2 * I + 1]) << 8));
        return Text;
    }
    }
}

// A folder of this process's own under the system's temporary folder,
// removed when the process exits normally. Nothing a target writes goes
// anywhere else.
inline const std::string &ScratchDir() {
    // Never destroyed: the exit handler that removes the folder runs after
    // the destructors of statics made before it.
    static const std::string *const Dir = [] {
        const char *Base = std::getenv("TMPDIR");
        auto *Path =
            new std::string(std::string(Base && *Base ? Base : "/tmp") + "/vorlo-fuzz-XXXXXX");
        if (::mkdtemp(Path->data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code Ignored;
            std::filesystem::remove_all(ScratchDir(), Ignored);
        });
        return Path;
    }();
    return *Dir;
}

} // namespace vorlo::fuzz
