#pragma once
// Dictionaries and arrays of a PDF file, put together by typed writers. Every key is written as a
// name, every value in its own lexical form (pdf_syntax.h), and the writers place the delimiters
// and the spaces between items, so that whatever goes in, the text comes out well formed:
// "<< /Key value /Key value >>" and "[item item]", nested to any depth. A dictionary entry is
// its key and the one value given next: dictionary.key("Type").name("Font").

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdf/pdf_syntax.h"

namespace tarnwick::pdf {

// The number of an indirect object; 0 is no object.
struct ObjectId {
  std::uint32_t number = 0;
  bool operator==(const ObjectId&) const = default;
};

class PdfArray;
class PdfDictionary;

// Appends an array or a dictionary (nested in another, or as an object's body).
template <class Object>
void append_object(std::string& out, const Object& object) {
  object.append_to(out);
}

// The text of an array or a dictionary on its own.
template <class Object>
std::string text_of(const Object& object) {
  std::string out;
  append_object(out, object);
  return out;
}

// "{n} 0 R".
void append_reference(std::string& out, ObjectId id);
// "<…>": the bytes as upper-case hexadecimal digits.
void append_hex_string(std::string& out, std::span<const std::uint8_t> bytes);

// The values an array item or a dictionary entry takes, each written in its own lexical form.
// `Slot` gives the text the value goes into (value_text()) and what an adder returns (added()).
template <class Slot, class Container>
class PdfValueAdders {
 public:
  Container& integer(std::uint64_t value) {
    return put([&](std::string& out) { append_integer(out, value); });
  }
  // A finite number (a non-finite one is an internal fault, as for every number written).
  Container& number(float value) {
    return put([&](std::string& out) { append_number(out, value); });
  }
  Container& boolean(bool value) {
    return put([&](std::string& out) { out += value ? "true" : "false"; });
  }
  // Without its slash; escaped as a name needs.
  Container& name(std::string_view name) {
    return put([&](std::string& out) { append_name(out, name); });
  }
  Container& reference(ObjectId id) {
    return put([&](std::string& out) { append_reference(out, id); });
  }
  Container& text_string(std::string_view utf8) {
    return put([&](std::string& out) { append_text_string(out, utf8); });
  }
  Container& hex_string(std::span<const std::uint8_t> bytes) {
    return put([&](std::string& out) { append_hex_string(out, bytes); });
  }
  Container& array(const PdfArray& value) {
    return put([&](std::string& out) { append_object(out, value); });
  }
  Container& dictionary(const PdfDictionary& value) {
    return put([&](std::string& out) { append_object(out, value); });
  }

 private:
  template <class Write>
  Container& put(Write write) {
    Slot& slot = static_cast<Slot&>(*this);
    write(slot.value_text());
    return slot.added();
  }
};

class PdfArray : public PdfValueAdders<PdfArray, PdfArray> {
 public:
  PdfArray& numbers(std::span<const float> values);

  bool empty() const { return items_.empty(); }
  // "[item item …]".
  void append_to(std::string& out) const;
  std::string text() const { return text_of(*this); }

 private:
  friend class PdfValueAdders<PdfArray, PdfArray>;
  std::string& value_text();
  PdfArray& added() { return *this; }

  std::string items_;
};

class PdfDictionary {
 public:
  // The entry being added: its value is the one given to the adder called next.
  class Entry : public PdfValueAdders<Entry, PdfDictionary> {
   public:
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    friend class PdfValueAdders<Entry, PdfDictionary>;
    friend class PdfDictionary;
    Entry(PdfDictionary& dictionary, std::string_view key) : dictionary_(dictionary), key_(key) {}
    std::string& value_text();
    PdfDictionary& added() { return dictionary_; }

    PdfDictionary& dictionary_;
    std::string_view key_;
  };

  // `key` is a name without its slash; nothing is written until the value is given.
  [[nodiscard]] Entry key(std::string_view key) { return Entry(*this, key); }
  // The entries of `more`, after these.
  PdfDictionary& entries_of(const PdfDictionary& more);

  bool empty() const { return entries_.empty(); }
  // "<< /Key value … >>", or "<< >>" without entries.
  void append_to(std::string& out) const;
  std::string text() const { return text_of(*this); }

 private:
  std::string entries_;  // "/Key value" pieces joined by single spaces
};

}  // namespace tarnwick::pdf
