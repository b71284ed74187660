/*
 * Builds the text of PDF arrays and dictionaries in place. Each value adder asks value_text() for
 * the string to write into, and value_text() first adds the separating space (and, for a
 * dictionary entry, the key). The container's string therefore holds finished items joined by
 * single spaces, and append_to only adds the delimiters.
 */
#include "pdf/pdf_objects.h"

namespace tarnwick::pdf {

void append_reference(std::string& out, ObjectId id) {
  append_integer(out, id.number);
  out += " 0 R";
}

void append_hex_string(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '<';
  for (const std::uint8_t byte : bytes) append_hex8(out, byte);
  out += '>';
}

// ---- arrays -----------------------------------------------------------------------------------

std::string& PdfArray::value_text() {
  if (!items_.empty()) items_ += ' ';
  return items_;
}

PdfArray& PdfArray::numbers(std::span<const float> values) {
  for (const float value : values) number(value);
  return *this;
}

void PdfArray::append_to(std::string& out) const {
  out += '[';
  out += items_;
  out += ']';
}

// ---- dictionaries -----------------------------------------------------------------------------

std::string& PdfDictionary::Entry::value_text() {
  std::string& out = dictionary_.entries_;
  // The key is written only here, when an adder supplies the value, so an Entry dropped without a
  // value leaves the dictionary unchanged.
  if (!out.empty()) out += ' ';
  append_name(out, key_);
  out += ' ';
  return out;
}

PdfDictionary& PdfDictionary::entries_of(const PdfDictionary& more) {
  if (more.empty()) return *this;
  if (!entries_.empty()) entries_ += ' ';
  entries_ += more.entries_;
  return *this;
}

void PdfDictionary::append_to(std::string& out) const {
  if (entries_.empty()) {
    out += "<< >>";
    return;
  }
  out += "<< ";
  out += entries_;
  out += " >>";
}

}  // namespace tarnwick::pdf
