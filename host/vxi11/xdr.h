#pragma once

// XDR (RFC 4506): big-endian 32-bit units, opaque data padded to four bytes.
// The reader stops at the first shortage or over-long item and stays failed,
// so a decoder checks Ok() once at its end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlo::host::vxi11 {

class XdrWriter {
public:
    explicit XdrWriter(std::vector<std::uint8_t> &out) : out_(out) {}
    void U32(std::uint32_t v) {
        out_.push_back(static_cast<std::uint8_t>(v >> 24));
        out_.push_back(static_cast<std::uint8_t>(v >> 16));
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void Bool(bool v) { U32(v ? 1 : 0); }
    void Opaque(const void *data, std::size_t size) {
        U32(static_cast<std::uint32_t>(size));
        const auto *p = static_cast<const std::uint8_t *>(data);
        out_.insert(out_.end(), p, p + size);
        out_.insert(out_.end(), (4 - size % 4) % 4, 0);
    }
    void Opaque(std::span<const std::uint8_t> data) { Opaque(data.data(), data.size()); }
    void String(const std::string &s) { Opaque(s.data(), s.size()); }
    std::size_t Size() const { return out_.size(); }

private:
    std::vector<std::uint8_t> &out_;
};

class XdrReader {
public:
    explicit XdrReader(std::span<const std::uint8_t> in) : in_(in) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ == in_.size(); }
    std::size_t Left() const { return in_.size() - pos_; }
    void Fail() { ok_ = false; }
    std::uint32_t U32() {
        if (!ok_ || Left() < 4) {
            ok_ = false;
            return 0;
        }
        const std::uint8_t *p = in_.data() + pos_;
        pos_ += 4;
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
               static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    // Only 0 and 1 are booleans.
    bool Bool() {
        const std::uint32_t v = U32();
        if (v > 1)
            ok_ = false;
        return v == 1;
    }
    // Variable-length opaque data of at most `cap` bytes, padding included in
    // what is consumed.
    std::span<const std::uint8_t> Opaque(std::size_t cap) {
        const std::uint32_t size = U32();
        const std::size_t padded = static_cast<std::size_t>(size) + (4 - size % 4) % 4;
        if (!ok_ || size > cap || Left() < padded) {
            ok_ = false;
            return {};
        }
        const auto data = in_.subspan(pos_, size);
        pos_ += padded;
        return data;
    }
    std::string String(std::size_t cap) {
        const auto data = Opaque(cap);
        return std::string(data.begin(), data.end());
    }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace vorlo::host::vxi11
