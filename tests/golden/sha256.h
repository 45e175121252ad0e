// SHA-256 (FIPS 180-4), written out here so that the golden program needs no library
// beyond the standard one on any target it is built for.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zelvane::golden {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void update(std::span<const std::uint8_t> bytes);
    // The digest of every byte given so far; the object is spent afterwards.
    Digest finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t block_size_ = 0;
    std::uint64_t total_bytes_ = 0;
};

// Lower-case hexadecimal, two digits a byte.
std::string to_hex(const Sha256::Digest& digest);

}  // namespace zelvane::golden
