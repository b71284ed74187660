// Scene builders: paths, lines, bands, markers and images.
#include <optional>
#include <string_view>
#include <vector>

#include "core/device_mapping.h"
#include "core/image_nodes.h"
#include "core/markers.h"
#include "core/path_builders.h"
#include "core/scene.h"
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/registry.h"
#include "py/scene_object.h"

namespace tarnwick::py {

namespace {

// Optional parameters: an omitted argument takes the default, a given one (None included) is
// converted under the parameter's name.
std::optional<double> f64_or(const Arguments& args, std::size_t i, double fallback) {
  return args.given(i) ? extract_f64(args[i], args.name(i)) : fallback;
}

std::optional<bool> bool_or(const Arguments& args, std::size_t i, bool fallback) {
  return args.given(i) ? extract_bool(args[i], args.name(i)) : fallback;
}

std::optional<std::string_view> str_or(const Arguments& args, std::size_t i,
                                       std::string_view fallback) {
  return args.given(i) ? extract_str(args[i], args.name(i)) : fallback;
}

// None or omitted: no colour.
std::optional<std::optional<Rgba8>> optional_rgba(const Arguments& args, std::size_t i) {
  if (!args.present(i)) return std::optional<Rgba8>();
  const auto color = extract_rgba(args[i], args.name(i));
  if (!color) return std::nullopt;
  return std::optional<Rgba8>(*color);
}

// Four float parameters in a row (ax, bx, ay, by or x, y, w, h), starting at `first`.
std::optional<std::array<double, 4>> extract_four_f64(const Arguments& args, std::size_t first) {
  std::array<double, 4> values{};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto value = extract_f64(args[first + k], args.name(first + k));
    if (!value) return std::nullopt;
    values[k] = *value;
  }
  return values;
}

// The x and y scale keywords at `first` and `first + 1`, with the coefficients, as one mapping.
std::optional<DeviceMapping> extract_mapping(const Arguments& args, std::size_t first,
                                             const std::array<double, 4>& coefficients) {
  const auto x_scale = str_or(args, first, "linear");
  if (!x_scale) return std::nullopt;
  const auto y_scale = str_or(args, first + 1, "linear");
  if (!y_scale) return std::nullopt;
  const auto [ax, bx, ay, by] = coefficients;
  return DeviceMapping::from_keywords(*x_scale, *y_scale, ax, bx, ay, by);
}

// dash, cap and join at `first`, `first + 1`, `first + 2`, completing the stroke options.
std::optional<StrokeOptions> extract_dash_cap_join(const Arguments& args, std::size_t first,
                                                   double width, std::string_view default_cap) {
  auto dash = extract_dash(args[first]);
  if (!dash) return std::nullopt;
  const auto cap = str_or(args, first + 1, default_cap);
  if (!cap) return std::nullopt;
  const auto join = str_or(args, first + 2, "round");
  if (!join) return std::nullopt;
  return StrokeOptions{std::move(*dash), width, parse_line_cap(*cap), parse_line_join(*join)};
}

PyObject* add_path_body(PyObject* self, const Arguments& args) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  const auto points = named(
      to_list(args[0],
              [](PyObject* item) -> std::optional<Point> {
                const auto xy = to_tuple<2>(item, to_f64);
                if (!xy) return std::nullopt;
                return Point{(*xy)[0], (*xy)[1]};
              }),
      "points");
  if (!points) return nullptr;
  const auto stroke_color = optional_rgba(args, 1);
  if (!stroke_color) return nullptr;
  const auto stroke_width = f64_or(args, 2, 1.0);
  if (!stroke_width) return nullptr;
  const auto fill_color = optional_rgba(args, 3);
  if (!fill_color) return nullptr;
  const auto close = bool_or(args, 4, false);
  if (!close) return nullptr;
  const auto stroke = extract_dash_cap_join(args, 5, *stroke_width, "butt");
  if (!stroke) return nullptr;
  const auto fill_rule = str_or(args, 8, "nonzero");
  if (!fill_rule) return nullptr;

  push_path_node(**scene, *points, *stroke_color, *fill_color, *close, *stroke,
                 parse_fill_rule(*fill_rule));
  return none();
}

PyObject* add_line_xform_body(PyObject* self, const Arguments& args) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  const auto xs = extract_f64_array(args[0], "xs");
  if (!xs) return nullptr;
  const auto ys = extract_f64_array(args[1], "ys");
  if (!ys) return nullptr;
  const auto coefficients = extract_four_f64(args, 2);
  if (!coefficients) return nullptr;
  const auto stroke_color = extract_rgba(args[6], "stroke_color");
  if (!stroke_color) return nullptr;
  const auto stroke_width = f64_or(args, 7, 1.0);
  if (!stroke_width) return nullptr;
  const auto stroke = extract_dash_cap_join(args, 8, *stroke_width, "round");
  if (!stroke) return nullptr;
  const auto simplify = bool_or(args, 11, true);
  if (!simplify) return nullptr;
  const auto threshold = f64_or(args, 12, 0.1);
  if (!threshold) return nullptr;
  const auto mapping = extract_mapping(args, 13, *coefficients);
  if (!mapping) return nullptr;

  push_polyline(**scene, *xs, *ys, *mapping, *stroke_color, *stroke,
                PolylineOptions{*simplify, *threshold});
  return none();
}

PyObject* add_band_xform_body(PyObject* self, const Arguments& args) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  const auto seq = extract_f64_array(args[0], "seq");
  if (!seq) return nullptr;
  const auto lo = extract_f64_array(args[1], "lo");
  if (!lo) return nullptr;
  const auto hi = extract_f64_array(args[2], "hi");
  if (!hi) return nullptr;
  const auto coefficients = extract_four_f64(args, 3);
  if (!coefficients) return nullptr;
  const auto fill_color = extract_rgba(args[7], "fill_color");
  if (!fill_color) return nullptr;
  const auto swap_axes = bool_or(args, 8, false);
  if (!swap_axes) return nullptr;
  const auto mapping = extract_mapping(args, 9, *coefficients);
  if (!mapping) return nullptr;

  push_band(**scene, *seq, *lo, *hi, *fill_color, *swap_axes, *mapping);
  return none();
}

// The arguments the two marker builders share; `colors` sits between them.
struct MarkerArguments {
  std::vector<double> xs, ys;
  std::array<double, 4> coefficients;
  std::string_view marker;
  double diameter;
};

std::optional<MarkerArguments> extract_marker_head(const Arguments& args) {
  auto xs = extract_f64_array(args[0], "xs");
  if (!xs) return std::nullopt;
  auto ys = extract_f64_array(args[1], "ys");
  if (!ys) return std::nullopt;
  const auto coefficients = extract_four_f64(args, 2);
  if (!coefficients) return std::nullopt;
  const auto marker = extract_marker(args[6]);
  if (!marker) return std::nullopt;
  const auto diameter = extract_f64(args[7], "diameter");
  if (!diameter) return std::nullopt;
  return MarkerArguments{std::move(*xs), std::move(*ys), *coefficients, *marker, *diameter};
}

struct MarkerTail {
  std::optional<Rgba8> edge_color;
  double edge_width;
  DeviceMapping mapping;
};

std::optional<MarkerTail> extract_marker_tail(const Arguments& args, const MarkerArguments& head) {
  const auto edge_color = optional_rgba(args, 9);
  if (!edge_color) return std::nullopt;
  const auto edge_width = f64_or(args, 10, 1.0);
  if (!edge_width) return std::nullopt;
  const auto mapping = extract_mapping(args, 11, head.coefficients);
  if (!mapping) return std::nullopt;
  return MarkerTail{*edge_color, *edge_width, *mapping};
}

PyObject* add_markers_xform_body(PyObject* self, const Arguments& args) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  const auto head = extract_marker_head(args);
  if (!head) return nullptr;
  const auto fill_color = extract_rgba(args[8], "fill_color");
  if (!fill_color) return nullptr;
  const auto tail = extract_marker_tail(args, *head);
  if (!tail) return nullptr;
  push_markers(**scene, head->xs, head->ys, tail->mapping, head->marker, head->diameter,
               *fill_color, tail->edge_color, tail->edge_width);
  return none();
}

PyObject* add_markers_xform_colored_body(PyObject* self, const Arguments& args) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  const auto head = extract_marker_head(args);
  if (!head) return nullptr;
  const auto colors = extract_rgba_list(args[8]);
  if (!colors) return nullptr;
  const auto tail = extract_marker_tail(args, *head);
  if (!tail) return nullptr;
  push_colored_markers(**scene, head->xs, head->ys, tail->mapping, head->marker, head->diameter,
                       *colors, tail->edge_color, tail->edge_width);
  return none();
}

PyObject* add_image_body(PyObject* self, const Arguments& args) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  auto rgba = extract_bytes(args[0], "rgba");
  if (!rgba) return nullptr;
  const auto width = extract_u32(args[1], "width");
  if (!width) return nullptr;
  const auto height = extract_u32(args[2], "height");
  if (!height) return nullptr;
  const auto destination = extract_four_f64(args, 3);
  if (!destination) return nullptr;
  const auto flip_x = bool_or(args, 7, false);
  if (!flip_x) return nullptr;
  const auto flip_y = bool_or(args, 8, false);
  if (!flip_y) return nullptr;

  const auto [x, y, w, h] = *destination;
  const Status status =
      push_image_node(**scene, std::move(*rgba), *width, *height, x, y, w, h, *flip_x, *flip_y);
  if (!status) return raise_error(status.error());
  return none();
}

PyObject* add_colormapped_image_body(PyObject* self, const Arguments& args) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  const auto values = extract_f64_array(args[0], "values");
  if (!values) return nullptr;
  const auto width = extract_u32(args[1], "width");
  if (!width) return nullptr;
  const auto height = extract_u32(args[2], "height");
  if (!height) return nullptr;
  const auto vmin = extract_f64(args[3], "vmin");
  if (!vmin) return nullptr;
  const auto vmax = extract_f64(args[4], "vmax");
  if (!vmax) return nullptr;
  auto lut = extract_bytes(args[5], "lut");
  if (!lut) return nullptr;
  const auto origin_upper = extract_origin_upper(args[6]);
  if (!origin_upper) return nullptr;
  const auto destination = extract_four_f64(args, 7);
  if (!destination) return nullptr;
  const auto norm = str_or(args, 11, "linear");
  if (!norm) return nullptr;
  const auto flip_x = bool_or(args, 12, false);
  if (!flip_x) return nullptr;

  const auto [x, y, w, h] = *destination;
  ColormappedImage image{*values, *width, *height, *vmin, *vmax, std::move(*lut),
                         *origin_upper, *norm, *flip_x};
  const Status status = push_colormapped_image(**scene, std::move(image), x, y, w, h);
  if (!status) return raise_error(status.error());
  return none();
}

constexpr FastFunction kAddPath{
    "Scene", "add_path",
    "add_path($self, points, stroke_color=None, stroke_width=1.0, fill_color=None, close=False, "
    "dash=None, cap=\"butt\", join=\"round\", fill_rule=\"nonzero\")\n--\n\n"
    "Add a (poly)line path. `points` is a list of `(x, y)` tuples in the\n"
    "current local coordinate space (points, y-down, origin top-left).",
    &add_path_body};

constexpr FastFunction kAddBandXform{
    "Scene", "add_band_xform",
    "add_band_xform($self, seq, lo, hi, ax, bx, ay, by, fill_color, swap_axes=False, "
    "x_scale=\"linear\", y_scale=\"linear\")\n--\n\n"
    "Add a filled band between the curves `(seq, lo)` and `(seq, hi)`, mapping data to\n"
    "device points in one call (`dx = bx + ax * X`, `dy = by + ay * Y` after the axis\n"
    "scales), so that the caller builds no per-point tuples. With `swap_axes` the roles\n"
    "are transposed: `seq` runs along y and the two bounds are x values.",
    &add_band_xform_body};

constexpr FastFunction kAddLineXform{
    "Scene", "add_line_xform",
    "add_line_xform($self, xs, ys, ax, bx, ay, by, stroke_color, stroke_width=1.0, dash=None, "
    "cap=\"round\", join=\"round\", simplify=True, simplify_threshold=0.1, x_scale=\"linear\", "
    "y_scale=\"linear\")\n--\n\n"
    "Add a stroked polyline from data arrays, mapping every point to device space in one\n"
    "call (`dx = bx + ax * X`, `dy = by + ay * Y` after the axis scales) so that lines of\n"
    "a million points need no per-point work in Python. Points that do not map to finite\n"
    "coordinates split the line; each piece is thinned with a distance tolerance of\n"
    "`simplify_threshold` device points.",
    &add_line_xform_body};

constexpr FastFunction kAddMarkersXform{
    "Scene", "add_markers_xform",
    "add_markers_xform($self, xs, ys, ax, bx, ay, by, marker, diameter, fill_color, "
    "edge_color=None, edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")\n--\n\n"
    "Add a scatter of one marker shape (\"+\", \"x\", \"s\", \"D\", \"^\", \"v\" or a circle)\n"
    "at the device positions of the data points, with one fill and an optional edge.\n"
    "The outline is built once and shared by every position.",
    &add_markers_xform_body};

constexpr FastFunction kAddMarkersXformColored{
    "Scene", "add_markers_xform_colored",
    "add_markers_xform_colored($self, xs, ys, ax, bx, ay, by, marker, diameter, colors, "
    "edge_color=None, edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")\n--\n\n"
    "Like [`Scene::add_markers_xform`], with one fill colour per data point taken from\n"
    "`colors`; a point that does not map to a finite position drops its colour too.",
    &add_markers_xform_colored_body};

constexpr FastFunction kAddImage{
    "Scene", "add_image",
    "add_image($self, rgba, width, height, x, y, w, h, flip_x=False, flip_y=False)\n--\n\n"
    "Add an RGBA8 image (straight alpha, top row first) drawn into the rectangle\n"
    "`(x, y, w, h)`, optionally mirrored left-right or top-bottom.",
    &add_image_body};

constexpr FastFunction kAddColormappedImage{
    "Scene", "add_colormapped_image",
    "add_colormapped_image($self, values, width, height, vmin, vmax, lut, origin_upper, x, y, "
    "w, h, norm=\"linear\", flip_x=False)\n--\n\n"
    "Add a grid of data values coloured through `norm` and the 1024-byte lookup table\n"
    "`lut` in one native pass. Values that do not map are left transparent; the\n"
    "normalised values are kept so that resampling happens in value space.",
    &add_colormapped_image_body};

PyMethodDef g_methods[] = {
    method_def<kAddPath>(),         method_def<kAddBandXform>(),
    method_def<kAddLineXform>(),    method_def<kAddMarkersXform>(),
    method_def<kAddMarkersXformColored>(), method_def<kAddImage>(),
    method_def<kAddColormappedImage>(),
};

}  // namespace

std::span<PyMethodDef> scene_builder_methods() { return g_methods; }

}  // namespace tarnwick::py
