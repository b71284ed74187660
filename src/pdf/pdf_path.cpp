#include "pdf/pdf_path.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::pdf {

double reach_per_width(const Stroke& stroke) {
  double reach = 0.5;
  if (stroke.join == LineJoin::Miter) reach = std::max(reach, 0.5 * stroke.miter_limit);
  if (stroke.cap == LineCap::Square) reach = std::max(reach, 0.5 * std::sqrt(2.0));
  return reach;
}

bool Transform::is_finite() const {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
         std::isfinite(e) && std::isfinite(f);
}

void PdfPath::move_to(float x, float y) {
  if (!verbs_.empty() && verbs_.back() == Verb::Move) {
    coords_[coords_.size() - 2] = x;
    coords_.back() = y;
  } else {
    verbs_.push_back(Verb::Move);
    coords_.push_back(x);
    coords_.push_back(y);
  }
  open_ = true;
  start_x_ = last_x_ = x;
  start_y_ = last_y_ = y;
}

void PdfPath::ensure_open_subpath() {
  if (!open_) move_to(last_x_, last_y_);
}

void PdfPath::line_to(float x, float y) {
  ensure_open_subpath();
  verbs_.push_back(Verb::Line);
  coords_.insert(coords_.end(), {x, y});
  last_x_ = x;
  last_y_ = y;
  ++segments_;
}

void PdfPath::quad_to(float cx, float cy, float x, float y) {
  ensure_open_subpath();
  // The cubic's control points lie two thirds of the way from each end towards the quadratic's.
  const double x0 = last_x_, y0 = last_y_;
  const auto third = [](double from, double towards) {
    return static_cast<float>(from + (towards - from) * (2.0 / 3.0));
  };
  cubic_to(third(x0, cx), third(y0, cy), third(x, cx), third(y, cy), x, y);
}

void PdfPath::cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  ensure_open_subpath();
  verbs_.push_back(Verb::Cubic);
  coords_.insert(coords_.end(), {c1x, c1y, c2x, c2y, x, y});
  last_x_ = x;
  last_y_ = y;
  ++segments_;
}

void PdfPath::close() {
  if (verbs_.empty() || verbs_.back() == Verb::Close) return;
  verbs_.push_back(Verb::Close);
  open_ = false;
  last_x_ = start_x_;
  last_y_ = start_y_;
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
