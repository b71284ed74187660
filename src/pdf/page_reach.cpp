#include "pdf/page_reach.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/stroke_reach.h"
#include "pdf/pdf_backend.h"

namespace tarnwick::pdf {

namespace {

// How far, in page points, geometry may reach beyond the page and still be written as it is.
// Readers take coordinates this size at any resolution people render at; a stroke cut this far
// out leaves its caps far off the page.
constexpr double kPageMargin = 65536;

// Where the numbers written in user space must stay, whatever the transform: readers go wrong on
// coordinates of about 2^31 even where the transform brings them onto the page.
constexpr double kUserLimit = 1 << 30;
constexpr CutBox kUserBox{-kUserLimit, -kUserLimit, kUserLimit, kUserLimit};

// The most repeats of a dash pattern one stroke may hold: readers refuse (or take minutes over)
// strokes of tens of millions of dashes.
constexpr double kMostDashPeriods = 1e6;
// Patterns repeating within this many page points are finer than the rasteriser draws at the
// page's own resolution: it draws them as a line of their coverage, and some readers would draw
// them solid.
constexpr double kFinestDashPeriod = 0.1;

CutBox grown(const CutBox& box, double by) {
  return {box.left - by, box.top - by, box.right + by, box.bottom + by};
}

double dash_period(const std::vector<float>& dash) {
  double period = 0;
  for (const float v : dash) period += v;
  return period;
}

// The share of the line the dashes paint, caps included (half a cap at each end of a dash, at
// most the gap it reaches into); 1 when they cover it all.
double dash_coverage(const Stroke& stroke) {
  const std::vector<float>& dash = *stroke.dash;
  const double cap = stroke.cap == LineCap::Butt    ? 0.0
                     : stroke.cap == LineCap::Round ? std::numbers::pi / 4
                                                    : 1.0;
  double painted = 0;
  for (std::size_t i = 0; i + 1 < dash.size(); i += 2) {
    painted += dash[i] + cap * std::min<double>(dash[i + 1], stroke.width);
  }
  return std::min(painted / dash_period(dash), 1.0);
}

// The stroke as drawn along `length` user-space units under a transform stretching lengths by
// at most `stretch`.
Stroke stroke_over(Stroke stroke, double length, double stretch) {
  if (!stroke.dash) return stroke;
  const double period = dash_period(*stroke.dash);
  if (!(length / period > kMostDashPeriods) && !(period * stretch < kFinestDashPeriod)) {
    return stroke;
  }
  stroke.opacity = static_cast<float>(stroke.opacity * dash_coverage(stroke));
  stroke.dash.reset();
  return stroke;
}

// The phase, within one repeat of the pattern, of a run starting `offset` along its contour.
float dash_phase(const Stroke& stroke, double offset) {
  if (!stroke.dash) return 0;
  return static_cast<float>(std::fmod(offset, dash_period(*stroke.dash)));
}

// The runs of a cut stroke as paths. Undashed runs are joined into one path, stroked once, so
// that where they overlap the colour is laid down once.
std::vector<std::pair<PdfPath, float>> stroke_runs(std::vector<StrokeRun> runs,
                                                   const Stroke& stroke) {
  if (!stroke.dash && runs.size() > 1) {
    for (std::size_t i = 1; i < runs.size(); ++i) {
      runs[0].path.insert(runs[0].path.end(), runs[i].path.begin(), runs[i].path.end());
    }
    runs.resize(1);
    runs[0].dash_offset = 0;
  }
  std::vector<std::pair<PdfPath, float>> out;
  for (const StrokeRun& run : runs) {
    if (auto path = pdf_path_from_elements(run.path)) {
      out.emplace_back(std::move(*path), dash_phase(stroke, run.dash_offset));
    }
  }
  return out;
}

bool within(const CutBox& inner, const CutBox& outer) {
  return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
         inner.bottom <= outer.bottom;
}

// Whether a path inside the page box can still hold user-space numbers past the limit (under a
// transform that shrinks a lot, or cannot be undone).
bool user_limit_binds(const Affine& to_page, const CutBox& box) {
  const std::optional<Affine> from_page = to_page.inverted();
  return !from_page || !within(mapped_bounds(*from_page, box), kUserBox);
}

Path cut_fill(const Path& elements, const Affine& to_page, const CutBox& box, bool user_cut) {
  if (!user_cut) return cut_fill_to_box(elements, to_page, box);
  return cut_fill_to_box(cut_fill_to_box(elements, Affine{}, kUserBox), to_page, box);
}

std::vector<StrokeRun> cut_stroke(const Path& elements, const Affine& to_page, const CutBox& box,
                                  bool user_cut) {
  if (!user_cut) return cut_stroke_to_box(elements, to_page, box);
  std::vector<StrokeRun> runs;
  for (const StrokeRun& outer : cut_stroke_to_box(elements, Affine{}, kUserBox)) {
    for (StrokeRun& inner : cut_stroke_to_box(outer.path, to_page, box)) {
      inner.dash_offset += outer.dash_offset;
      runs.push_back(std::move(inner));
    }
  }
  return runs;
}

}  // namespace

bool within_user_limit(Point p) {
  return p.x >= kUserBox.left && p.x <= kUserBox.right && p.y >= kUserBox.top &&
         p.y <= kUserBox.bottom;
}

CutBox PageArea::cut_box(double reach) const {
  return grown({0, 0, width, height}, kPageMargin + reach);
}

CutBox PageArea::placement_box(double reach) const {
  return grown(cut_box(reach), kPageMargin);
}

double page_reach(const std::optional<Stroke>& stroke, const Affine& m) {
  if (!stroke) return 0;
  const double reach = stroke_reach(std::abs(static_cast<double>(stroke->width)), stroke->join,
                                    stroke->cap, stroke->miter_limit) *
                       m.largest_stretch();
  return std::isfinite(reach) ? reach : 0;
}

CutBox mapped_bounds(const Affine& m, const CutBox& user) {
  CutBox out{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const double x : {user.left, user.right}) {
    for (const double y : {user.top, user.bottom}) {
      const Point p = m.apply({x, y});
      out = {std::min(out.left, p.x), std::min(out.top, p.y), std::max(out.right, p.x),
             std::max(out.bottom, p.y)};
    }
  }
  return out;
}

bool boxes_meet(const CutBox& a, const CutBox& b) {
  return a.right >= b.left && a.left <= b.right && a.bottom >= b.top && a.top <= b.bottom;
}

std::optional<CutBox> path_bounds(const Path& path) {
  std::optional<CutBox> box;
  for (const PathElement& e : path) {
    for (int k = 0; k < e.point_count(); ++k) {
      const Point p = e.points[static_cast<std::size_t>(k)];
      if (!box) box = CutBox{p.x, p.y, p.x, p.y};
      box = CutBox{std::min(box->left, p.x), std::min(box->top, p.y), std::max(box->right, p.x),
                   std::max(box->bottom, p.y)};
    }
  }
  return box;
}

std::optional<PreparedPath> prepare_path(const Path& elements, const Affine& to_page,
                                         const CutBox& box, bool filled,
                                         const std::optional<Stroke>& stroke) {
  std::optional<PdfPath> whole = pdf_path_from_elements(elements);
  if (!whole) return std::nullopt;
  PreparedPath prepared;
  const bool user_cut = user_limit_binds(to_page, box);
  if (path_within_box(elements, to_page, box) &&
      (!user_cut || path_within_box(elements, Affine{}, kUserBox))) {
    if (stroke) {
      prepared.stroke = stroke->dash ? stroke_over(*stroke, stroked_length(elements),
                                                   to_page.largest_stretch())
                                     : *stroke;
    }
    prepared.whole = std::move(whole);
    return prepared;
  }
  if (filled) {
    auto fill = pdf_path_from_elements(cut_fill(elements, to_page, box, user_cut));
    if (fill) prepared.fill = std::move(*fill);
  }
  if (stroke) {
    std::vector<StrokeRun> runs = cut_stroke(elements, to_page, box, user_cut);
    double length = 0;
    if (stroke->dash) {
      for (const StrokeRun& run : runs) length += stroked_length(run.path);
    }
    prepared.stroke = stroke_over(*stroke, length, to_page.largest_stretch());
    prepared.stroke_runs = stroke_runs(std::move(runs), *prepared.stroke);
  }
  return prepared;
}

std::optional<PdfPath> prepare_clip(const Path& elements, const Affine& to_page,
                                    const CutBox& box) {
  std::optional<PdfPath> whole = pdf_path_from_elements(elements);
  if (!whole) return whole;
  const bool user_cut = user_limit_binds(to_page, box);
  if (path_within_box(elements, to_page, box) &&
      (!user_cut || path_within_box(elements, Affine{}, kUserBox))) {
    return whole;
  }
  return pdf_path_from_elements(cut_fill(elements, to_page, box, user_cut)).value_or(PdfPath{});
}

void draw_prepared(PdfDocument& document, const PreparedPath& path,
                   const std::optional<Fill>& fill) {
  if (path.whole) {
    document.set_fill(fill);
    document.set_stroke(path.stroke);
    document.draw_path(*path.whole);
    return;
  }
  // The fill first, then the stroke over it, as when they are drawn together.
  if (fill && path.fill) {
    document.set_fill(fill);
    document.set_stroke(std::nullopt);
    document.draw_path(*path.fill);
  }
  if (!path.stroke || path.stroke_runs.empty()) return;
  document.set_fill(std::nullopt);
  for (const auto& [run, phase] : path.stroke_runs) {
    Stroke stroke = *path.stroke;
    stroke.dash_offset = phase;
    document.set_stroke(stroke);
    document.draw_path(run);
  }
}

}  // namespace tarnwick::pdf
