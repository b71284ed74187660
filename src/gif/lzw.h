#pragma once
// The variable-length-code LZW of GIF89a image data. Codes are written least significant bit
// first; the code width starts at min_code_size + 1 bits and grows to at most 12, and the table
// is cleared (with a clear code) whenever it fills.

#include <cstdint>
#include <span>
#include <vector>

namespace tarnwick::gif {

inline constexpr int kMaxCodeBits = 12;

// The number of bits GIF needs for palette indices up to `largest_index`, at least 2.
int min_code_size_for(std::uint8_t largest_index);

// The most bytes the code stream of `count` indices can take.
std::size_t lzw_code_bound(std::size_t count);

// Appends the packed code stream of `indices` to `out`: a clear code, the codes, the
// end-of-information code. Every index must be below 2^min_code_size (2 <= min_code_size <= 8).
// With lzw_code_bound(indices.size()) bytes of room reserved, `out` never grows.
void lzw_encode(std::span<const std::uint8_t> indices, int min_code_size,
                std::vector<std::uint8_t>& out);

// Appends `data` as GIF data sub-blocks (a length byte of 1 to 255, then that many bytes) and
// the block terminator 0x00.
void append_sub_blocks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);

}  // namespace tarnwick::gif
