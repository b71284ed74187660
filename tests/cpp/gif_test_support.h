#pragma once
// A reference GIF LZW decoder for the tests, written the way decoders read the stream: the
// table gains an entry for every code after the first since a clear, and the code width grows
// when the next free code reaches 2^width.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace tarnwick::gif::testing {

struct DecodedLzw {
  std::vector<std::uint8_t> indices;
  int clear_codes = 0;       // clear codes read, the leading one included
  bool ended = false;        // the end-of-information code was read
  std::size_t bytes_used = 0;
};

inline DecodedLzw lzw_decode(std::span<const std::uint8_t> data, int min_code_size) {
  const std::uint32_t clear_code = 1u << min_code_size, end_code = clear_code + 1;
  std::vector<std::vector<std::uint8_t>> table;
  auto reset = [&] {
    table.clear();
    for (std::uint32_t i = 0; i < clear_code + 2; ++i) {
      table.push_back({static_cast<std::uint8_t>(i)});
    }
  };
  reset();
  DecodedLzw out;
  int width = min_code_size + 1;
  std::size_t bit = 0;
  constexpr std::uint32_t kNone = 0xFFFF'FFFFu;  // no previous code since the clear
  std::uint32_t previous = kNone;
  while (bit + static_cast<std::size_t>(width) <= data.size() * 8) {
    std::uint32_t code = 0;
    for (int k = 0; k < width; ++k, ++bit) {
      code |= static_cast<std::uint32_t>((data[bit / 8] >> (bit % 8)) & 1) << k;
    }
    if (code == clear_code) {
      ++out.clear_codes;
      reset();
      width = min_code_size + 1;
      previous = kNone;
      continue;
    }
    if (code == end_code) {
      out.ended = true;
      break;
    }
    std::vector<std::uint8_t> entry;
    if (code < table.size()) {
      entry = table[code];
    } else if (code == table.size() && previous != kNone) {
      entry = table[previous];
      entry.push_back(table[previous][0]);
    } else {
      throw std::runtime_error("LZW code " + std::to_string(code) + " is not in the table");
    }
    out.indices.insert(out.indices.end(), entry.begin(), entry.end());
    if (previous != kNone && table.size() < 4096) {
      std::vector<std::uint8_t> added = table[previous];
      added.push_back(entry[0]);
      table.push_back(std::move(added));
    }
    previous = code;
    if (table.size() == (1u << width) && width < 12) ++width;
  }
  out.bytes_used = (bit + 7) / 8;
  return out;
}

// The data of GIF sub-blocks starting at `pos` (up to and including the terminator); `pos` is
// left after the terminator. Throws when a sub-block runs past the end.
inline std::vector<std::uint8_t> read_sub_blocks(std::span<const std::uint8_t> bytes,
                                                 std::size_t& pos,
                                                 std::vector<std::size_t>* lengths = nullptr) {
  std::vector<std::uint8_t> data;
  while (true) {
    if (pos >= bytes.size()) throw std::runtime_error("sub-blocks run past the end");
    const std::size_t length = bytes[pos++];
    if (length == 0) return data;
    if (lengths) lengths->push_back(length);
    if (pos + length > bytes.size()) throw std::runtime_error("sub-block runs past the end");
    data.insert(data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                bytes.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
  }
}

}  // namespace tarnwick::gif::testing
