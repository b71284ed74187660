#pragma once
// The names a document's content streams use for its shared resources. The page and every form
// refer to one resources dictionary, so a name means the same object in every stream.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdf/object_writer.h"

namespace tarnwick::pdf {

// The one colour space of every colour and image: ICC-based sRGB.
inline constexpr const char* kColorSpaceName = "CS0";

class ResourceTable {
 public:
  // The graphics state that sets both constant opacities; one per distinct pair.
  const std::string& ext_gstate(float fill_alpha, float stroke_alpha);
  // A new name for a font ("F{n}") or an external object ("X{n}").
  std::string add_font(ObjectId font);
  std::string add_xobject(ObjectId xobject);

  // The ColorSpace, ExtGState, Font and XObject entries for everything named so far.
  PdfDictionary dictionary(ObjectId color_space) const;

 private:
  struct AlphaState {
    float fill_alpha;
    float stroke_alpha;
    std::string name;
  };
  std::map<std::pair<float, float>, std::size_t> alpha_index_;
  std::vector<AlphaState> alpha_states_;
  std::vector<std::pair<std::string, ObjectId>> fonts_;
  std::vector<std::pair<std::string, ObjectId>> xobjects_;
};

}  // namespace tarnwick::pdf
