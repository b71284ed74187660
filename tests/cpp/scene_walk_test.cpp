// The shared walk over node trees, and the copy and release of groups, at any depth.
#include "core/scene_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deep_nesting.h"

namespace tarnwick {
namespace {

using testing::kDeepNesting;
using testing::nested;
using testing::run_on_small_stack;

// The x of the single move_to names the path in EventLog's output.
SceneNode path_at(double x) {
  PathNode node;
  node.path.push_back(PathElement::move_to({x, 0}));
  return node;
}

SceneNode group_of(std::vector<SceneNode> children, float opacity = 1.0f) {
  GroupNode group;
  group.children = std::move(children);
  group.opacity = opacity;
  return group;
}

// Writes the events of a walk as words; a group whose opacity is 0 is not entered.
struct EventLog {
  std::string events;

  void operator()(const PathNode& n) {
    events += "path" + std::to_string(int(n.path[0].points[0].x)) + " ";
  }
  void operator()(const TextNode&) { events += "text "; }
  void operator()(const ImageNode&) { events += "image "; }
  void operator()(const MarkersNode&) { events += "markers "; }
  // Returning false skips the group's children and its leave_group, so a skipped group logs no
  // ")".
  bool enter_group(const GroupNode& g) {
    if (g.opacity == 0.0f) {
      events += "skip ";
      return false;
    }
    events += "( ";
    return true;
  }
  void leave_group(const GroupNode&) { events += ") "; }
};

// Counts levels and keeps the transform of the deepest leaf (the first of equals).
struct DepthProbe {
  GroupTransforms transforms;
  std::size_t depth = 0, deepest = 0, enters = 0, leaves = 0, leaves_seen = 0;
  Affine leaf_transform;

  void leaf() {
    // The first leaf is always taken; after that only a strictly deeper one replaces it, so the
    // first of equal depth is kept.
    if (leaves_seen++ == 0 || depth > deepest) {
      deepest = depth;
      leaf_transform = transforms.current();
    }
  }
  void operator()(const PathNode&) { leaf(); }
  void operator()(const TextNode&) { leaf(); }
  void operator()(const ImageNode&) { leaf(); }
  void operator()(const MarkersNode&) { leaf(); }
  bool enter_group(const GroupNode& g) {
    // transforms.enter runs before depth grows, so leaves inside see the group's transform
    // composed in.
    transforms.enter(g);
    ++depth;
    ++enters;
    return true;
  }
  void leave_group(const GroupNode&) {
    transforms.leave();
    --depth;
    ++leaves;
  }
};

// The single generic handler accepts any node type, which SceneVisitor rejects.
struct CatchAll {
  void operator()(const auto&) {}
  bool enter_group(const GroupNode&) { return true; }
  void leave_group(const GroupNode&) {}
};
// The missing leave_group is what fails SceneVisitor.
struct WithoutLeave {
  void operator()(const PathNode&) {}
  void operator()(const TextNode&) {}
  void operator()(const ImageNode&) {}
  void operator()(const MarkersNode&) {}
  bool enter_group(const GroupNode&) { return true; }
};
static_assert(SceneVisitor<EventLog>);
static_assert(!SceneVisitor<CatchAll>, "a generic handler would swallow a new node kind");
static_assert(!SceneVisitor<WithoutLeave>);

TEST(SceneWalk, VisitsInDocumentOrderAndSkipsWhatIsNotEntered) {
  std::vector<SceneNode> nodes;
  nodes.push_back(path_at(1));
  nodes.push_back(group_of({TextNode{}, group_of({ImageNode{}, path_at(2)}), MarkersNode{}}));
  nodes.push_back(group_of({}));
  // The opacity-0 group logs "skip" and none of its paths 3 or 4 appear.
  nodes.push_back(group_of({path_at(3), group_of({path_at(4)})}, 0.0f));
  nodes.push_back(path_at(5));
  EventLog log;
  walk_scene(nodes, log);
  EXPECT_EQ(log.events, "path1 ( text ( image path2 ) markers ) ( ) skip path5 ");

  EventLog single;
  walk_scene(nodes[1], single);
  EXPECT_EQ(single.events, "( text ( image path2 ) markers ) ");

  EventLog none;
  walk_scene(std::span<const SceneNode>{}, none);
  EXPECT_EQ(none.events, "");
}

TEST(SceneWalk, GroupTransformsComposeOutermostFirst) {
  GroupAttributes scale;
  scale.transform = {2, 0, 0, 3, 0, 0};
  GroupAttributes shift;
  shift.transform = {1, 0, 0, 1, 5, 7};
  // scale(shift(leaf)): the inner shift is applied first.
  std::vector<SceneNode> nodes{nested({nested({path_at(0)}, 1, shift)}, 1, scale)};
  DepthProbe probe;
  // The base transform is a translation by 100 in x.
  probe.transforms = GroupTransforms({1, 0, 0, 1, 100, 0});
  walk_scene(nodes, probe);
  // Composed as base · scale · shift: the shift (5, 7) scaled by (2, 3) gives (10, 21), and the
  // base adds 100 to x, giving (110, 21).
  EXPECT_EQ(probe.leaf_transform, (Affine{2, 0, 0, 3, 110, 21}));
  EXPECT_EQ(probe.transforms.current(), (Affine{1, 0, 0, 1, 100, 0})) << "restored on leave";
}

TEST(SceneWalk, DeepTreesWalkCopyAndReleaseOnASmallStack) {
  GroupAttributes shift;
  shift.transform = {1, 0, 0, 1, 1, 0};
  run_on_small_stack([&] {
    std::vector<SceneNode> nodes;
    nodes.push_back(nested({path_at(9)}, kDeepNesting, shift));
    nodes.push_back(path_at(10));

    DepthProbe probe;
    walk_scene(nodes, probe);
    // The first node is kDeepNesting groups deep; its leaf sets deepest.
    EXPECT_EQ(probe.deepest, kDeepNesting);
    EXPECT_EQ(probe.enters, kDeepNesting);
    EXPECT_EQ(probe.leaves, kDeepNesting);
    // Two leaves: path 9 at the bottom of the nest and path 10 at the top.
    EXPECT_EQ(probe.leaves_seen, 2u);
    EXPECT_EQ(probe.depth, 0u);

    // A copy is as deep, independent of the original, and both are released on this stack.
    std::vector<SceneNode> copy = nodes;
    // Clearing the original's children leaves the copy whole, so the copy owns its own subtree.
    std::get<GroupNode>(nodes[0]).children.clear();
    DepthProbe copied;
    walk_scene(copy, copied);
    EXPECT_EQ(copied.deepest, kDeepNesting);
    // Each level shifts x by 1, so the deepest leaf has translated x by kDeepNesting.
    EXPECT_EQ(copied.leaf_transform.e, static_cast<double>(kDeepNesting));

    GroupNode assigned;
    // Copy assignment, then move assignment over an already filled group, which releases the
    // copied tree it held.
    assigned = std::get<GroupNode>(copy[0]);
    assigned = std::get<GroupNode>(std::move(copy[0]));
    DepthProbe moved;
    walk_scene(assigned.children, moved);
    // Walking the children directly skips the outermost group, so one level fewer.
    EXPECT_EQ(moved.deepest, kDeepNesting - 1);
  });
}

TEST(SceneWalk, SceneWithDeepOpenAndClosedGroupsIsReleasedOnASmallStack) {
  run_on_small_stack([] {
    Scene scene;
    for (std::size_t i = 0; i < kDeepNesting; ++i) push_group(scene, GroupFrame{});
    append_node(scene, path_at(1));
    // Half of the groups are closed into the tree under the innermost frame still open.
    for (std::size_t i = 0; i < kDeepNesting / 2; ++i) end_group(scene);
    EXPECT_EQ(scene.groups.size(), kDeepNesting / 2);
    // When the scene goes out of scope it releases the open frames, the groups closed into them
    // and this deep root node together.
    scene.root.push_back(nested({path_at(2)}, kDeepNesting));
  });
}

}  // namespace
}  // namespace tarnwick
