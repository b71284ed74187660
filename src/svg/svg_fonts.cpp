#include <string>

#include "common/base64.h"
#include "svg/svg_writer.h"

namespace tarnwick::svg {

namespace {

void collect(std::span<const SceneNode> nodes, SvgFontTable& table) {
  for (const SceneNode& node : nodes) {
    if (const auto* group = std::get_if<GroupNode>(&node)) {
      collect(group->children, table);
      continue;
    }
    const auto* text = std::get_if<TextNode>(&node);
    if (text == nullptr) continue;
    for (const ShapedRun& run : text->runs) {
      const auto [entry, inserted] = table.index_of.try_emplace(run.font_bytes.get(), table.index_of.size());
      if (!inserted) continue;
      table.style += "@font-face{font-family:'TarnwickFont" + std::to_string(entry->second) +
                     "';src:url(data:font/ttf;base64,";
      if (run.font_bytes) append_base64(table.style, *run.font_bytes);
      table.style += ") format('truetype');}\n";
    }
  }
}

}  // namespace

std::string SvgFontTable::family_of(const SharedBytes& bytes) const {
  return "TarnwickFont" + std::to_string(index_of.at(bytes.get()));
}

SvgFontTable collect_font_faces(std::span<const SceneNode> nodes) {
  SvgFontTable table;
  collect(nodes, table);
  return table;
}

}  // namespace tarnwick::svg
