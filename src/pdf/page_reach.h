#pragma once
// What of a scene can reach the page, and paths made ready to be written under the transform they
// are drawn with. Readers go wrong on coordinates far off the page (some drop the whole path,
// some draw wrong segments, some refuse the file), so geometry reaching beyond a generous box
// around the page is cut to it, and placements that cannot reach the page are skipped. The box
// lies so far out that the caps and joins of a cut stroke cannot show on the page; everything
// inside it is written exactly as before.

#include <optional>
#include <utility>
#include <vector>

#include "core/geometry.h"
#include "core/path_cut.h"
#include "pdf/document.h"
#include "pdf/pdf_path.h"

namespace tarnwick::pdf {

// The page in its own space (points, y down, origin top-left).
struct PageArea {
  double width = 0, height = 0;

  // The box, in page space, that geometry is cut to: the page grown on every side by a margin
  // and by `reach`, how far beyond its path a stroke paints, in page points.
  CutBox cut_box(double reach = 0) const;
  // The box placements (marker positions) must lie in: the cut box grown by the margin again.
  CutBox placement_box(double reach = 0) const;
};

// True for a user-space point whose coordinates every reader takes, whatever the transform.
// Paths are cut to that range too; placements beyond it are skipped.
bool within_user_limit(Point p);

// How far beyond its path a stroke paints, in page points, under the transform `m`: half its
// width, or more for miter joins and square caps, stretched by the most `m` stretches.
double page_reach(const std::optional<Stroke>& stroke, const Affine& m);

// The page-space bounds of a user-space box under `m`: its four corners mapped.
CutBox mapped_bounds(const Affine& m, const CutBox& user);

bool boxes_meet(const CutBox& a, const CutBox& b);

// The bounds of every point of the path, control points included; none for a path of no point.
std::optional<CutBox> path_bounds(const Path& path);

// A path ready to draw: as converted, or, where it reaches beyond the cut box, the fill's region
// and the stroke's runs inside it, each run with the dash phase it starts at. `stroke` is the
// stroke as drawn: a dash pattern too fine for readers over the path's length is drawn solid at
// the share of the line the dashes cover, as the rasteriser draws patterns finer than a pixel;
// so is a pattern repeating within a tenth of a page point.
struct PreparedPath {
  std::optional<PdfPath> whole;
  std::optional<PdfPath> fill;
  std::vector<std::pair<PdfPath, float>> stroke_runs;
  std::optional<Stroke> stroke;
};

// None when the elements give no path (pdf_path_from_elements). `to_page` maps the elements into
// page space; only what a fill (when `filled`) and the stroke need is cut.
std::optional<PreparedPath> prepare_path(const Path& elements, const Affine& to_page,
                                         const CutBox& box, bool filled,
                                         const std::optional<Stroke>& stroke);

// A clip path cut to the box like a fill. None when the elements give no path; a path without
// segments when nothing of the clip lies inside the box.
std::optional<PdfPath> prepare_clip(const Path& elements, const Affine& to_page,
                                    const CutBox& box);

// Draws a prepared path with the fill given (or none) and the path's stroke.
void draw_prepared(PdfDocument& document, const PreparedPath& path,
                   const std::optional<Fill>& fill);

}  // namespace tarnwick::pdf
