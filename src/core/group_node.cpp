// Copying and releasing group subtrees without recursion on the native stack.
#include <utility>
#include <variant>
#include <vector>

#include "common/overloaded.h"
#include "core/scene.h"
#include "core/scene_walk.h"

namespace tarnwick {

namespace {

// Rebuilds the visited nodes into a list, level by level: the top of `lists` is the children
// list of the group copied last, the one being filled.
class TreeCopy {
 public:
  explicit TreeCopy(std::vector<SceneNode>& target) : lists_{&target} {}

  void operator()(const PathNode& node) { append(node); }
  void operator()(const TextNode& node) { append(node); }
  void operator()(const ImageNode& node) { append(node); }
  void operator()(const MarkersNode& node) { append(node); }

  bool enter_group(const GroupNode& group) {
    // The list's earlier elements may move as it grows, but none is referred to any more: only
    // the group appended last is filled, and its parent list grows again after it is left.
    SceneNode& copy =
        lists_.back()->emplace_back(GroupNode(static_cast<const GroupAttributes&>(group)));
    std::vector<SceneNode>& children = std::get<GroupNode>(copy).children;
    children.reserve(group.children.size());
    lists_.push_back(&children);
    return true;
  }
  void leave_group(const GroupNode&) { lists_.pop_back(); }

 private:
  template <class Leaf>
  void append(const Leaf& node) {
    lists_.back()->emplace_back(node);
  }

  std::vector<std::vector<SceneNode>*> lists_;
};

// The list of nodes a node owns: only groups have one.
std::vector<SceneNode>* owned_nodes(SceneNode& node) {
  using Owned = std::vector<SceneNode>*;
  return std::visit(Overloaded{
                        [](PathNode&) -> Owned { return nullptr; },
                        [](TextNode&) -> Owned { return nullptr; },
                        [](ImageNode&) -> Owned { return nullptr; },
                        [](MarkersNode&) -> Owned { return nullptr; },
                        [](GroupNode& group) -> Owned { return &group.children; },
                    },
                    static_cast<SceneNode::variant&>(node));
}

// Empties the children lists of every group below `children`, deepest last, so that when the
// list itself is destroyed each group it holds releases an empty list.
void release_nested_groups(std::vector<SceneNode>& children) noexcept {
  std::vector<std::vector<SceneNode>> pending;
  const auto detach_group_children = [&pending](std::vector<SceneNode>& list) {
    for (SceneNode& node : list) {
      std::vector<SceneNode>* owned = owned_nodes(node);
      if (owned != nullptr && !owned->empty()) pending.push_back(std::move(*owned));
    }
  };
  detach_group_children(children);
  while (!pending.empty()) {
    std::vector<SceneNode> list = std::move(pending.back());
    pending.pop_back();
    detach_group_children(list);
  }
}

}  // namespace

GroupNode::GroupNode(const GroupNode& other) : GroupAttributes(other) {
  children.reserve(other.children.size());
  TreeCopy copy(children);
  walk_scene(other.children, copy);
}

GroupNode& GroupNode::operator=(const GroupNode& other) {
  if (this != &other) *this = GroupNode(other);
  return *this;
}

GroupNode::~GroupNode() { release_nested_groups(children); }

}  // namespace tarnwick
