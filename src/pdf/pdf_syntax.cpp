/*
 * Formats the lexical pieces of PDF text into either a std::string or a TextBuffer. Numbers and
 * integers go through std::to_chars, which ignores the locale, and colour channels come from a
 * table built on first use. Names and hex digits are written byte by byte. Text strings that are
 * not printable ASCII are decoded with next_code_point and re-encoded as UTF-16 with
 * append_utf16_hex. The TextBuffer overloads reserve room at the tail, write straight into it and
 * then commit the length.
 */
#include "pdf/pdf_syntax.h"

#include <array>
#include <charconv>
#include <cmath>

#include "common/fault.h"

namespace tarnwick::pdf {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// 2^63, the first magnitude a signed 64-bit integer cannot hold.
constexpr float kFirstPastInt64 = 9223372036854775808.0f;

// The channel texts, built once: c / 255 correctly rounded to four decimals, trailing zeros
// dropped (0 -> "0", 128 -> "0.502", 255 -> "1").
const std::array<std::string, 256>& channel_texts() {
  static const std::array<std::string, 256> texts = [] {
    std::array<std::string, 256> table;
    for (int c = 0; c < 256; ++c) {
      // Adding 255 before dividing by 510 rounds half up: 128 gives (2560000 + 255) / 510 = 5020.
      const int scaled = (c * 20000 + 255) / 510;  // round(c · 10000 / 255)
      std::string text = std::to_string(scaled / 10000);
      int fraction = scaled % 10000;
      if (fraction != 0) {
        text += '.';
        // Fraction digits go out from the thousandths place down and stop once the rest is zero,
        // so 5020 yields '5', '0', '2' and the text "0.502".
        for (int unit = 1000; unit > 0 && fraction != 0; unit /= 10) {
          text += static_cast<char>('0' + fraction / unit);
          fraction %= unit;
        }
      }
      table[static_cast<std::size_t>(c)] = std::move(text);
    }
    return table;
  }();
  return texts;
}

// Writes the number's text at `out` (kMaxNumberChars bytes available) and returns its length.
std::size_t write_number(char* out, float value) {
  if (!std::isfinite(value)) raise_fault("a non-finite number reached a PDF stream");
  // Both +0 and -0 compare equal to zero, so a negative zero is written as "0".
  if (value == 0.0f) {
    *out = '0';
    return 1;
  }
  // Fixed format with no precision gives the shortest digits that read back as the same float, and
  // never an exponent.
  const auto [end, ec] = std::to_chars(out, out + kMaxNumberChars, value, std::chars_format::fixed);
  if (ec != std::errc()) raise_fault("PDF number text too long");
  std::size_t length = static_cast<std::size_t>(end - out);
  // Digits without a point are an integer to a reader, and readers hold integers in 64 bits:
  // qpdf refuses a larger one outright and poppler misreads it. Such values are written as
  // reals; every smaller value keeps its plain digits.
  if (std::abs(value) >= kFirstPastInt64) {
    out[length++] = '.';
    out[length++] = '0';
  }
  return length;
}

}  // namespace

void append_number(std::string& out, float value) {
  char buffer[kMaxNumberChars];
  out.append(buffer, write_number(buffer, value));
}

void append_number(TextBuffer& out, float value) {
  out.commit(write_number(out.reserve_tail(kMaxNumberChars), value));
}

std::string format_number(float value) {
  std::string out;
  append_number(out, value);
  return out;
}

void append_channel(std::string& out, std::uint8_t channel) { out += channel_texts()[channel]; }
void append_channel(TextBuffer& out, std::uint8_t channel) { out += channel_texts()[channel]; }
std::string format_channel(std::uint8_t channel) { return channel_texts()[channel]; }

void append_integer(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has twenty digits, so 24 bytes are enough.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void append_integer(TextBuffer& out, std::uint64_t value) {
  char* tail = out.reserve_tail(24);
  out.commit(static_cast<std::size_t>(std::to_chars(tail, tail + 24, value).ptr - tail));
}

bool is_regular_name_byte(unsigned char c) {
  // Space, control bytes, DEL and every non-ASCII byte must be escaped.
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
    case '/':
    case '%':
    case '#': return false;
    default: return true;
  }
}

void append_name(std::string& out, std::string_view name) {
  out += '/';
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_regular_name_byte(byte)) {
      out += c;
    } else {
      out += '#';
      // For example, the space in "A B" becomes #20, giving "/A#20B".
      append_hex8(out, byte);
    }
  }
}

void append_hex8(std::string& out, std::uint8_t value) {
  out += kHexDigits[value >> 4];
  out += kHexDigits[value & 15];
}

void append_hex16(std::string& out, std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 15];
}

void append_hex16(TextBuffer& out, std::uint16_t value) {
  char* tail = out.reserve_tail(4);
  for (int k = 0; k < 4; ++k) tail[k] = kHexDigits[(value >> (12 - 4 * k)) & 15];
  out.commit(4);
}

char32_t next_code_point(std::string_view utf8, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  // The caller must keep pos below utf8.size(), because the lead byte is read before any length
  // check.
  const unsigned char lead = byte(pos);
  int length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    // A stray continuation byte, or a lead byte of 0xF8 or above.
    ++pos;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text is replaced and only its lead byte is skipped, so
  // the bytes after it are decoded on their own.
  if (utf8.size() - pos < static_cast<std::size_t>(length)) {
    ++pos;
    return 0xFFFD;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(pos + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    code = code << 6 | (next & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past U+10FFFF and
  // surrogate codes.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += static_cast<std::size_t>(length);
  return code;
}

void append_utf16_hex(std::string& out, char32_t code_point) {
  if (code_point < 0x10000) {
    append_hex16(out, static_cast<std::uint16_t>(code_point));
    return;
  }
  // U+1F600 gives v = 0xF600 and then the pair D83D DE00.
  const char32_t v = code_point - 0x10000;
  append_hex16(out, static_cast<std::uint16_t>(0xD800 + (v >> 10)));
  append_hex16(out, static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
}

void append_text_string(std::string& out, std::string_view utf8) {
  // Empty text counts as printable and is written as "()".
  const bool printable_ascii = [&] {
    for (const char c : utf8) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte > 0x7E) return false;
    }
    return true;
  }();
  if (printable_ascii) {
    out += '(';
    for (const char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    out += ')';
    return;
  }
  // FEFF is the byte-order mark that flags the hexadecimal string as UTF-16BE.
  out += "<FEFF";
  for (std::size_t pos = 0; pos < utf8.size();) append_utf16_hex(out, next_code_point(utf8, pos));
  out += '>';
}

}  // namespace tarnwick::pdf
