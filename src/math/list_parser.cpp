#include "math/list_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "math/atom_parser.h"
#include "math/glyph_boxes.h"
#include "math/scripts.h"
#include "math/source_scan.h"

namespace tarnwick::math {

namespace {

// TeX's inter-atom spacing, [left class][right class]: n > 0 is glue of size × (n + 2) / 18
// (thin, medium, thick), −n the same glue at script level 0 only, 0 none.
constexpr std::array<std::array<std::int8_t, 8>, 8> kSpacing = {{
    // Ord Op Bin Rel Open Close Punct Inner
    {0, 1, -2, -3, 0, 0, 0, -1},       // Ord
    {1, 1, 0, -3, 0, 0, 0, -1},        // Op
    {-2, -2, 0, 0, -2, 0, 0, -2},      // Bin
    {-3, -3, 0, 0, -3, 0, 0, -3},      // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},          // Open
    {0, 1, -2, -3, 0, 0, 0, -1},       // Close
    {-1, -1, 0, -1, -1, -1, -1, -1},   // Punct
    {-1, 1, -2, -3, -1, 0, -1, -1},    // Inner
}};

// Counts the lists being parsed; see kMaxNesting.
class NestingGuard {
 public:
  explicit NestingGuard(MathContext& context) : context_(context) { ++context_.nesting; }
  ~NestingGuard() { --context_.nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool too_deep() const { return context_.nesting > kMaxNesting; }

 private:
  MathContext& context_;
};

MathAtom character_atom(MathContext& context, char32_t c, const ListParams& params) {
  const char32_t drawn = c == U'*' ? 0x2217 : c == U'-' ? 0x2212 : c;
  return MathAtom{math_alphanumeric_glyph(context, drawn, params.style, params.size), false,
                  LimitsMode::Default, character_class(c)};
}

// Past the nesting limit: every character but the space as a plain character, nothing parsed.
std::vector<MathAtom> flat_atoms(MathContext& context, std::size_t start, std::size_t end,
                                 const ListParams& params) {
  std::vector<MathAtom> atoms;
  atoms.reserve(end > start ? end - start : 0);
  for (std::size_t p = start; p < end && p < context.size(); ++p) {
    if (context.at(p) != U' ') atoms.push_back(character_atom(context, context.at(p), params));
  }
  return atoms;
}

bool is_style_word(const std::string& name) {
  return name == "textstyle" || name == "scriptstyle" || name == "scriptscriptstyle";
}

// A superscript or subscript at `sign` (and the other one when it follows), attached to the last
// atom of the list, or to an empty nucleus. Returns the position after the last script read.
std::size_t parse_scripts(MathContext& context, std::vector<MathAtom>& atoms, std::size_t sign,
                          std::size_t end, const ListParams& params) {
  MathAtom nucleus;
  if (!atoms.empty()) {
    nucleus = std::move(atoms.back());
    atoms.pop_back();
  }
  const auto [level, size] = next_script_level(context.constants(), params.level, params.size);
  const ListParams script_params{params.style, level, false, size};
  std::optional<MathBox> superscript, subscript;
  const auto read_script = [&](std::size_t at) {
    const ArgumentExtent argument = next_argument_extent(context, at + 1, end);
    MathBox box = parse_and_pack(context, argument.start, argument.end, script_params);
    (context.at(at) == U'^' ? superscript : subscript) = std::move(box);
    return argument.next;
  };
  std::size_t next = read_script(sign);
  std::size_t p = next;
  while (p < end && context.at(p) == U' ') ++p;
  if (p < end && (context.at(p) == U'^' || context.at(p) == U'_') && context.at(p) != context.at(sign)) {
    next = read_script(p);
  }

  const bool limits = nucleus.limits == LimitsMode::AboveBelow ||
                      (nucleus.limits == LimitsMode::Default && nucleus.atom_class == AtomClass::Op &&
                       params.display);
  const ScriptMetrics metrics = script_metrics(context.constants(), params.size);
  MathBox placed =
      limits ? place_limits(std::move(nucleus.box), std::move(superscript), std::move(subscript),
                            metrics)
             : place_side_scripts(context, std::move(nucleus.box), std::move(superscript),
                                  std::move(subscript), metrics);
  atoms.push_back(MathAtom{std::move(placed), false, LimitsMode::Default, nucleus.atom_class});
  return next;
}

// The Bin-to-Ord rule: a Bin with nothing before it, after Op, Bin, Rel, Open or Punct, with
// nothing after it, or before Rel, Close or Punct becomes Ord. Explicit spaces are not neighbours.
void bin_to_ord(std::vector<MathAtom>& atoms) {
  const std::size_t n = atoms.size();
  // next_atom[i]: the first atom at or after i that is not an explicit space (n: none).
  std::vector<std::size_t> next_atom(n + 1, n);
  for (std::size_t i = n; i-- > 0;) next_atom[i] = atoms[i].explicit_space ? next_atom[i + 1] : i;
  std::optional<std::size_t> previous;
  for (std::size_t i = 0; i < n; ++i) {
    MathAtom& atom = atoms[i];
    if (atom.explicit_space) continue;
    if (atom.atom_class == AtomClass::Bin) {
      const std::size_t next = next_atom[i + 1];
      const auto before = previous ? std::optional(atoms[*previous].atom_class) : std::nullopt;
      const auto after = next < n ? std::optional(atoms[next].atom_class) : std::nullopt;
      const bool ord_before = !before || *before == AtomClass::Op || *before == AtomClass::Bin ||
                              *before == AtomClass::Rel || *before == AtomClass::Open ||
                              *before == AtomClass::Punct;
      const bool ord_after = !after || *after == AtomClass::Rel || *after == AtomClass::Close ||
                             *after == AtomClass::Punct;
      if (ord_before || ord_after) atom.atom_class = AtomClass::Ord;
    }
    previous = i;
  }
}

}  // namespace

AtomClass character_class(char32_t c) {
  switch (c) {
    case U'!':
    case U')':
    case U']': return AtomClass::Close;
    case U'*':
    case U'+':
    case U'-': return AtomClass::Bin;
    case U'<':
    case U'=':
    case U'>': return AtomClass::Rel;
    case U'(':
    case U'[': return AtomClass::Open;
    case U',':
    case U';': return AtomClass::Punct;
    default: return AtomClass::Ord;
  }
}

std::vector<MathAtom> parse_math_list(MathContext& context, std::size_t start, std::size_t end,
                                      ListParams params) {
  const NestingGuard nesting(context);
  if (nesting.too_deep()) return flat_atoms(context, start, end, params);

  std::vector<MathAtom> atoms;
  std::size_t p = start;
  while (p < end) {
    const char32_t c = context.at(p);
    if (c == U' ') {
      ++p;
    } else if (c == U'\\') {
      ControlWord word = read_control_word(context, p);
      if (word.name == "displaystyle") {
        params.display = true;
        p = word.next;
      } else if (is_style_word(word.name)) {
        params.display = false;
        p = word.next;
      } else if (word.name == "limits" || word.name == "nolimits") {
        if (!atoms.empty()) {
          atoms.back().limits = word.name == "limits" ? LimitsMode::AboveBelow : LimitsMode::Side;
        }
        p = word.next;
      } else {
        AtomResult result = parse_math_atom(context, word, end, params);
        if (result.atom) atoms.push_back(std::move(*result.atom));
        p = result.next;
      }
    } else if (c == U'^' || c == U'_') {
      p = parse_scripts(context, atoms, p, end, params);
    } else if (c == U'{') {
      const auto close = matching_brace(context, p, end);
      const std::size_t inner_end = close ? *close : end;
      MathBox group = parse_and_pack(context, p + 1, inner_end, params);
      atoms.push_back(MathAtom{std::move(group), false, LimitsMode::Default, AtomClass::Ord});
      p = close ? *close + 1 : end;
    } else {
      atoms.push_back(character_atom(context, c, params));
      ++p;
    }
  }
  return atoms;
}

MathBox hpack_atoms(std::vector<MathAtom>&& atoms, int level, float size) {
  MathBox box;
  if (atoms.empty()) return box;
  bin_to_ord(atoms);
  box.first = atoms.front().box.first;
  box.last = atoms.back().box.last;
  box.italic = atoms.back().box.italic;
  // Room for every item at once, unless one atom holds most of them: its list is then taken over
  // whole and the others join it at either end.
  std::size_t item_count = 0, largest = 0;
  for (const MathAtom& atom : atoms) {
    item_count += atom.box.items.size();
    largest = std::max(largest, atom.box.items.size());
  }
  if (2 * largest <= item_count) box.items.reserve_back(item_count);
  float x = 0;
  std::optional<AtomClass> previous;
  for (MathAtom& atom : atoms) {
    if (!atom.explicit_space) {
      if (previous) {
        const int entry = kSpacing[static_cast<std::size_t>(*previous)]
                                  [static_cast<std::size_t>(atom.atom_class)];
        if (entry > 0 || (entry < 0 && level == 0)) {
          x += size * static_cast<float>(std::abs(entry) + 2) / 18.0f;
        }
      }
      previous = atom.atom_class;
    } else {
      previous.reset();
    }
    append_on_baseline(box, std::move(atom.box), x);
  }
  box.width = x;
  return box;
}

MathBox parse_and_pack(MathContext& context, std::size_t start, std::size_t end, ListParams params) {
  return hpack_atoms(parse_math_list(context, start, end, params), params.level, params.size);
}

}  // namespace tarnwick::math
