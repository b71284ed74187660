#include "svg/group_budget.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/fault.h"
#include "core/drawable.h"
#include "core/embedded_image.h"
#include "core/scene_walk.h"

namespace tarnwick::svg {

namespace {

using Space = GroupBudget::Space;
using Measure = GroupBudget::Measure;

Space inner_space(const Space& outer, const GroupNode& group, bool rounded) {
  Space inner;
  inner.transform = outer.transform.then_after(group.transform);
  inner.below_rounded = outer.below_rounded || rounded;
  const double stretch = inner.transform.largest_stretch();
  inner.decimals = inner.below_rounded ? budgeted_coordinate_decimals(stretch)
                                       : coordinate_decimals(stretch);
  return inner;
}

// How far a stroke's outline can reach from its path whatever its joins and caps: half the width,
// up to four times that at a miter (the limit SVG readers use).
double outline_reach_at_any_join(const std::optional<StrokeSpec>& stroke) {
  return stroke && stroke_width_is_usable(stroke->width) ? 2 * stroke->width : 0.0;
}

// The walk before writing: the content of each group, gathered into the group's own space and
// carried out through its transform into the space around it.
class Survey {
 public:
  explicit Survey(std::vector<Measure>& measures) : measures_(measures) {}

  void operator()(const PathNode& node) {
    if (at_top()) return;
    const double pad = outline_reach_at_any_join(node.stroke);
    for (const PathElement& element : node.path) {
      for (int k = 0; k < element.point_count(); ++k) include(element.points[k], pad);
    }
  }
  // A glyph's outline stays within about an em of its origin.
  void operator()(const TextNode& node) {
    if (at_top()) return;
    for (const ShapedRun& run : node.runs) {
      for (const ShapedGlyph& glyph : run.glyphs) {
        include({node.x + static_cast<double>(glyph.x), node.y + static_cast<double>(glyph.y)},
                static_cast<double>(run.size));
      }
    }
  }
  void operator()(const ImageNode& node) {
    if (at_top()) return;
    const ImageDestination place = image_destination(node);
    include({place.left, place.top}, 0);
    include({place.left + place.width, place.top + place.height}, 0);
  }
  // The template is drawn around each position.
  void operator()(const MarkersNode& node) {
    if (at_top() || node.positions.empty()) return;
    double pad = 0;
    for (const PathElement& element : node.template_path) {
      for (int k = 0; k < element.point_count(); ++k) {
        const Point p = element.points[k];
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
          pad = std::max({pad, std::abs(p.x), std::abs(p.y)});
        }
      }
    }
    pad += outline_reach_at_any_join(node.stroke);
    for (const Point& position : node.positions) include(position, pad);
  }

  // A group with the identity transform shares its parent's space and costs nothing: its
  // content and clip count as the parent's.
  bool enter_group(const GroupNode& group) {
    if (!transform_is_drawable(group.transform)) return false;
    if (!group.transform.is_identity()) {
      Frame frame;
      frame.rounded = !linear_part_is_exact(group.transform);
      if (frame.rounded) {
        frame.measure = measures_.size();
        measures_.emplace_back().group = &group;
      }
      frame.space = inner_space(frames_.back().space, group, frame.rounded);
      frames_.push_back(frame);
    }
    // The clip path lies in the group's own space.
    if (group.clip) {
      for (const PathElement& element : group.clip->path) {
        for (int k = 0; k < element.point_count(); ++k) include(element.points[k], 0);
      }
    }
    return true;
  }

  void leave_group(const GroupNode& group) {
    if (group.transform.is_identity()) return;
    const Frame inner = frames_.back();
    frames_.pop_back();
    Frame& outer = frames_.back();
    const double settled = std::max(
        coordinate_error(inner.space.decimals, inner.space.transform.largest_stretch()),
        inner.settled_below);
    if (inner.rounded) {
      Measure& measure = measures_[inner.measure];
      measure.reach = inner.reach;
      measure.settled = settled;
      measure.rounded_below = inner.rounded_below;
    }

    const Affine& t = group.transform;
    const Reach reach = inner.reach;
    include(outer, {std::abs(t.a) * reach.x + std::abs(t.c) * reach.y + std::abs(t.e),
                    std::abs(t.b) * reach.x + std::abs(t.d) * reach.y + std::abs(t.f)},
            0);
    // A rounded group's translation is paid from its share of the budget; the costs matter
    // only to a rounded group around.
    const double translation =
        inner.rounded || !outer.space.below_rounded
            ? 0.0
            : outer.space.transform.largest_stretch() *
                  matrix_error(t, {matrix_axis_decimals(t), outer.space.decimals}, {});
    outer.settled_below = std::max(outer.settled_below, translation + settled);
    outer.rounded_below =
        std::max(outer.rounded_below, inner.rounded_below + (inner.rounded ? 1 : 0));
  }

 private:
  struct Frame {
    bool rounded = false;     // the group's linear part is not written exactly
    std::size_t measure = 0;  // where it is rounded: the index of its measure
    Space space;
    Reach reach;
    // The largest settled cost of a group just inside, with its translation.
    double settled_below = 0;
    int rounded_below = 0;
  };

  // The document's own space has no matrix to size.
  bool at_top() const { return frames_.size() == 1; }

  void include(Point p, double pad) { include(frames_.back(), p, pad); }
  // A point that is not finite cannot be drawn, and moves nothing.
  static void include(Frame& frame, Point p, double pad) {
    const double x = std::abs(p.x) + pad, y = std::abs(p.y) + pad;
    if (std::isfinite(x)) frame.reach.x = std::max(frame.reach.x, x);
    if (std::isfinite(y)) frame.reach.y = std::max(frame.reach.y, y);
  }

  std::vector<Measure>& measures_;
  std::vector<Frame> frames_{Frame{}};
};

// Whether any group that is written has a rounded linear part. Most scenes have none, and then
// there is nothing to measure.
class RoundedGroupSearch {
 public:
  bool found() const { return found_; }

  void operator()(const PathNode&) {}
  void operator()(const TextNode&) {}
  void operator()(const ImageNode&) {}
  void operator()(const MarkersNode&) {}
  bool enter_group(const GroupNode& group) {
    if (!transform_is_drawable(group.transform)) return false;
    found_ = found_ || !linear_part_is_exact(group.transform);
    return !found_;
  }
  void leave_group(const GroupNode&) {}

 private:
  bool found_ = false;
};

}  // namespace

GroupBudget::GroupBudget(std::span<const SceneNode> root) {
  RoundedGroupSearch search;
  walk_scene(root, search);
  if (!search.found()) return;
  Survey survey(measures_);
  walk_scene(root, survey);
}

MatrixDecimals GroupBudget::enter(const GroupNode& group) {
  const Open& outer = open_.back();
  MatrixDecimals decimals{matrix_axis_decimals(group.transform), outer.space.decimals};
  if (group.transform.is_identity()) return decimals;
  const bool rounded = !linear_part_is_exact(group.transform);
  const double stretch = outer.space.transform.largest_stretch();
  Reach reach;
  if (rounded) {
    if (next_ >= measures_.size() || measures_[next_].group != &group) {
      raise_fault("SVG groups entered out of the measured order");
    }
    const Measure& measure = measures_[next_++];
    reach = measure.reach;
    if (stretch > 0) {
      const double share =
          std::max(0.0, (outer.left - measure.settled) / (1 + measure.rounded_below));
      decimals = matrix_decimals(group.transform, reach, outer.space.decimals, share / stretch);
    }
  }
  // What is left matters only to rounded groups still to come. An exact linear part moves the
  // content only by its translation, whatever the reach.
  const double spent =
      next_ < measures_.size() ? stretch * matrix_error(group.transform, decimals, reach) : 0.0;
  open_.push_back({inner_space(outer.space, group, rounded), outer.left - spent});
  return decimals;
}

void GroupBudget::leave(const GroupNode& group) {
  if (!group.transform.is_identity()) open_.pop_back();
}

}  // namespace tarnwick::svg
