/*
 * Computes SHA-256 over input that may arrive in pieces. Bytes gather in a block, and each full
 * block is folded into the running state; finishing pads the rest, folds it in and writes the
 * state out as the digest. Finishing uses up the object: nothing is reset, so it gives one digest
 * and takes no input afterwards.
 */
#include "sha256.h"

#include <bit>

namespace zelvane::golden {
namespace {

constexpr std::array<std::uint32_t, 64> round_constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t big_endian_word(const std::uint8_t* bytes) {
    // Each byte is widened first, as a plain uint8_t would become a signed int and a shift by 24
    // could reach its sign bit.
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    total_bytes_ += bytes.size();
    for (const std::uint8_t byte : bytes) {
        block_[block_size_++] = byte;
        // Folding a block in as soon as it is full leaves at least one free byte between calls,
        // which finish() relies on for its 0x80.
        if (block_size_ == block_.size()) {
            compress(block_.data());
            block_size_ = 0;
        }
    }
}

Sha256::Digest Sha256::finish() {
    const std::uint64_t total_bits = total_bytes_ * 8;
    // A 1 bit, zeros up to 8 bytes short of a block's end, then the length in bits.
    block_[block_size_++] = 0x80;
    // With 55 bytes left over, the 0x80 makes 56 and the length still fits. With 56 it makes 57,
    // so this block is filled with zeros and the length goes into another.
    if (block_size_ > block_.size() - 8) {
        while (block_size_ < block_.size()) {
            block_[block_size_++] = 0;
        }
        compress(block_.data());
        block_size_ = 0;
    }
    while (block_size_ < block_.size() - 8) {
        block_[block_size_++] = 0;
    }
    // Highest byte first, as the message words are read.
    for (int shift = 56; shift >= 0; shift -= 8) {
        block_[block_size_++] = static_cast<std::uint8_t>(total_bits >> shift);
    }
    compress(block_.data());
    Digest digest;
    for (std::size_t word = 0; word < state_.size(); ++word) {
        for (std::size_t byte = 0; byte < 4; ++byte) {
            digest[4 * word + byte] = static_cast<std::uint8_t>(state_[word] >> (24 - 8 * byte));
        }
    }
    return digest;
}

void Sha256::compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> schedule;
    for (std::size_t i = 0; i < 16; ++i) {
        schedule[i] = big_endian_word(block + 4 * i);
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t w15 = schedule[i - 15];
        const std::uint32_t w2 = schedule[i - 2];
        const std::uint32_t s0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3);
        const std::uint32_t s1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10);
        // The sums here and in the rounds are meant to wrap modulo 2^32, which unsigned arithmetic
        // guarantees.
        schedule[i] = schedule[i - 16] + s0 + schedule[i - 7] + s1;
    }
    // Binds to a copy, so state_ keeps its old values for the addition at the end.
    auto [a, b, c, d, e, f, g, h] = state_;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + round_constants[i] + schedule[i];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The shift runs from the last variable back, so each takes its neighbour's value from
        // before this round; t1 and t2 are computed beforehand for the same reason.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::array<std::uint32_t, 8> worked = {a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < state_.size(); ++i) {
        // Adds to the earlier state rather than replacing it, which chains each block to those
        // before.
        state_[i] += worked[i];
    }
}

std::string to_hex(const Sha256::Digest& digest) {
    constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : digest) {
        // High half first, and always two digits, so 0x0a gives "0a" and the text has a fixed
        // length.
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
    return hex;
}

}  // namespace zelvane::golden
