#include "code_page.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>
#include <utility>

namespace vorlo::platform {

namespace {
// "CP932", not "SHIFT_JIS": the latter maps 0x5C to the yen sign, which would
// turn every backslash of an instrument command into something else.
constexpr const char *kAnsiCodePage = "CP932";

// How many input bytes one unconvertible character takes: a byte of 8-bit
// text, or a UTF-16 code unit — two of them for a surrogate pair, which is one
// character and gets one replacement.
std::size_t CharacterBytes(bool utf16, const char *at, std::size_t left) {
    if (!utf16)
        return 1;
    auto unit = [at](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(at[i])) |
               static_cast<unsigned>(static_cast<unsigned char>(at[i + 1])) << 8;
    };
    if (left >= 4 && (unit(0) & 0xFC00) == 0xD800 && (unit(2) & 0xFC00) == 0xDC00)
        return 4;
    return 2;
}

// Without a converter (the program refuses to start then, so only a system
// changed under a running program gets here) plain ASCII still passes
// unchanged and every other character is replaced: never an empty text that
// looks like a conversion.
QByteArray AsciiOnly(const QByteArray &in, const QByteArray &replacement, bool utf16Input) {
    QByteArray out;
    const std::size_t unit = utf16Input ? 2 : 1;
    const std::size_t size = static_cast<std::size_t>(in.size());
    for (std::size_t i = 0; i + unit <= size;) {
        const auto low = static_cast<unsigned char>(in[static_cast<qsizetype>(i)]);
        const bool ascii = low < 0x80 && (!utf16Input || in[static_cast<qsizetype>(i + 1)] == '\0');
        if (ascii) {
            out.append(static_cast<char>(low));
            i += unit;
        } else {
            out.append(replacement);
            i += CharacterBytes(utf16Input, in.constData() + i, size - i);
        }
    }
    return out;
}

// Converts `in` with a fresh iconv descriptor; an unconvertible or invalid
// input character becomes `replacement`. Nothing when the system cannot
// convert at all (no converter for the code page, say), with the reason in
// errorNumber.
std::optional<QByteArray> Convert(const char *to, const char *from, const QByteArray &in,
                                  const QByteArray &replacement, bool utf16Input,
                                  int &errorNumber) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        errorNumber = errno;
        return std::nullopt;
    }
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.constData());
    std::size_t srcLeft = static_cast<std::size_t>(in.size());
    char buffer[256];
    while (srcLeft > 0) {
        char *dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<qsizetype>(dst - buffer));
        if (rc != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        if (errno != EILSEQ && errno != EINVAL) {
            errorNumber = errno;
            iconv_close(cd);
            return std::nullopt;
        }
        // EILSEQ or EINVAL (a sequence cut off at the end): replace and move on.
        out.append(replacement);
        const std::size_t step = std::min(CharacterBytes(utf16Input, src, srcLeft), srcLeft);
        src += step;
        srcLeft -= step;
    }
    iconv_close(cd);
    return out;
}
} // namespace

std::optional<std::string> MissingCodePageReason(const char *codePage) {
    const char *name = codePage != nullptr ? codePage : kAnsiCodePage;
    for (const auto &[to, from] : {std::pair{name, "UTF-16LE"}, std::pair{"UTF-8", name}}) {
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            const int error = errno;
            return std::string("the system cannot convert text to and from the driver's code "
                               "page ") +
                   name + " (iconv_open " + from + " to " + to + ": " + std::strerror(error) +
                   "); on Debian its converters come with the package libc6";
        }
        iconv_close(cd);
    }
    return std::nullopt;
}

std::optional<QByteArray> TryToAnsi(const QString &text, int &errorNumber) {
    // UTF-16 in machine order, two bytes a code unit; a code unit that cannot
    // be converted (a lone surrogate, a character CP932 lacks) becomes '?'.
    const QByteArray in(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return Convert(kAnsiCodePage, "UTF-16LE", in, QByteArray("?"), true, errorNumber);
}

QByteArray ToAnsi(const QString &text) {
    int errorNumber = 0;
    if (auto bytes = TryToAnsi(text, errorNumber))
        return *std::move(bytes);
    const QByteArray in(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return AsciiOnly(in, QByteArray("?"), true);
}

QByteArray FirstBytePerCodeUnit(const QString &text) {
    QByteArray out(text.size(), '?');
    iconv_t cd = iconv_open(kAnsiCodePage, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (text.at(i).unicode() < 0x80)
                out[i] = static_cast<char>(text.at(i).unicode());
        return out;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t unit = text.at(i).unicode();
        char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        char *src = in;
        std::size_t srcLeft = sizeof in;
        char bytes[8];
        char *dst = bytes;
        std::size_t dstLeft = sizeof bytes;
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // each unit starts afresh
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1) &&
            dst != bytes)
            out[i] = bytes[0];
    }
    iconv_close(cd);
    return out;
}

std::optional<QString> TryFromAnsi(const QByteArray &bytes, int &errorNumber) {
    const std::optional<QByteArray> utf8 =
        Convert("UTF-8", kAnsiCodePage, bytes, QByteArray("\xEF\xBF\xBD"), false, errorNumber);
    if (!utf8)
        return std::nullopt;
    return QString::fromUtf8(*utf8);
}

QString FromAnsi(const char *bytes) {
    if (bytes == nullptr)
        return {};
    int errorNumber = 0;
    const QByteArray in(bytes, static_cast<qsizetype>(std::strlen(bytes)));
    if (auto text = TryFromAnsi(in, errorNumber))
        return *std::move(text);
    return QString::fromUtf8(AsciiOnly(in, QByteArray("\xEF\xBF\xBD"), false));
}

} // namespace vorlo::platform
