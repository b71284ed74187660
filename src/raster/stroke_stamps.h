#pragma once
// A stroke as the pieces cairo's strokers build it, one stamp per segment: the band the segment
// sweeps, and at each end a cap, a join with the next segment, or nothing. A dashed segment keeps
// where the pattern stands at its start; its dashes are cut from it when it is drawn
// (raster/stamp_shapes.h), so that a stamp costs the same memory however many dashes it holds.
// The stamps are made by cairo's rules (raster/cairo_stroke_rules.h): points on its fixed-point
// grid, lengths measured from them, the pattern stepped as cairo steps it, caps and joins where
// cairo puts them; those rules decide, for instance, that a dash starting exactly on a corner
// starts with a cap facing back and joins the next segment.

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry.h"
#include "core/path_cut.h"
#include "raster/cairo_stroke_rules.h"
#include "raster/raster_path.h"

namespace tarnwick::raster {

// How a stamp (or a dash cut from it) ends: nothing beyond the point, the stroke's cap (round or
// square), or a join with the direction (jx, jy). cairo closes a solid contour with a join of its
// own, which draws a round join between nearly parallel segments as a miter.
enum class StrokeEnd : std::uint8_t { Flat, Round, Square, Join, ClosingJoin };

// Where a dash pattern stands: in entry `index` (on or off), `remain` user units before its end.
struct DashPhase {
  double remain = 0;
  std::uint16_t index = 0;
  bool on = true;
};

// One segment of a stroke from a to b (device pixels of the whole raster, on cairo's grid), or a
// point where a == b (a dot, or the face cairo caps and joins where a dash begins on a corner).
// 64 bytes: a dense line keeps one per segment.
struct StrokeStamp {
  double ax = 0, ay = 0, bx = 0, by = 0;
  float ux = 1, uy = 0;  // the segment's unit direction in device space
  float jx = 1, jy = 0;  // a join's: the next segment's
  // A dashed stamp's: where the pattern stands at a. A stamp that is not dashed is drawn whole.
  double dash_remain = 0;
  std::uint16_t dash_index = 0;
  bool dash_on = true;
  bool dashed = false;
  // For a dashed stamp, the ends of the dashes that reach a and b; the others take the cap.
  StrokeEnd start = StrokeEnd::Flat;
  StrokeEnd end = StrokeEnd::Flat;

  DashPhase phase() const { return {dash_remain, dash_index, dash_on}; }
  void set_phase(const DashPhase& phase) {
    dash_remain = phase.remain;
    dash_index = phase.index;
    dash_on = phase.on;
  }
};
static_assert(sizeof(StrokeStamp) == 64);

// How a stroke is drawn by stamps: under which matrix, with which pattern and which of cairo's
// two strokers' rules (one for dashed strokes, one for solid ones).
struct StampStyle {
  cairo_matrix_t matrix{};
  cairo_matrix_t inverse{};
  double half_width = 0.5;  // user units
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 4;
  DashPattern dash;  // no entries: solid
  double dash_period = 0;
  // Whether the caps of the dashes reach across every gap between them: then the dashes of a
  // segment make one band, from the first's start to the last's end, but for scallops along its
  // sides too shallow to show, and are drawn as that band.
  bool caps_bridge_gaps = false;

  bool dashed() const { return !dash.dashes.empty(); }
  StrokeEnd cap_end() const;
};

StampStyle stamp_style(const RasterStroke& stroke, const cairo_matrix_t& matrix);

// The length of a segment in user units as cairo measures it: from its end points on the grid.
double user_length(const StampStyle& style, double dx, double dy);

// The stamps of a path of moves and lines (curves stand for their chords) that can reach the
// window (device pixels): segments whose stroke lies wholly outside it are walked, so that dash
// patterns stay in phase, but not kept. The path is read with the clean-up and 32-bit rounding
// every back end uses (core/path_replay.h); none when that refuses it (fewer than two points, or
// a point that is not finite), since then the path draws nothing.
std::optional<std::vector<StrokeStamp>> stroke_stamps(const Path& elements,
                                                      const StampStyle& style,
                                                      const CutBox& window);

// Walks a dash pattern along one segment as cairo steps it, from the phase at its start:
// visit(from, to, on) for each stretch, in user units along the segment; the last stretch ends at
// `length`. Whole periods in the middle of a long segment are stepped over at once and, when
// `from` and `to` are given, visited only where they overlap [from, to]. A visit that returns
// false ends the walk there.
class DashWalk {
 public:
  DashWalk(const StampStyle& style, DashPhase phase) : style_(&style), phase_(phase) {}

  const DashPhase& phase() const { return phase_; }

  template <class Visit>
  void walk(double length, Visit&& visit, double from = -INFINITY, double to = INFINITY);

 private:
  void step(double length);

  const StampStyle* style_;
  DashPhase phase_;
};

template <class Visit>
void DashWalk::walk(double length, Visit&& visit, double from, double to) {
  const std::vector<double>& dashes = style_->dash.dashes;
  const double period = style_->dash_period;
  // A segment of no finite length (its ends sent beyond the doubles) leaves the pattern as it is.
  if (!(length < INFINITY)) return;
  double remain = length;
  while (remain > 0) {
    const double at = length - remain;
    const bool entry_start = phase_.remain == dashes[phase_.index];
    // A period needs at most one pass over the pattern (two for an odd count).
    if (entry_start && period > 0 && remain > 3 * period && at < to) {
      const double periods = std::floor((remain - 2 * period) / period);
      const double skipped = periods * period;
      // The dashes of the periods passed over, where they meet [from, to].
      const double first = std::max(0.0, std::floor((from - at) / period));
      const double last = std::min(periods - 1, std::floor((to - at) / period));
      // Counted in whole numbers: past 2^53 periods a double no longer steps by one.
      const double count = last - first + 1;
      for (std::int64_t k = 0; k < count; ++k) {
        double position = at + (first + static_cast<double>(k)) * period;
        DashPhase entry = phase_;
        bool wrapped = false;
        while (!wrapped) {
          const double size = dashes[entry.index];
          if (!visit(position, position + size, entry.on)) return;
          position += size;
          entry.on = !entry.on;
          if (++entry.index == dashes.size()) entry.index = 0;
          wrapped = entry.index == phase_.index && entry.on == phase_.on;
        }
      }
      remain -= skipped;
      continue;
    }
    const double step_length = std::min(phase_.remain, remain);
    remain -= step_length;
    if (length - remain >= from && at <= to && !visit(at, length - remain, phase_.on)) return;
    step(step_length);
    if (at > to) return;
  }
}

}  // namespace tarnwick::raster
