#pragma once
// The PDF back end: a scene drawn onto the one page of a PDF document, node by node, with its
// text as embedded fonts, its images at the embedded-raster size, uncoloured markers as one
// reused form, group opacity as transparency groups, and optionally tagged as one Figure.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/error.h"
#include "core/geometry.h"
#include "core/scene.h"
#include "core/scene_walk.h"
#include "pdf/document.h"
#include "pdf/page_reach.h"

namespace tarnwick::pdf {

// The state of one export, passed down the node walk.
struct PdfRenderContext {
  // One writer font per shared font buffer, keyed by the buffer's address.
  std::unordered_map<const void*, FontHandle> font_cache;
  // The product of the transforms of the groups being drawn (for the embedded-raster size).
  GroupTransforms transform;
  double dpi = 200;
  // The page, in whose space geometry far off it is cut and placements off it are skipped.
  PageArea page;
};

// to_pdf's work once its arguments are converted: the document bytes, or the ValueError
// message. `title` and `alt` are used only when `tagged` is set (alt None means "figure").
Result<std::vector<std::uint8_t>> export_scene_pdf(const Scene& scene, bool tagged,
                                                   std::optional<std::string_view> title,
                                                   std::optional<std::string_view> alt, double dpi,
                                                   DocumentSettings settings = {});

// Checks the page size, draws the root list onto the page and, when `alt` is given, tags the
// content as one Figure with that alternative text.
Status render_pdf_page(PdfDocument& document, const Scene& scene,
                       std::optional<std::string_view> alt, double dpi);

// The writer's path of the elements in 32-bit floats; none when there is no segment or a
// coordinate is not finite as a 32-bit float.
std::optional<PdfPath> pdf_path_from_elements(const Path& elements);

// The dash pattern is kept only where the raster draws it (core/stroke_dash.h); otherwise the
// stroke is solid.
Stroke pdf_stroke_from_spec(const StrokeSpec& spec);

}  // namespace tarnwick::pdf
