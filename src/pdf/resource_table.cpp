#include "pdf/resource_table.h"

#include "pdf/pdf_syntax.h"

namespace tarnwick::pdf {

namespace {

// "{prefix}{index}": appended piece by piece (GCC 12 misreads the operator+ form as overlapping).
std::string numbered_name(char prefix, std::size_t index) {
  std::string name(1, prefix);
  append_integer(name, index);
  return name;
}

}  // namespace

const std::string& ResourceTable::ext_gstate(float fill_alpha, float stroke_alpha) {
  const auto key = std::make_pair(fill_alpha, stroke_alpha);
  auto [it, inserted] = alpha_index_.try_emplace(key, alpha_states_.size());
  if (inserted) {
    alpha_states_.push_back({fill_alpha, stroke_alpha, numbered_name('G', it->second)});
  }
  return alpha_states_[it->second].name;
}

std::string ResourceTable::add_font(ObjectId font) {
  std::string name = numbered_name('F', fonts_.size());
  fonts_.emplace_back(name, font);
  return name;
}

std::string ResourceTable::add_xobject(ObjectId xobject) {
  std::string name = numbered_name('X', xobjects_.size());
  xobjects_.emplace_back(name, xobject);
  return name;
}

namespace {

void append_references(std::string& out, const char* key,
                       const std::vector<std::pair<std::string, ObjectId>>& entries) {
  if (entries.empty()) return;
  out += ' ';
  append_name(out, key);
  out += " <<";
  for (const auto& [name, id] : entries) {
    out += ' ';
    append_name(out, name);
    out += ' ';
    append_reference(out, id);
  }
  out += " >>";
}

}  // namespace

std::string ResourceTable::dictionary(ObjectId color_space) const {
  std::string out = "<< /ColorSpace << ";
  append_name(out, kColorSpaceName);
  out += ' ';
  append_reference(out, color_space);
  out += " >>";
  if (!alpha_states_.empty()) {
    out += " /ExtGState <<";
    for (const AlphaState& state : alpha_states_) {
      out += ' ';
      append_name(out, state.name);
      out += " << /Type /ExtGState /ca ";
      append_number(out, state.fill_alpha);
      out += " /CA ";
      append_number(out, state.stroke_alpha);
      out += " >>";
    }
    out += " >>";
  }
  append_references(out, "Font", fonts_);
  append_references(out, "XObject", xobjects_);
  out += " >>";
  return out;
}

}  // namespace tarnwick::pdf
