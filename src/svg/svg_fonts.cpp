/*
 * Builds a document's font table by walking the scene with a FontCollection visitor. The first run
 * that holds a given buffer gives it the next index, a family name made from that index, and an
 * @font-face rule carrying the bytes as base64. Later runs with the same buffer add nothing, so
 * each buffer's bytes are written once.
 */
#include <string>

#include "common/base64.h"
#include "core/scene_walk.h"
#include "svg/svg_writer.h"

namespace tarnwick::svg {

namespace {

// Text nodes add their runs' buffers; the other kinds carry no font.
class FontCollection {
 public:
  explicit FontCollection(SvgFontTable& table) : table_(table) {}

  void operator()(const PathNode&) {}
  void operator()(const ImageNode&) {}
  void operator()(const MarkersNode&) {}
  void operator()(const TextNode& text) {
    for (const ShapedRun& run : text.runs) add(run.font_bytes);
  }
  // Returning true descends into every group, so runs nested in groups are collected too.
  bool enter_group(const GroupNode&) { return true; }
  void leave_group(const GroupNode&) {}

 private:
  void add(const SharedBytes& bytes) {
    const void* key = bytes.get();
    // The candidate index is faces.size() before the push, so the first new buffer becomes
    // TarnwickFont0 and the second TarnwickFont1.
    const auto [entry, inserted] = table_.index_of.try_emplace(key, table_.faces.size());
    if (!inserted) return;
    table_.faces.push_back({key, "TarnwickFont" + std::to_string(entry->second)});
    table_.style += "@font-face{font-family:'" + table_.faces.back().family +
                    "';src:url(data:font/ttf;base64,";
    // A null buffer still gets a face and a rule, whose data URL is then empty.
    if (bytes) append_base64(table_.style, *bytes);
    table_.style += ") format('truetype');}\n";
  }

  SvgFontTable& table_;
};

}  // namespace

SvgFontTable collect_font_faces(std::span<const SceneNode> nodes) {
  SvgFontTable table;
  FontCollection collection(table);
  walk_scene(nodes, collection);
  return table;
}

}  // namespace tarnwick::svg
