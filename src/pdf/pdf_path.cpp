#include "pdf/pdf_path.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::pdf {

bool Transform::is_finite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
         std::isfinite(e) && std::isfinite(f);
}

bool PdfPath::is_finite() const {
  return std::all_of(coords_.begin(), coords_.end(), [](float v) { return std::isfinite(v); });
}

std::optional<std::array<float, 4>> PdfPath::bounds() const {
  if (coords_.empty()) return std::nullopt;
  std::array<float, 4> box{coords_[0], coords_[1], coords_[0], coords_[1]};
  for (std::size_t i = 0; i + 1 < coords_.size(); i += 2) {
    box[0] = std::min(box[0], coords_[i]);
    box[1] = std::min(box[1], coords_[i + 1]);
    box[2] = std::max(box[2], coords_[i]);
    box[3] = std::max(box[3], coords_[i + 1]);
  }
  return box;
}

}  // namespace tarnwick::pdf
