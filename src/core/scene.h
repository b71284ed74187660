#pragma once
// The vector scene of one figure: a tree of nodes in points (origin top-left, y down), built call
// by call and read by the exporters. Nodes are never changed after they are appended, except
// that an open group's children grow until the group is ended.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "core/geometry.h"
#include "core/payload.h"

namespace tarnwick {

// Straight (not premultiplied) alpha; packed() gives r | g<<8 | b<<16 | a<<24.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  std::uint32_t packed() const {
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 |
           std::uint32_t{a} << 24;
  }
  static Rgba8 from_packed(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  }
  bool operator==(const Rgba8&) const = default;
};

enum class FillRule : std::uint8_t { NonZero = 0, EvenOdd = 1 };
enum class LineCap : std::uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : std::uint8_t { Miter = 0, Round = 1, Bevel = 2 };

// Keyword options never fail: an unrecognised word selects the default member.
LineCap parse_line_cap(std::string_view keyword);     // "round", "square", else Butt
LineJoin parse_line_join(std::string_view keyword);   // "miter", "bevel", else Round
FillRule parse_fill_rule(std::string_view keyword);   // "evenodd", else NonZero

struct StrokeSpec {
  std::optional<std::vector<float>> dash;  // dash and gap lengths in points, offset 0
  double width = 1.0;
  Rgba8 color;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Round;
};

struct ClipPath {
  Path path;
  FillRule fill_rule = FillRule::NonZero;
};

struct PathNode {
  Path path;
  std::optional<StrokeSpec> stroke;
  std::optional<Rgba8> fill;
  FillRule fill_rule = FillRule::NonZero;
};

struct TextNode {
  std::vector<ShapedRun> runs;
  double x = 0;  // baseline origin
  double y = 0;
  Rgba8 color;
};

struct ImageNode {
  ImageData image;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // destination, x0 <= x1 and y0 <= y1
};

struct MarkersNode {
  Path template_path;            // one marker drawn around the origin
  std::vector<Point> positions;  // device points
  std::optional<std::vector<Rgba8>> colors;  // one per position when present
  std::optional<StrokeSpec> stroke;
  std::optional<Rgba8> fill;
  FillRule fill_rule = FillRule::NonZero;
};

struct SceneNode;

// What a group applies to its children.
struct GroupAttributes {
  std::optional<ClipPath> clip;  // in the group's local coordinates
  Affine transform;              // relative to the parent
  float opacity = 1.0f;          // as given, not clamped
};

// A closed group; while it is open the same record sits on the scene's group stack. Groups nest
// without limit, so copying and releasing one work through its subtree with a stack on the heap
// (group_node.cpp): the default member-wise forms would recurse once per level on the native
// stack.
struct GroupNode : GroupAttributes {
  std::vector<SceneNode> children;

  GroupNode() = default;
  explicit GroupNode(const GroupAttributes& attributes) : GroupAttributes(attributes) {}
  GroupNode(const GroupNode& other);
  GroupNode(GroupNode&&) noexcept = default;
  GroupNode& operator=(const GroupNode& other);
  GroupNode& operator=(GroupNode&&) noexcept = default;
  ~GroupNode();
};
using GroupFrame = GroupNode;

struct SceneNode : std::variant<PathNode, TextNode, ImageNode, MarkersNode, GroupNode> {
  using variant::variant;
};

struct Scene {
  std::vector<SceneNode> root;
  double width = 0;
  double height = 0;
  std::vector<GroupFrame> groups;  // open groups, innermost last
};

// The append rule of every builder: into the innermost open group, else into the root list.
void append_node(Scene& scene, SceneNode node);

// Opens a group; nothing enters the tree until it is ended.
void push_group(Scene& scene, GroupFrame frame);

// Closes the innermost open group and appends it by the append rule; no-op with none open.
void end_group(Scene& scene);

// Most arcs a circle is ever given, whatever its radius (a bound on memory and time).
inline constexpr std::uint64_t kMaxCircleArcs = 1024;

// Appends a closed circle of cubic arcs, clockwise on the y-down page, starting at (cx + r, cy).
// Four arcs while |r| / tolerance stays below ~5100, then ⌈(q·1.1163)^(1/6)⌉ arcs, at most
// kMaxCircleArcs. A NaN radius gives MoveTo and Close only; an infinite one the four-arc shape.
void append_circle(Path& path, double cx, double cy, double r, double tolerance);

}  // namespace tarnwick
