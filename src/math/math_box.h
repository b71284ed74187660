#pragma once
// The pieces every step of math layout hands around: boxes of drawable items, the atoms of a math
// list, and the codes of atom classes, limit placement and math alphabets.
//
// Lengths are points in 32-bit floats. Box coordinates start at the left end of the baseline, x
// to the right and y downwards, so a glyph's ascent lies at negative y.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/geometry.h"
#include "core/payload.h"
#include "core/scene.h"

namespace tarnwick::math {

// TeX's atom classes; the order is the index order of the spacing table.
enum class AtomClass : std::uint8_t { Ord = 0, Op, Bin, Rel, Open, Close, Punct, Inner };

enum class LimitsMode : std::uint8_t {
  Side = 0,        // scripts at the side
  AboveBelow = 1,  // limits above and below
  Default = 2,     // above and below only for an Op atom in display mode
};

// The alphabet plain characters are set in.
enum class MathStyle : std::uint8_t {
  Default = 0,
  Upright = 1,
  Bold = 2,
  Italic = 3,  // the same as Default
  BoldItalic = 4,
  DoubleStruck = 5,
  Script = 6,
  Fraktur = 7,
  SansSerif = 8,
  SansSerifBold = 9,
  Monospace = 10,
};

// The glyph at one end of a box, kept so that scripts can apply the MATH cut-in kerns. Only a
// glyph drawn from the math face itself sets from_math_face; the other fields matter only then.
struct EdgeGlyph {
  bool from_math_face = false;
  std::uint16_t glyph_id = 0;
  float size = 0;
  bool operator==(const EdgeGlyph&) const = default;
};

// Items without a colour are drawn in the colour of the add_math call.
struct GlyphRunItem {
  ShapedRun run;
  float dx = 0, dy = 0;  // the run's origin in box coordinates
  std::optional<Rgba8> color;
};
struct FilledPathItem {
  Path path;
  std::optional<Rgba8> color;
};
struct StrokedPathItem {
  Path path;
  float width = 0;
  std::optional<Rgba8> color;
};
using MathItem = std::variant<GlyphRunItem, FilledPathItem, StrokedPathItem>;

// The colour slot of any item kind.
std::optional<Rgba8>& item_color(MathItem& item);

// The items of a box in drawing order. Items can be added at either end in constant time, and
// joining two lists moves only the shorter one, so a large box that is wrapped again and again
// (a script on a script, a group in a group) is not copied at every level.
class ItemList {
 public:
  template <class List, class Item>
  class Iterator {
   public:
    using difference_type = std::ptrdiff_t;
    using value_type = MathItem;
    Iterator() = default;
    Iterator(List* list, std::size_t index) : list_(list), index_(index) {}
    Item& operator*() const { return (*list_)[index_]; }
    Item* operator->() const { return &(*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    List* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = Iterator<ItemList, MathItem>;
  using const_iterator = Iterator<const ItemList, const MathItem>;

  std::size_t size() const { return front_.size() + back_.size(); }
  bool empty() const { return front_.empty() && back_.empty(); }
  MathItem& operator[](std::size_t i) {
    return i < front_.size() ? front_[front_.size() - 1 - i] : back_[i - front_.size()];
  }
  const MathItem& operator[](std::size_t i) const {
    return i < front_.size() ? front_[front_.size() - 1 - i] : back_[i - front_.size()];
  }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void push_back(MathItem item) { back_.push_back(std::move(item)); }
  // Room for `count` more items at the end, used by append before it would move this list.
  void reserve_back(std::size_t count) { back_.reserve(back_.size() + count); }
  void push_front(MathItem item) { front_.push_back(std::move(item)); }
  // Moves every item of `other` after (or before) this list's items.
  void append(ItemList&& other);
  void prepend(ItemList&& other);

 private:
  std::vector<MathItem> front_;  // the first items, in reverse order
  std::vector<MathItem> back_;   // the rest, in order
};

struct MathBox {
  ItemList items;
  EdgeGlyph first;
  EdgeGlyph last;
  float width = 0;
  float ascent = 0;  // above the baseline, positive up
  float depth = 0;   // below the baseline, positive down
  float italic = 0;  // italic correction of the right end
};

struct MathAtom {
  MathBox box;
  bool explicit_space = false;  // the explicit spacing commands: no glue, skipped as neighbour
  LimitsMode limits = LimitsMode::Default;
  AtomClass atom_class = AtomClass::Ord;
};

// Moves the box's items into `items`, each shifted by (dx, dy): a run's offset grows by the
// shift in 32-bit floats, path points by the shift widened to 64 bits.
void append_box_at(ItemList& items, MathBox&& box, float dx, float dy);

// Sets `part` beside what `box` holds: its items go on the baseline at `pen`, the box's ascent and
// depth grow to hold it, and the pen moves past its width. The box's width and end glyphs are the
// caller's to set.
void append_on_baseline(MathBox& box, MathBox&& part, float& pen);

// The path with every point moved by (dx, dy).
Path translate_path(const Path& path, double dx, double dy);

}  // namespace tarnwick::math
