/*
 * Puts the method records of each area into one fixed order, for the module's functions and for
 * the Scene class. Both public functions pass a fixed list of names and the area tables to
 * order_records. order_records walks the names in order and collects a pointer to every record
 * whose name matches. It calls raise_fault when the matches do not account for every record in the
 * sources. The function list is built once into a static vector of pointers. The Scene table is
 * built once into a static vector of copied records, ended by a zeroed record, and its data
 * pointer is handed out.
 */
#include "py/registry.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/fault.h"

namespace tarnwick::py {

namespace {

// The static_assert below pins the count at 46, so adding or removing a name here also means
// changing that number.
constexpr std::array kModuleFunctionOrder = {
    "nice_ticks", "cube_screen_bbox", "project3d", "solve_layout", "data_range",
    "positive_range", "paired_range", "offset_range", "histogram", "map_colors",
    "scenes_to_gif", "scenes_to_apng", "set_sans_serif", "get_sans_serif",
    "set_mathtext_fontset", "get_mathtext_fontset", "resolved_font_name",
    "resolved_font_variants", "body_font_bytes", "contour_lines", "contourf_image", "hist2d",
    "gaussian_kde", "hexbin", "colormap_table", "colormap_table_from_stops",
    "categorical_palette", "list_colormaps", "list_palettes", "colormap_rgba_lut",
    "srgb_to_oklab", "oklab_to_srgb", "srgb_to_oklch", "oklch_to_srgb", "srgb_to_lab",
    "lab_to_srgb", "srgb_to_xyz", "xyz_to_srgb", "srgb_to_linear", "linear_to_srgb",
    "srgb_to_cam16ucs", "cam16ucs_to_srgb", "cam16ucs_distance", "simulate_cvd",
    "cvd_safety_ratio", "perceptual_uniformity",
};
static_assert(kModuleFunctionOrder.size() == 46);

constexpr std::array kSceneMethodOrder = {
    "add_path", "add_band_xform", "add_line_xform", "add_markers_xform",
    "add_markers_xform_colored", "add_colormapped_image", "add_text", "add_math",
    "measure_math", "missing_glyphs", "math_unknown_commands", "add_image", "begin_group",
    "end_group", "measure_text", "font_vmetrics", "text_decorations", "to_pdf", "to_svg",
    "to_png",
};
static_assert(kSceneMethodOrder.size() == 20);

// The result follows the order of the names, not of the sources: for each name every source is
// scanned, and each matching record is appended. A listed name that no source holds is skipped
// without error. A record whose name is not listed is never matched, so matched falls below total
// and raise_fault is called. For example, 46 names against sources holding 47 records give 46
// matches against 47 records.
template <std::size_t N>
std::vector<PyMethodDef*> order_records(const std::array<const char*, N>& order,
                                        std::initializer_list<std::span<PyMethodDef>> sources,
                                        const char* what) {
  std::vector<PyMethodDef*> ordered;
  std::size_t matched = 0;
  for (const char* name : order) {
    for (auto source : sources) {
      for (PyMethodDef& record : source) {
        if (std::strcmp(record.ml_name, name) == 0) {
          ordered.push_back(&record);
          ++matched;
        }
      }
    }
  }
  std::size_t total = 0;
  for (auto source : sources) total += source.size();
  if (matched != total) {
    raise_fault(std::string("a ") + what + " record is missing from the registration order");
  }
  return ordered;
}

}  // namespace

// The vector is built on the first call, and C++ initialises a function-local static only once.
// Every later call returns a span over that same vector.
std::span<PyMethodDef* const> ordered_module_functions() {
  static const std::vector<PyMethodDef*> ordered = order_records(
      kModuleFunctionOrder,
      {plot_module_functions(), color_module_functions(), font_module_functions(),
       export_module_functions()},
      "module function");
  return ordered;
}

PyMethodDef* scene_method_table() {
  // The records are copied into one contiguous vector, and nothing changes the vector after it is
  // built. This is why the pointer from data() can be handed out for the class.
  static std::vector<PyMethodDef> table = [] {
    std::vector<PyMethodDef> records;
    for (PyMethodDef* record :
         order_records(kSceneMethodOrder,
                       {scene_builder_methods(), scene_text_methods(), scene_math_methods(),
                        scene_group_methods(), scene_pdf_methods(), scene_svg_methods(),
                        scene_png_methods()},
                       "Scene method")) {
      records.push_back(*record);
    }
    // Python method tables end with a record whose ml_name is null, and this appended zeroed
    // record is that end marker.
    records.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    return records;
  }();
  return table.data();
}

}  // namespace tarnwick::py
