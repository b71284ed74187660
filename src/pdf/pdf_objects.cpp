#include "pdf/pdf_objects.h"

#include "pdf/pdf_syntax.h"

namespace tarnwick::pdf {

namespace {

void append_reference(std::string& out, ObjectId id) {
  append_integer(out, id.number);
  out += " 0 R";
}

void append_hex_string(std::string& out, std::span<const std::uint8_t> bytes) {
  out += '<';
  for (const std::uint8_t byte : bytes) append_hex8(out, byte);
  out += '>';
}

}  // namespace

// ---- arrays -----------------------------------------------------------------------------------

std::string& PdfArray::next_item() {
  if (!items_.empty()) items_ += ' ';
  return items_;
}

PdfArray& PdfArray::integer(std::uint64_t value) {
  append_integer(next_item(), value);
  return *this;
}

PdfArray& PdfArray::number(float value) {
  append_number(next_item(), value);
  return *this;
}

PdfArray& PdfArray::numbers(std::span<const float> values) {
  for (const float value : values) number(value);
  return *this;
}

PdfArray& PdfArray::name(std::string_view name) {
  append_name(next_item(), name);
  return *this;
}

PdfArray& PdfArray::reference(ObjectId id) {
  append_reference(next_item(), id);
  return *this;
}

PdfArray& PdfArray::text_string(std::string_view utf8) {
  append_text_string(next_item(), utf8);
  return *this;
}

PdfArray& PdfArray::hex_string(std::span<const std::uint8_t> bytes) {
  append_hex_string(next_item(), bytes);
  return *this;
}

PdfArray& PdfArray::array(const PdfArray& value) {
  value.append_to(next_item());
  return *this;
}

PdfArray& PdfArray::dictionary(const PdfDictionary& value) {
  value.append_to(next_item());
  return *this;
}

void PdfArray::append_to(std::string& out) const {
  out += '[';
  out += items_;
  out += ']';
}

std::string PdfArray::text() const {
  std::string out;
  append_to(out);
  return out;
}

// ---- dictionaries -----------------------------------------------------------------------------

std::string& PdfDictionary::next_entry(std::string_view key) {
  if (!entries_.empty()) entries_ += ' ';
  append_name(entries_, key);
  entries_ += ' ';
  return entries_;
}

PdfDictionary& PdfDictionary::integer(std::string_view key, std::uint64_t value) {
  append_integer(next_entry(key), value);
  return *this;
}

PdfDictionary& PdfDictionary::number(std::string_view key, float value) {
  append_number(next_entry(key), value);
  return *this;
}

PdfDictionary& PdfDictionary::boolean(std::string_view key, bool value) {
  next_entry(key) += value ? "true" : "false";
  return *this;
}

PdfDictionary& PdfDictionary::name(std::string_view key, std::string_view name) {
  append_name(next_entry(key), name);
  return *this;
}

PdfDictionary& PdfDictionary::reference(std::string_view key, ObjectId id) {
  append_reference(next_entry(key), id);
  return *this;
}

PdfDictionary& PdfDictionary::text_string(std::string_view key, std::string_view utf8) {
  append_text_string(next_entry(key), utf8);
  return *this;
}

PdfDictionary& PdfDictionary::array(std::string_view key, const PdfArray& value) {
  value.append_to(next_entry(key));
  return *this;
}

PdfDictionary& PdfDictionary::dictionary(std::string_view key, const PdfDictionary& value) {
  value.append_to(next_entry(key));
  return *this;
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

std::string PdfDictionary::text() const {
  std::string out;
  append_to(out);
  return out;
}

}  // namespace tarnwick::pdf
