#pragma once
// The document's error budget (number_precision.h) carried through nested groups.
//
// On the way from a point to the page the errors add up: the rounding of the point's own
// coordinates, and for every group around it the rounding of that group's matrix applied to the
// point as the group sees it, stretched by the groups further out. A group's start tag comes
// before its content, but how many decimals its matrix needs depends on how far that content
// reaches, so one walk over the scene before writing measures every group whose linear part
// would be rounded: the reach of its content, what the numbers inside it cost whatever the
// matrices below are written with, and how many rounded groups lie below it. The writer then
// enters the groups in the same order.
//
// A group whose linear part is written exactly (number_precision.h) costs its translation's
// rounding, at the decimals of the space it is written in, as it always has; the spaces inside
// such groups keep coordinate_decimals, and a group with the identity transform shares its
// parent's space outright. Below a group whose linear part would be rounded, the coordinates take
// budgeted_coordinate_decimals, and the rounded group sizes its matrix from what is left of the
// budget once the groups further out have spent theirs and the numbers inside it are paid for,
// shared evenly with the rounded groups still to come below it.

#include <cstddef>
#include <span>
#include <vector>

#include "core/geometry.h"
#include "core/scene.h"
#include "svg/number_precision.h"

namespace tarnwick::svg {

class GroupBudget {
 public:
  // Measures the groups of the root list. The writer must then enter, in document order, exactly
  // the groups whose transform can be drawn (transform_is_drawable).
  explicit GroupBudget(std::span<const SceneNode> root);

  // The decimals of the group's matrix; the space being written becomes the group's.
  MatrixDecimals enter(const GroupNode& group);
  // Back in the space around the group.
  void leave(const GroupNode& group);

  // The decimals of the coordinates and lengths in the space being written.
  int decimals() const { return open_.back().space.decimals; }
  // From the space being written to the page.
  const Affine& transform() const { return open_.back().space.transform; }

  // A coordinate space: the document's, or the inside of a group.
  struct Space {
    Affine transform;  // to the page
    int decimals = kDocumentDecimals;
    bool below_rounded = false;  // a group on the way to the page has a rounded linear part
  };

  // What the walk before writing finds out about a group whose linear part is rounded.
  struct Measure {
    const GroupNode* group = nullptr;
    Reach reach;  // of its content, in its own space
    // In document points: the most that the coordinates inside the group and the translations of
    // the exact groups below it move a point, whatever the rounded matrices below are written
    // with.
    double settled = 0;
    int rounded_below = 0;  // the most rounded groups on one way down from it
  };

 private:
  struct Open {
    Space space;
    double left = kErrorBudget;  // in document points, for everything inside the space
  };

  std::vector<Measure> measures_;  // of the rounded groups, in document order
  std::size_t next_ = 0;
  std::vector<Open> open_{Open{}};
};

}  // namespace tarnwick::svg
