#pragma once
// The pieces of the module's own PNG encoder for 8-bit RGBA rasters. Rows are filtered in
// parallel (the filter with the smallest sum of absolute signed bytes wins per row), the filtered
// data is cut into 262,144-byte segments deflated in parallel and independently, and the segments
// are joined into one zlib stream whose Adler-32 is combined from the segments' values; the
// stream is built by ZlibStreamBuilder (zlib_stream.h), the file around it by PngFileWriter
// (png_file.h) and ApngWriter (apng.h).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace tarnwick::png {

inline constexpr std::size_t kSegmentBytes = 262'144;
// The largest data a single PNG chunk can hold.
inline constexpr std::uint64_t kMaxChunkBytes = 0x7FFF'FFFF;

enum class Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// "{label} is {length} bytes, expected {bytes_per_row·height} for {width} x {height}" when the
// buffer has the wrong length.
std::optional<std::string> check_pixel_buffer(std::uint64_t length, std::uint64_t bytes_per_row,
                                              std::uint32_t width, std::uint32_t height,
                                              std::string_view label);

// Filters one row of RGBA bytes (4 bytes per pixel) against the prior row into `out`, which has
// the row's length.
void apply_png_filter(Filter filter, std::span<const std::uint8_t> row,
                      std::span<const std::uint8_t> prior, std::span<std::uint8_t> out);
// The same for the row's bytes [begin, begin + out.size()) only.
void apply_png_filter(Filter filter, std::span<const std::uint8_t> row,
                      std::span<const std::uint8_t> prior, std::size_t begin,
                      std::span<std::uint8_t> out);

// For each filter type, the sum over the row filtered with it of its bytes' absolute values as
// signed numbers (0x80 counts 128, 0xFF counts 1): what the choice of a row's filter compares.
std::array<std::uint64_t, 5> filter_sums(std::span<const std::uint8_t> row,
                                         std::span<const std::uint8_t> prior);

// The filter of each of rows [first, last) into filters[row], in parallel over runs of rows; the
// row above `first` must be final.
void choose_row_filters(std::span<const std::uint8_t> pixels, std::size_t bytes_per_row,
                        std::size_t first, std::size_t last, std::span<std::uint8_t> filters);
// Bytes [begin, begin + out.size()) of the filtered data (rows of type byte and filtered row)
// from the pixels and the rows' chosen filters, so that a piece of the data can be made without
// the rest of it.
void filter_data_range(std::span<const std::uint8_t> pixels, std::size_t bytes_per_row,
                       std::span<const std::uint8_t> filters, std::size_t begin,
                       std::span<std::uint8_t> out);

// The number of segments of filtered data (one, possibly empty, for no data).
std::size_t segment_count(std::size_t filtered_bytes);
// Room for the compressed bytes of any one segment (a few bytes beyond deflate's bound).
std::size_t segment_slot_bytes();
// The longest zlib stream that filtered data of this many bytes can give.
std::uint64_t zlib_stream_bound(std::uint64_t filtered_bytes);
// Compresses one segment with a new raw level-6 compressor, ending it with a sync flush, or with
// a finish for the last segment of the data. The bytes go into `slot` while they fit; otherwise
// `spill` receives all of them. Returns their number, or the MemoryError of the compressor's
// state or of the spill when the system refuses it.
Result<std::size_t> deflate_segment(std::span<const std::uint8_t> input, bool last,
                                    std::span<std::uint8_t> slot, std::vector<std::uint8_t>& spill);
std::uint32_t adler32_of(std::span<const std::uint8_t> bytes);
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes);
// The CRC-32 of the bytes that gave `crc` followed by `bytes`.
std::uint32_t continue_crc32(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// Appends one chunk: length, type, data, CRC-32 of type and data.
void write_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                     std::span<const std::uint8_t> data);
// The same for a chunk whose data is `head` followed by `data` (a sequence number before a
// frame's stream), without joining them first.
void write_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                     std::span<const std::uint8_t> head, std::span<const std::uint8_t> data);
// The same with the CRC-32 of `data` known already (summed where the data was made, in
// parallel), so that `data` is only copied.
void write_png_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
                     std::span<const std::uint8_t> head, std::span<const std::uint8_t> data,
                     std::uint32_t data_crc);
// Appends a 32-bit value, big-endian.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t value);
void write_signature(std::vector<std::uint8_t>& out);
void write_ihdr(std::vector<std::uint8_t>& out, std::uint32_t width, std::uint32_t height);
void write_phys(std::vector<std::uint8_t>& out, std::uint32_t pixels_per_metre);
// The zlib stream as IDAT chunks: one chunk, or consecutive chunks of at most `max_chunk_bytes`
// (only tests lower it) when the stream is longer than a chunk can hold.
void write_idat(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> zlib_stream,
                std::uint64_t max_chunk_bytes = kMaxChunkBytes);

// round(dpi / 0.0254), halves away from zero, saturating to 32 bits.
std::uint32_t pixels_per_metre(double dpi);

}  // namespace tarnwick::png
