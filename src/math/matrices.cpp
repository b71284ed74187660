/*
 * Lays out the matrix and cases environments. The body is split into cells at top-level "&" and
 * "\\", and each cell is parsed and packed on its own. The cells are then set in a grid whose
 * centre lies on the math axis, and known names are wrapped in their delimiters, while other names
 * keep a bare grid. The result is an Inner atom, and parsing resumes after the matching \end.
 */
#include "math/matrices.h"

#include <algorithm>

#include "math/delimiters.h"
#include "math/source_scan.h"

namespace tarnwick::math {

namespace {

struct EnvironmentDelimiters {
  char32_t left;
  char32_t right;
  bool left_aligned;
};

// Only these six names get delimiters; cases has none on the right and sets its cells flush left.
std::optional<EnvironmentDelimiters> environment_delimiters(std::string_view name) {
  if (name == "pmatrix") return EnvironmentDelimiters{U'(', U')', false};
  if (name == "bmatrix") return EnvironmentDelimiters{U'[', U']', false};
  if (name == "Bmatrix") return EnvironmentDelimiters{U'{', U'}', false};
  if (name == "vmatrix") return EnvironmentDelimiters{U'|', U'|', false};
  if (name == "Vmatrix") return EnvironmentDelimiters{0x2016, 0x2016, false};
  if (name == "cases") return EnvironmentDelimiters{U'{', kNoDelimiter, true};
  return std::nullopt;
}

bool is_blank(const MathContext& context, std::size_t start, std::size_t end) {
  for (std::size_t p = start; p < end; ++p) {
    if (context.at(p) != U' ') return false;
  }
  return true;
}

// Rows may hold different numbers of cells. Each column takes the widest cell in any row, and each
// row takes the largest ascent and depth among its cells.
MathBox matrix_box(const MathContext& context, std::vector<std::vector<MathBox>>&& rows, float size,
                   bool left_aligned) {
  MathBox box;
  if (rows.empty()) return box;
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  std::vector<float> column_width(columns, 0.0f);
  std::vector<float> row_ascent(rows.size(), 0.0f), row_depth(rows.size(), 0.0f);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      column_width[j] = std::max(column_width[j], rows[i][j].width);
      row_ascent[i] = std::max(row_ascent[i], rows[i][j].ascent);
      row_depth[i] = std::max(row_depth[i], rows[i][j].depth);
    }
  }
  // Gaps and the margin are fixed fractions of the size, not font constants.
  const float row_gap = 0.35f * size, column_gap = 0.6f * size, margin = 0.16f * size;
  float ascent_sum = 0, depth_sum = 0, width_sum = 0;
  for (const float a : row_ascent) ascent_sum += a;
  for (const float d : row_depth) depth_sum += d;
  for (const float w : column_width) width_sum += w;
  // rows is non-empty here, so rows.size() - 1 does not wrap.
  const float height =
      ascent_sum + depth_sum + row_gap * static_cast<float>(rows.size() - 1);
  const float axis = context.constants().axis(size);

  box.width = 2 * margin + width_sum + column_gap * static_cast<float>(columns - 1);
  // Example: two rows of ascent 6 and depth 2, size 10, axis 2.5. The height is 12 + 4 + 3.5 =
  // 19.5, so the ascent is 12.25 and the depth 7.25.
  box.ascent = axis + height / 2;
  box.depth = std::max(height / 2 - axis, 0.0f);
  // top walks down from the grid's upper edge (negative y is up), and each row's baseline lies its
  // ascent below it.
  float top = -(axis + height / 2);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const float baseline = top + row_ascent[i];
    float x = margin;
    for (std::size_t j = 0; j < rows[i].size(); ++j) {
      MathBox& cell = rows[i][j];
      // A centred cell gets half its column's spare width on each side.
      const float cell_x = left_aligned ? x : x + (column_width[j] - cell.width) / 2;
      append_box_at(box.items, std::move(cell), cell_x, baseline);
      x += column_width[j] + column_gap;
    }
    top = top + row_ascent[i] + row_depth[i] + row_gap;
  }
  return box;
}

}  // namespace

CellRows split_environment_cells(const MathContext& context, std::size_t start, std::size_t end) {
  CellRows rows;
  std::vector<CellRange> row;
  std::size_t cell_start = start;
  long braces = 0;
  std::size_t environments = 0;  // nested \begin … \end: their separators are their own
  for (std::size_t p = start; p < end;) {
    const char32_t c = context.at(p);
    // Separators count only at brace depth zero and outside nested environments, so a matrix
    // inside a cell keeps its own cells.
    const bool outer = braces == 0 && environments == 0;
    if (c == U'{' || c == U'}') {
      braces += c == U'{' ? 1 : -1;
      ++p;
    } else if (c == U'&' && outer) {
      row.push_back({cell_start, p});
      cell_start = ++p;
    } else if (c == U'\\' && outer && p + 1 < end && context.at(p + 1) == U'\\') {
      row.push_back({cell_start, p});
      rows.push_back(std::move(row));
      row.clear();
      p += 2;
      cell_start = p;
    } else if (c == U'\\') {
      // Other control words are skipped whole, which lets \begin and \end be counted.
      const ControlWord word = read_control_word(context, p);
      if (word.name == "begin") {
        ++environments;
      } else if (word.name == "end" && environments > 0) {
        --environments;
      }
      p = word.next;
    } else {
      ++p;
    }
  }
  // The last cell is kept unless it is blank and the row is empty, so a trailing "\\" adds no
  // empty row. An all-blank body yields no rows and an empty box.
  if (!(is_blank(context, cell_start, end) && row.empty())) {
    row.push_back({cell_start, std::max(cell_start, end)});
    rows.push_back(std::move(row));
  }
  return rows;
}

AtomResult environment_atom(MathContext& context, std::size_t position, std::size_t end,
                            const ListParams& params) {
  const ArgumentExtent name_source = next_argument_extent(context, position, end);
  const std::string name = source_text(context, name_source.start, name_source.end);
  // The body runs to the \end at its own nesting level, or to `end` without one.
  const ClosingWord body =
      find_closing_word(context, name_source.next, end, "begin", "end", true)
          .value_or(ClosingWord{end, end});

  std::vector<std::vector<MathBox>> rows;
  // Every cell is parsed with the environment's own style, level and size.
  for (const auto& cells : split_environment_cells(context, name_source.next, body.at)) {
    std::vector<MathBox> row;
    row.reserve(cells.size());
    for (const CellRange& cell : cells) {
      row.push_back(parse_and_pack(context, cell.start, cell.end, params));
    }
    rows.push_back(std::move(row));
  }
  const auto delimiters = environment_delimiters(name);
  MathBox box = matrix_box(context, std::move(rows), params.size,
                           delimiters && delimiters->left_aligned);
  if (delimiters) {
    box = delimited_box(context, std::move(box), delimiters->left, delimiters->right, params.size);
  }
  // Without an \end, body.next is `end`, so the environment takes the rest of the range.
  return {MathAtom{std::move(box), false, LimitsMode::Default, AtomClass::Inner}, body.next};
}

}  // namespace tarnwick::math
