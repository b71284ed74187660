/*
 * Examines built paths before they are written: whether every coordinate and transform entry is
 * finite, the box around all points, and whether any subpath can cover area. encloses_area walks
 * the verbs in order and uses coord_count to find where each subpath's x, y pairs begin and end in
 * the flat coordinate list. It then hands each subpath's points to on_one_line.
 */
#include "pdf/pdf_path.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace tarnwick::pdf {

namespace {

// Whether the points (x, y pairs) lie on one straight line, compared in 64 bits: a bend too
// slight to tell there bounds no area a reader could show.
bool on_one_line(std::span<const float> xy) {
  const double x0 = xy[0], y0 = xy[1];
  std::size_t i = 2;
  while (i < xy.size() && xy[i] == xy[0] && xy[i + 1] == xy[1]) i += 2;
  // Every point equals the first one, so the subpath is a single point and counts as lying on a
  // line.
  if (i >= xy.size()) return true;
  const double dx = xy[i] - x0, dy = xy[i + 1] - y0;
  for (std::size_t j = i + 2; j < xy.size(); j += 2) {
    // Cross product against the direction to the first distinct point: for (0,0), (2,1), (4,2) the
    // third point gives 4·1 = 2·2, still on the line.
    if ((xy[j] - x0) * dy != (xy[j + 1] - y0) * dx) return false;
  }
  return true;
}

std::size_t coord_count(PdfPath::Verb verb) {
  switch (verb) {
    case PdfPath::Verb::Move:
    case PdfPath::Verb::Line: return 2;
    case PdfPath::Verb::Cubic: return 6;
    case PdfPath::Verb::Close: return 0;
  }
  return 0;
}

}  // namespace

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
  // Every pair is visited, control points included, so a curve's box may be larger than the curve
  // itself.
  for (std::size_t i = 0; i + 1 < coords_.size(); i += 2) {
    box[0] = std::min(box[0], coords_[i]);
    box[1] = std::min(box[1], coords_[i + 1]);
    box[2] = std::max(box[2], coords_[i]);
    box[3] = std::max(box[3], coords_[i + 1]);
  }
  return box;
}

bool PdfPath::encloses_area() const {
  const std::span<const float> xy(coords_);
  std::size_t start = 0, at = 0;
  for (const Verb verb : verbs_) {
    // A move ends the subpath before it, and that subpath is checked on its own; a close adds no
    // coordinates, so it never ends a subpath here.
    if (verb == Verb::Move && at > start) {
      if (!on_one_line(xy.subspan(start, at - start))) return true;
      start = at;
    }
    at += coord_count(verb);
  }
  return at > start && !on_one_line(xy.subspan(start, at - start));
}

}  // namespace tarnwick::pdf
