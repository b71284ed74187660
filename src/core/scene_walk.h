#pragma once
// The one walk over a scene's node tree that every back end uses: drawing, the cost estimate, the
// caches prepared before banding, the document writers, and copying a tree. The walk keeps the
// groups it is inside on a stack of its own on the heap, so a tree of any depth is walked in a
// few frames of native stack, on any thread.
//
// A visitor names every node kind:
//
//   void operator()(const PathNode&);       // and likewise TextNode, ImageNode, MarkersNode
//   bool enter_group(const GroupNode&);     // before the children; false skips the children
//                                           // and the matching leave_group
//   void leave_group(const GroupNode&);     // after the last child of an entered group
//
// Nodes are visited in list order, depth first: a group's enter, its children, then its leave.
// A visitor that accepts any argument type (a template or generic call operator, or a catch-all
// lambda in an overloaded set) is refused at compile time, so that a new node kind fails to
// compile in every visitor that does not handle it by name.

#include <concepts>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/overloaded.h"
#include "core/scene.h"

namespace tarnwick {

namespace scene_walk_detail {
struct NotANodeKind {};
}  // namespace scene_walk_detail

template <class V>
concept SceneVisitor =
    requires(V& visitor, const PathNode& path, const TextNode& text, const ImageNode& image,
             const MarkersNode& markers, const GroupNode& group) {
      visitor(path);
      visitor(text);
      visitor(image);
      visitor(markers);
      { visitor.enter_group(group) } -> std::convertible_to<bool>;
      visitor.leave_group(group);
    } && !std::is_invocable_v<V&, const scene_walk_detail::NotANodeKind&>;

template <SceneVisitor Visitor>
void walk_scene(std::span<const SceneNode> nodes, Visitor& visitor) {
  // Where to resume in the parent's list once an entered group's children are done.
  struct Resume {
    const SceneNode* next;
    const SceneNode* end;
    const GroupNode* group;  // the group that list belongs to; null at the top
  };
  std::vector<Resume> outer;
  const SceneNode* next = nodes.data();
  const SceneNode* end = next + nodes.size();
  const GroupNode* group = nullptr;
  for (;;) {
    while (next == end) {
      if (outer.empty()) return;
      visitor.leave_group(*group);
      next = outer.back().next;
      end = outer.back().end;
      group = outer.back().group;
      outer.pop_back();
    }
    const SceneNode& node = *next++;
    const GroupNode* entered = std::visit(
        Overloaded{
            [&](const PathNode& n) -> const GroupNode* { visitor(n); return nullptr; },
            [&](const TextNode& n) -> const GroupNode* { visitor(n); return nullptr; },
            [&](const ImageNode& n) -> const GroupNode* { visitor(n); return nullptr; },
            [&](const MarkersNode& n) -> const GroupNode* { visitor(n); return nullptr; },
            [&](const GroupNode& n) -> const GroupNode* {
              return visitor.enter_group(n) ? &n : nullptr;
            },
        },
        static_cast<const SceneNode::variant&>(node));
    if (entered != nullptr) {
      outer.push_back({next, end, group});
      group = entered;
      next = entered->children.data();
      end = next + entered->children.size();
    }
  }
}

template <SceneVisitor Visitor>
void walk_scene(const SceneNode& node, Visitor& visitor) {
  walk_scene(std::span<const SceneNode>(&node, 1), visitor);
}

// The transform of the nodes being visited, for visitors that need one: the base transform
// composed with the transform of every group entered, outermost first (a group's own transform
// applied to its children first). Call enter() from enter_group once the group is entered, and
// leave() from leave_group.
class GroupTransforms {
 public:
  explicit GroupTransforms(const Affine& base = {}) : current_(base) {}

  const Affine& current() const { return current_; }
  void enter(const GroupNode& group) {
    outer_.push_back(current_);
    current_ = current_.then_after(group.transform);
  }
  void leave() {
    current_ = outer_.back();
    outer_.pop_back();
  }

 private:
  Affine current_;
  std::vector<Affine> outer_;
};

}  // namespace tarnwick
