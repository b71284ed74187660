#pragma once
// Cuts paths down to a box before a back end draws them, so that a vertex far off the page (a
// line through a pole, a zoomed axis) never becomes a number a PDF reader cannot take or cairo's
// fixed point cannot hold: the PDF back end cuts to a box around the page, the raster to a window
// around its device pixels. Cutting is geometric: a segment that leaves the box ends where it
// crosses the box edge, so lines are never bent as clamping their points would bend them.
//
// The path is in its own user space, as written; `to_box` maps it into the space the box is
// axis-aligned in (the page), where crossings are found; the points of the result are again in
// user space. Contours that lie wholly inside the box come out element for element as they went
// in; curves are subdivided only where they cross the box edge.

#include <optional>
#include <vector>

#include "core/geometry.h"

namespace tarnwick {

struct CutBox {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// True when every point of the path, control points included, mapped by `to_box` lies in the box.
// Such a path needs no cutting.
bool path_within_box(const Path& path, const Affine& to_box, const CutBox& box);

// The region a fill covers inside the box: every contour closed and cut against each edge of the
// box in turn. Each point inside the box keeps its winding number, so the fill inside is the same
// under both fill rules. Contours with no segment are left out; empty when nothing is left.
Path cut_fill_to_box(const Path& path, const Affine& to_box, const CutBox& box);

// The parts of a stroked path inside the box. A contour wholly inside keeps its closing and its
// joins; every other contour becomes open runs of the segments inside, each with the user-space
// distance from its contour's start to its own start, where a dash pattern restarting at the run
// must be picked up to stay in phase. Runs hold a MoveTo first; contours wholly inside come in
// one run of offset 0.
struct StrokeRun {
  Path path;
  double dash_offset = 0;
};
std::vector<StrokeRun> cut_stroke_to_box(const Path& path, const Affine& to_box,
                                         const CutBox& box);

// The part [t0, t1] of the segment a + t (b - a), t in [0, 1], that lies inside the box
// (Liang-Barsky); false when it misses the box or only touches it.
bool clip_segment(Point a, Point b, const CutBox& box, double& t0, double& t1);

// The length of the path as stroked (closing segments included) in user space, curves estimated
// from their chord and control polygon.
double stroked_length(const Path& path);

}  // namespace tarnwick
