// dtp::CSha256: the SHA-256 digest (FIPS 180-4), with which a transfer can check
// that both sides hold the same bytes where the link's word sum would not notice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace dtp {

class CSha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    CSha256();
    void Update(const void* data, std::size_t size);
    // The digest of everything added; the object is spent afterwards.
    Digest Finish();

    // The digest of a local file; false when it cannot be read.
    static bool OfFile(const char* path, Digest& digest);
    // The digest as 64 lower-case hexadecimal digits.
    static std::string Hex(const Digest& digest);

private:
    void Compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_used = 0;
    std::uint64_t m_length = 0;
};

} // namespace dtp
