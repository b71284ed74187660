#pragma once
// The SVG writer: one document per call, built as text in a single pass over a scene's root
// list. Text stays text, with every font it uses embedded whole as a font-face rule under a
// family name of the document's own; a run is placed glyph by glyph where each glyph draws one
// character, and otherwise by its start and width for the reader to shape. Images become PNG
// data URLs at the embedded-raster size; a marker node is one template in the definitions placed
// by `use` elements.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "core/scene.h"

namespace tarnwick::svg {

// One embedded font: the identity of its shared byte buffer and its family in the document.
struct SvgFontFace {
  const void* key;
  std::string family;  // "TarnwickFont{index}"
};

// The fonts of one document: two runs share an entry exactly when they hold the same buffer.
struct SvgFontTable {
  std::vector<SvgFontFace> faces;
  std::unordered_map<const void*, std::size_t> index_of;  // key -> index in faces
  std::string style;  // one @font-face rule per entry, in table order

  // The family of a run's buffer, which must have been collected.
  const std::string& family_of(const SharedBytes& bytes) const {
    return faces[index_of.at(bytes.get())].family;
  }
};

// Walks the nodes depth first and embeds every font buffer the first time a run uses it, runs
// without glyphs included.
SvgFontTable collect_font_faces(std::span<const SceneNode> nodes);

// "M x y L x y Q … C … Z", each coordinate with `decimals` decimals (three in an ordinary
// figure), groups separated by one space.
void svg_path_data(std::string& out, const Path& path, int decimals);

// The whole document for the scene's root list; `dpi` sets the resolution of embedded images.
// Fails only with the MemoryError of an embedded image's buffer that the system refuses.
Result<std::string> write_svg_document(const Scene& scene, double dpi);

}  // namespace tarnwick::svg
