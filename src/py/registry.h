#pragma once
// Where the module's functions and the Scene methods come from. Each area of the module keeps its
// own table of method records (a static array of PyMethodDef) and exposes it here; the module
// registers module functions, and builds the Scene method table, in the fixed orders of
// registry.cpp. A record whose name is missing from those orders is a fault at import.

#include <span>

#include "py/binding/python.h"

namespace tarnwick::py {

// Module functions, by area.
std::span<PyMethodDef> plot_module_functions();     // ticks, layout, ranges, statistics, 3-D
std::span<PyMethodDef> color_module_functions();    // colour science, colormaps, map_colors
std::span<PyMethodDef> font_module_functions();     // font settings and resolved faces
std::span<PyMethodDef> export_module_functions();   // animated GIF and PNG

// Scene methods, by area.
std::span<PyMethodDef> scene_group_methods();       // begin_group, end_group
std::span<PyMethodDef> scene_builder_methods();     // paths, lines, bands, markers, images
std::span<PyMethodDef> scene_text_methods();        // text nodes and measurements
std::span<PyMethodDef> scene_math_methods();        // math labels
std::span<PyMethodDef> scene_png_methods();         // to_png
std::span<PyMethodDef> scene_svg_methods();         // to_svg
std::span<PyMethodDef> scene_pdf_methods();         // to_pdf

// The module functions in registration order (only those whose body exists).
std::span<PyMethodDef* const> ordered_module_functions();
// The Scene method table in class order, terminated by a zeroed record.
PyMethodDef* scene_method_table();

}  // namespace tarnwick::py
