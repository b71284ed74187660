#pragma once
// The lexical forms of PDF files: numbers, names and strings, written the same way whatever the
// process locale.

#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/text_buffer.h"

namespace tarnwick::pdf {

// The most characters a number takes (the longest 32-bit value in positional form).
inline constexpr std::size_t kMaxNumberChars = 64;

// A finite 32-bit value as a PDF number: the shortest digits that read back as the same value,
// positional (readers accept no exponent), "0" for both zeros, ".0" after the digits of a value
// of 2^63 or more in magnitude (readers take bare digits as a 64-bit integer). A non-finite value
// is an internal fault: every caller checks its values before they reach a stream.
void append_number(std::string& out, float value);
void append_number(TextBuffer& out, float value);
std::string format_number(float value);

// A colour channel byte as c / 255 with at most four decimals, enough to give the byte back.
void append_channel(std::string& out, std::uint8_t channel);
void append_channel(TextBuffer& out, std::uint8_t channel);
std::string format_channel(std::uint8_t channel);

void append_integer(std::string& out, std::uint64_t value);
void append_integer(TextBuffer& out, std::uint64_t value);

// True for the bytes a name holds without escapes: printable ASCII other than the delimiters and
// the number sign.
bool is_regular_name_byte(unsigned char c);

// "/" and the name, every byte outside the regular printable characters written as #xx.
void append_name(std::string& out, std::string_view name);

// A text string (document metadata, alternative text) from UTF-8: a literal string when every
// character is printable ASCII, else UTF-16BE with a byte-order mark as a hexadecimal string.
// Ill-formed UTF-8 sequences become U+FFFD.
void append_text_string(std::string& out, std::string_view utf8);

// Two and four upper-case hexadecimal digits.
void append_hex8(std::string& out, std::uint8_t value);
void append_hex16(std::string& out, std::uint16_t value);
void append_hex16(TextBuffer& out, std::uint16_t value);

// Decodes one code point of UTF-8 at `pos` and advances past it; an ill-formed sequence gives
// U+FFFD and advances by one byte.
char32_t next_code_point(std::string_view utf8, std::size_t& pos);

// Appends the UTF-16 code units of a code point (a surrogate pair beyond the BMP) as hex digits.
void append_utf16_hex(std::string& out, char32_t code_point);

}  // namespace tarnwick::pdf
