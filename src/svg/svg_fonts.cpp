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
      const void* key = run.font_bytes.get();
      const auto [entry, inserted] = table.index_of.try_emplace(key, table.faces.size());
      if (!inserted) continue;
      table.faces.push_back({key, "TarnwickFont" + std::to_string(entry->second)});
      table.style += "@font-face{font-family:'" + table.faces.back().family +
                     "';src:url(data:font/ttf;base64,";
      if (run.font_bytes) append_base64(table.style, *run.font_bytes);
      table.style += ") format('truetype');}\n";
    }
  }
}

}  // namespace

SvgFontTable collect_font_faces(std::span<const SceneNode> nodes) {
  SvgFontTable table;
  collect(nodes, table);
  return table;
}

}  // namespace tarnwick::svg
