#pragma once
// Dictionaries and arrays of a PDF file, put together by typed writers. Every key is written as a
// name, every value in its own lexical form (pdf_syntax.h), and the writers place the delimiters
// and the spaces between items, so that whatever goes in, the text comes out well formed:
// "<< /Key value /Key value >>" and "[item item]", nested to any depth.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::pdf {

// The number of an indirect object; 0 is no object.
struct ObjectId {
  std::uint32_t number = 0;
  bool operator==(const ObjectId&) const = default;
};

class PdfDictionary;

class PdfArray {
 public:
  PdfArray& integer(std::uint64_t value);
  // A finite number (a non-finite one is an internal fault, as for every number written).
  PdfArray& number(float value);
  PdfArray& numbers(std::span<const float> values);
  PdfArray& name(std::string_view name);  // without its slash; escaped as a name needs
  PdfArray& reference(ObjectId id);
  PdfArray& text_string(std::string_view utf8);
  PdfArray& hex_string(std::span<const std::uint8_t> bytes);
  PdfArray& array(const PdfArray& value);
  PdfArray& dictionary(const PdfDictionary& value);

  bool empty() const { return items_.empty(); }
  // "[item item …]".
  void append_to(std::string& out) const;
  std::string text() const;

 private:
  std::string& next_item();

  std::string items_;
};

class PdfDictionary {
 public:
  // Keys are names without their slash.
  PdfDictionary& integer(std::string_view key, std::uint64_t value);
  PdfDictionary& number(std::string_view key, float value);
  PdfDictionary& boolean(std::string_view key, bool value);
  PdfDictionary& name(std::string_view key, std::string_view name);
  PdfDictionary& reference(std::string_view key, ObjectId id);
  PdfDictionary& text_string(std::string_view key, std::string_view utf8);
  PdfDictionary& array(std::string_view key, const PdfArray& value);
  PdfDictionary& dictionary(std::string_view key, const PdfDictionary& value);
  // The entries of `more`, after these.
  PdfDictionary& entries_of(const PdfDictionary& more);

  bool empty() const { return entries_.empty(); }
  // "<< /Key value … >>", or "<< >>" without entries.
  void append_to(std::string& out) const;
  std::string text() const;

 private:
  std::string& next_entry(std::string_view key);

  std::string entries_;  // "/Key value" pieces joined by single spaces
};

}  // namespace tarnwick::pdf
