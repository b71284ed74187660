/*
 * Hands out the names that content streams use and builds the resources dictionary that maps them
 * to objects. Opacity pairs are deduplicated through a map from each pair to its index in
 * alpha_states_. Each add_font or add_xobject call takes a new name from its list's current
 * length, even for an object named before.
 */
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
  // try_emplace stores the next index only for a new pair. A repeated pair finds its old index, so
  // asking again for the first pair gives G0 again, and 0 and -0 share one state.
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

// One entry per name, each naming its object.
PdfDictionary references(const std::vector<std::pair<std::string, ObjectId>>& entries) {
  PdfDictionary out;
  for (const auto& [name, id] : entries) out.key(name).reference(id);
  return out;
}

}  // namespace

PdfDictionary ResourceTable::dictionary(ObjectId color_space) const {
  PdfDictionary out;
  // This entry is written even when nothing was named, e.g. "<< /ColorSpace << /CS0 7 0 R >> >>"
  // for object 7.
  out.key("ColorSpace").dictionary(PdfDictionary().key(kColorSpaceName).reference(color_space));
  if (!alpha_states_.empty()) {
    PdfDictionary states;
    // States, fonts and external objects appear in the order their names were given.
    for (const AlphaState& state : alpha_states_) {
      states.key(state.name).dictionary(PdfDictionary()
                                            .key("Type").name("ExtGState")
                                            .key("ca").number(state.fill_alpha)
                                            .key("CA").number(state.stroke_alpha));
    }
    out.key("ExtGState").dictionary(states);
  }
  if (!fonts_.empty()) out.key("Font").dictionary(references(fonts_));
  if (!xobjects_.empty()) out.key("XObject").dictionary(references(xobjects_));
  return out;
}

}  // namespace tarnwick::pdf
