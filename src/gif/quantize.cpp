#include "gif/quantize.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "common/allocation_failure.h"
#include "common/fault.h"
#include "common/worker_pool.h"
#include "gif/neuquant.h"

namespace tarnwick::gif {

namespace {

constexpr std::size_t kExactPaletteLimit = 256;
// Pixels per parallel job when indices are assigned.
constexpr std::size_t kIndexChunk = std::size_t{1} << 16;

// A colour packed so that numeric order is the palette order: r, then g, then b, then a.
using PackedColour = std::uint32_t;

PackedColour pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} << 24 | std::uint32_t{g} << 16 | std::uint32_t{b} << 8 | a;
}

// The colour a pixel counts as: opaque unless its alpha is 0, transparent pixels all alike.
class PixelColours {
 public:
  explicit PixelColours(std::span<const std::uint8_t> rgba) : rgba_(rgba) {
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      if (rgba[i + 3] == 0) {
        transparent_ = pack(rgba[i], rgba[i + 1], rgba[i + 2], 0);
        break;
      }
    }
  }
  std::size_t size() const { return rgba_.size() / 4; }
  PackedColour operator[](std::size_t i) const {
    const std::uint8_t* p = rgba_.data() + i * 4;
    return p[3] == 0 ? *transparent_ : pack(p[0], p[1], p[2], 255);
  }
  const std::optional<PackedColour>& transparent() const { return transparent_; }

 private:
  std::span<const std::uint8_t> rgba_;
  std::optional<PackedColour> transparent_;
};

// A set of at most 257 colours with a value each, open addressing at most a quarter full.
class ColourTable {
 public:
  // Returns false when the colour is new and the table already holds `limit` colours.
  bool add(PackedColour colour, std::size_t limit) {
    std::size_t slot = find(colour);
    if (occupied_[slot]) return true;
    if (colours_.size() == limit) return false;
    occupied_[slot] = true;
    keys_[slot] = colour;
    colours_.push_back(colour);
    return true;
  }
  void set_value(PackedColour colour, std::uint8_t value) { values_[find(colour)] = value; }
  std::uint8_t value(PackedColour colour) const { return values_[find(colour)]; }
  std::vector<PackedColour>& colours() { return colours_; }

 private:
  static constexpr std::size_t kSlots = 1024;
  std::size_t find(PackedColour colour) const {
    std::size_t slot = (colour * 0x9E37'79B1u) >> 22;
    while (occupied_[slot] && keys_[slot] != colour) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  std::array<bool, kSlots> occupied_{};
  std::array<PackedColour, kSlots> keys_{};
  std::array<std::uint8_t, kSlots> values_{};
  std::vector<PackedColour> colours_;
};

// The frame's distinct colours when there are at most 256, else nothing. Runs of one colour are
// common in rendered frames, so a pixel equal to its predecessor is not looked up again.
std::unique_ptr<ColourTable> exact_colours(const PixelColours& pixels) {
  auto table = std::make_unique<ColourTable>();
  std::optional<PackedColour> previous;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const PackedColour colour = pixels[i];
    if (colour == previous) continue;
    if (!table->add(colour, kExactPaletteLimit)) return nullptr;
    previous = colour;
  }
  return table;
}

RgbColour rgb_of(PackedColour colour) {
  return {static_cast<std::uint8_t>(colour >> 24), static_cast<std::uint8_t>(colour >> 16),
          static_cast<std::uint8_t>(colour >> 8)};
}

constexpr std::string_view kWhat = "GIF frame";

// Fills one index per pixel, in parallel; every job makes its own `index_of` with
// make_index_of() and calls it once per run of equal colours.
template <class MakeIndexOf>
Result<std::vector<std::uint8_t>> assign_indices(const PixelColours& pixels,
                                                 MakeIndexOf&& make_index_of) {
  std::vector<std::uint8_t> indices;
  if (!try_reserve(indices, pixels.size())) return allocation_failure(kWhat, pixels.size());
  indices.resize(pixels.size());
  pool::for_each_chunk(std::span<std::uint8_t>(indices), kIndexChunk,
                       [&](std::size_t chunk, std::span<std::uint8_t> out) {
                         auto index_of = make_index_of();
                         const std::size_t first = chunk * kIndexChunk;
                         PackedColour previous = pixels[first];
                         std::uint8_t index = index_of(previous);
                         for (std::size_t i = 0; i < out.size(); ++i) {
                           const PackedColour colour = pixels[first + i];
                           if (colour != previous) {
                             previous = colour;
                             index = index_of(colour);
                           }
                           out[i] = index;
                         }
                       });
  return indices;
}

Result<QuantizedFrame> exact_palette(const PixelColours& pixels, ColourTable& table) {
  std::vector<PackedColour>& colours = table.colours();
  std::sort(colours.begin(), colours.end());
  QuantizedFrame frame;
  frame.palette.reserve(colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    table.set_value(colours[i], static_cast<std::uint8_t>(i));
    frame.palette.push_back(rgb_of(colours[i]));
  }
  auto indices = assign_indices(pixels, [&] {
    return [&](PackedColour c) { return table.value(c); };
  });
  if (!indices) return std::move(indices).error();
  frame.indices = std::move(*indices);
  if (pixels.transparent()) frame.transparent = table.value(*pixels.transparent());
  return frame;
}

std::uint8_t nearest_packed(const ColourNetwork& network, PackedColour colour) {
  return nearest_colour(network, static_cast<std::uint8_t>(colour >> 24),
                        static_cast<std::uint8_t>(colour >> 16),
                        static_cast<std::uint8_t>(colour >> 8), static_cast<std::uint8_t>(colour));
}

// The nearest network colour, remembered for the colours met before in a small direct-mapped
// cache (rendered frames repeat few colours many times).
class NearestColourCache {
 public:
  explicit NearestColourCache(const ColourNetwork& network) : network_(network) {
    keys_.fill(kEmpty);
  }
  std::uint8_t operator()(PackedColour colour) {
    const std::size_t slot = (colour * 0x9E37'79B1u) >> (32 - kSlotBits);
    if (keys_[slot] != colour) {
      keys_[slot] = colour;
      values_[slot] = nearest_packed(network_, colour);
    }
    return values_[slot];
  }

 private:
  static constexpr int kSlotBits = 14;
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  const ColourNetwork& network_;
  std::array<std::uint64_t, std::size_t{1} << kSlotBits> keys_;
  std::array<std::uint8_t, std::size_t{1} << kSlotBits> values_{};
};

Result<QuantizedFrame> neuquant_palette(std::span<const std::uint8_t> rgba,
                                        const PixelColours& pixels, int sampling_factor) {
  // The network learns the colours the pixels count as; copy only when some differ.
  std::vector<std::uint8_t> normalised;
  bool differs = false;
  for (std::size_t i = 0; i < pixels.size() && !differs; ++i) {
    const std::uint8_t alpha = rgba[i * 4 + 3];
    differs = alpha != 255 && (alpha != 0 || pixels[i] != pack(rgba[i * 4], rgba[i * 4 + 1],
                                                               rgba[i * 4 + 2], 0));
  }
  if (differs) {
    if (!try_reserve(normalised, rgba.size())) return allocation_failure(kWhat, rgba.size());
    normalised.resize(rgba.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const PackedColour c = pixels[i];
      normalised[i * 4] = static_cast<std::uint8_t>(c >> 24);
      normalised[i * 4 + 1] = static_cast<std::uint8_t>(c >> 16);
      normalised[i * 4 + 2] = static_cast<std::uint8_t>(c >> 8);
      normalised[i * 4 + 3] = static_cast<std::uint8_t>(c);
    }
    rgba = normalised;
  }
  const auto network = std::make_unique<ColourNetwork>(train_network(rgba, sampling_factor));
  QuantizedFrame frame;
  frame.palette.reserve(kNetworkSize);
  for (const auto& colour : network->colours) {
    frame.palette.push_back({colour[0], colour[1], colour[2]});
  }
  auto indices = assign_indices(pixels, [&] {
    return [cache = std::make_unique<NearestColourCache>(*network)](PackedColour c) {
      return (*cache)(c);
    };
  });
  if (!indices) return std::move(indices).error();
  frame.indices = std::move(*indices);
  if (pixels.transparent()) frame.transparent = nearest_packed(*network, *pixels.transparent());
  return frame;
}

}  // namespace

Result<QuantizedFrame> quantize_rgba(std::span<const std::uint8_t> rgba, int sampling_factor) {
  if (rgba.size() < 4 || rgba.size() % 4 != 0) {
    raise_fault("a frame to quantise needs whole RGBA pixels, got " + std::to_string(rgba.size()) +
                " bytes");
  }
  const PixelColours pixels(rgba);
  if (auto table = exact_colours(pixels)) return exact_palette(pixels, *table);
  return neuquant_palette(rgba, pixels, sampling_factor);
}

}  // namespace tarnwick::gif
