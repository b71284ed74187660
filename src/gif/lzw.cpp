#include "gif/lzw.h"

#include <algorithm>
#include <memory>

#include "common/fault.h"

namespace tarnwick::gif {

namespace {

constexpr std::uint32_t kTableLimit = 1u << kMaxCodeBits;  // codes 0 .. 4095

// Codes are packed from the least significant bit of each byte upwards.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  void put(std::uint32_t code, int width) {
    pending_ |= code << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(pending_));
      pending_ >>= 8;
      bits_ -= 8;
    }
  }
  void flush() {
    if (bits_ > 0) out_.push_back(static_cast<std::uint8_t>(pending_));
    pending_ = 0;
    bits_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint32_t pending_ = 0;
  int bits_ = 0;
};

// The string table: (prefix code, next index) → code, open addressing at most half full.
class StringTable {
 public:
  StringTable() : keys_(new std::uint32_t[kSlots]), codes_(new std::uint16_t[kSlots]) { reset(); }
  void reset() { std::fill_n(keys_.get(), kSlots, kEmpty); }
  // The slot where `key` is or would go.
  std::uint32_t find(std::uint32_t key) const {
    std::uint32_t slot = (key * 0x9E37'79B1u) >> (32 - kSlotBits);
    while (keys_[slot] != kEmpty && keys_[slot] != key) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  bool holds(std::uint32_t slot) const { return keys_[slot] != kEmpty; }
  std::uint16_t code(std::uint32_t slot) const { return codes_[slot]; }
  void insert(std::uint32_t slot, std::uint32_t key, std::uint32_t code) {
    keys_[slot] = key;
    codes_[slot] = static_cast<std::uint16_t>(code);
  }

 private:
  static constexpr int kSlotBits = 13;
  static constexpr std::uint32_t kSlots = 1u << kSlotBits;
  static constexpr std::uint32_t kEmpty = 0xFFFF'FFFFu;
  std::unique_ptr<std::uint32_t[]> keys_;
  std::unique_ptr<std::uint16_t[]> codes_;
};

}  // namespace

int min_code_size_for(std::uint8_t largest_index) {
  int bits = 2;
  while ((1u << bits) <= largest_index) ++bits;
  return bits;
}

std::size_t lzw_code_bound(std::size_t count) {
  // At most one code per index, a clear code each time the table fills (at least 3,838 new
  // entries apart: 4,096 codes less the 258 fixed ones of 8-bit indices), the first clear code,
  // the end code; every code at most 12 bits.
  const std::size_t codes = count + count / 3838 + 4;
  return (codes * kMaxCodeBits + 7) / 8;
}

void lzw_encode(std::span<const std::uint8_t> indices, int min_code_size,
                std::vector<std::uint8_t>& out) {
  if (min_code_size < 2 || min_code_size > 8) {
    raise_fault("GIF minimum code size " + std::to_string(min_code_size) + " is outside 2 to 8");
  }
  const std::uint32_t clear_code = 1u << min_code_size;
  const std::uint32_t end_code = clear_code + 1;
  BitWriter writer(out);
  StringTable table;
  int width = min_code_size + 1;
  std::uint32_t next_code = end_code + 1;

  // The decoder adds a table entry one code later than the encoder, so the width grows once the
  // next free code, before this code's own entry is added, no longer fits: then the decoder
  // reads the following code one bit wider.
  auto emit = [&](std::uint32_t code) {
    writer.put(code, width);
    if (next_code >= (1u << width) && width < kMaxCodeBits) ++width;
  };

  writer.put(clear_code, width);
  if (!indices.empty()) {
    std::uint32_t prefix = indices[0];
    if (prefix >= clear_code) raise_fault("GIF index outside the code size");
    for (std::size_t i = 1; i < indices.size(); ++i) {
      const std::uint32_t index = indices[i];
      if (index >= clear_code) raise_fault("GIF index outside the code size");
      const std::uint32_t key = (prefix << 8) | index;
      const std::uint32_t slot = table.find(key);
      if (table.holds(slot)) {
        prefix = table.code(slot);
        continue;
      }
      emit(prefix);
      table.insert(slot, key, next_code++);
      if (next_code == kTableLimit) {
        writer.put(clear_code, width);
        table.reset();
        width = min_code_size + 1;
        next_code = end_code + 1;
      }
      prefix = index;
    }
    emit(prefix);
  }
  writer.put(end_code, width);
  writer.flush();
}

void append_sub_blocks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
  for (std::size_t offset = 0; offset < data.size(); offset += 255) {
    const std::size_t length = std::min<std::size_t>(255, data.size() - offset);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
               data.begin() + static_cast<std::ptrdiff_t>(offset + length));
  }
  out.push_back(0x00);
}

}  // namespace tarnwick::gif
