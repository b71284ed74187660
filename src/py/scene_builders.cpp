// Scene builders: paths, lines, bands, markers and images.
#include <array>
#include <cstdint>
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

// Returns nullopt for any item that to_tuple cannot read as two f64 values; otherwise element 0
// becomes x and element 1 becomes y.
std::optional<Point> to_point(PyObject* item) {
  const auto xy = to_tuple<2>(item, to_f64);
  if (!xy) return std::nullopt;
  return Point{(*xy)[0], (*xy)[1]};
}

// The keyword options (axis scales, cap, join, fill rule) are kept as the words given and read
// by the body: reading a word never fails, and a default stays the word the signature shows.

// Data-to-device coefficients and axis scale keywords, shared by the data-mapped builders.
struct MappingFields {
  // The docstrings below give the mapping as dx = bx + ax * X and dy = by + ay * Y, after the axis
  // scales. For example, on a linear x axis with ax = 2 and bx = 10, X = 3 maps to dx = 16.
  double ax = 0, bx = 0, ay = 0, by = 0;
  // These two words are only carried here. Their meaning is settled by
  // DeviceMapping::from_keywords when mapping() runs.
  std::string_view x_scale = "linear";
  std::string_view y_scale = "linear";

  // A new DeviceMapping is built on each call, and each body below calls it once per request.
  DeviceMapping mapping() const {
    return DeviceMapping::from_keywords(x_scale, y_scale, ax, bx, ay, by);
  }
};

// ---- add_path -------------------------------------------------------------------------------

struct AddPathRequest {
  // For stroke_color and fill_color, a None from Python stays nullopt and is passed to
  // push_path_node as such.
  std::vector<Point> points;
  std::optional<Rgba8> stroke_color;
  double stroke_width = 1.0;
  std::optional<Rgba8> fill_color;
  bool close = false;
  std::optional<std::vector<float>> dash;
  // add_path defaults its cap to "butt", while add_line_xform below defaults to "round".
  std::string_view cap = "butt";
  std::string_view join = "round";
  std::string_view fill_rule = "nonzero";
};

// Entries appear in the order of the signature in kAddPath's docstring. Each defaulted entry's
// second argument is the default's text, and here it matches the member initialisers above, for
// example stroke_width 1.0 and "1.0", and cap "butt".
constexpr auto kAddPathParameters = parameters<AddPathRequest>(
    required<&AddPathRequest::points, extract_list<to_point>>("points"),
    defaulted<&AddPathRequest::stroke_color, none_or<extract_rgba>>("stroke_color", "None"),
    defaulted<&AddPathRequest::stroke_width, extract_f64>("stroke_width", "1.0"),
    defaulted<&AddPathRequest::fill_color, none_or<extract_rgba>>("fill_color", "None"),
    defaulted<&AddPathRequest::close, extract_bool>("close", "False"),
    defaulted<&AddPathRequest::dash, extract_dash>("dash", "None"),
    defaulted<&AddPathRequest::cap, extract_str>("cap", "\"butt\""),
    defaulted<&AddPathRequest::join, extract_str>("join", "\"round\""),
    defaulted<&AddPathRequest::fill_rule, extract_str>("fill_rule", "\"nonzero\""));

// dash is moved into StrokeOptions, which is fine because the request is not read again after this
// call.
PyObject* add_path_body(MutableScene& scene, AddPathRequest& request) {
  const StrokeOptions stroke{std::move(request.dash), request.stroke_width,
                             parse_line_cap(request.cap), parse_line_join(request.join)};
  push_path_node(*scene, request.points, request.stroke_color, request.fill_color, request.close,
                 stroke, parse_fill_rule(request.fill_rule));
  return none();
}

// ---- add_line_xform -------------------------------------------------------------------------

struct AddLineXformRequest : MappingFields {
  // Unlike add_path, a stroke colour is required here; only the polyline's stroke options and
  // simplification are optional.
  F64Array xs, ys;
  Rgba8 stroke_color;
  double stroke_width = 1.0;
  std::optional<std::vector<float>> dash;
  std::string_view cap = "round";
  std::string_view join = "round";
  bool simplify = true;
  double simplify_threshold = 0.1;
};

// This table fills the MappingFields members inherited by the request: the four coefficients are
// required, and the two scales are the last two keywords.
constexpr auto kAddLineXformParameters = parameters<AddLineXformRequest>(
    required<&AddLineXformRequest::xs, extract_f64_array>("xs"),
    required<&AddLineXformRequest::ys, extract_f64_array>("ys"),
    required<&AddLineXformRequest::ax, extract_f64>("ax"),
    required<&AddLineXformRequest::bx, extract_f64>("bx"),
    required<&AddLineXformRequest::ay, extract_f64>("ay"),
    required<&AddLineXformRequest::by, extract_f64>("by"),
    required<&AddLineXformRequest::stroke_color, extract_rgba>("stroke_color"),
    defaulted<&AddLineXformRequest::stroke_width, extract_f64>("stroke_width", "1.0"),
    defaulted<&AddLineXformRequest::dash, extract_dash>("dash", "None"),
    defaulted<&AddLineXformRequest::cap, extract_str>("cap", "\"round\""),
    defaulted<&AddLineXformRequest::join, extract_str>("join", "\"round\""),
    defaulted<&AddLineXformRequest::simplify, extract_bool>("simplify", "True"),
    defaulted<&AddLineXformRequest::simplify_threshold, extract_f64>("simplify_threshold", "0.1"),
    defaulted<&AddLineXformRequest::x_scale, extract_str>("x_scale", "\"linear\""),
    defaulted<&AddLineXformRequest::y_scale, extract_str>("y_scale", "\"linear\""));

// The mapping is built once and passed with both arrays, so the per-point mapping happens inside
// push_polyline and not in Python.
PyObject* add_line_xform_body(MutableScene& scene, AddLineXformRequest& request) {
  const StrokeOptions stroke{std::move(request.dash), request.stroke_width,
                             parse_line_cap(request.cap), parse_line_join(request.join)};
  push_polyline(*scene, request.xs, request.ys, request.mapping(), request.stroke_color, stroke,
                PolylineOptions{request.simplify, request.simplify_threshold});
  return none();
}

// ---- add_band_xform -------------------------------------------------------------------------

struct AddBandXformRequest : MappingFields {
  // seq holds the positions along the band, and lo and hi hold its two bounds at those positions.
  F64Array seq, lo, hi;
  Rgba8 fill_color;
  bool swap_axes = false;
};

constexpr auto kAddBandXformParameters = parameters<AddBandXformRequest>(
    required<&AddBandXformRequest::seq, extract_f64_array>("seq"),
    required<&AddBandXformRequest::lo, extract_f64_array>("lo"),
    required<&AddBandXformRequest::hi, extract_f64_array>("hi"),
    required<&AddBandXformRequest::ax, extract_f64>("ax"),
    required<&AddBandXformRequest::bx, extract_f64>("bx"),
    required<&AddBandXformRequest::ay, extract_f64>("ay"),
    required<&AddBandXformRequest::by, extract_f64>("by"),
    required<&AddBandXformRequest::fill_color, extract_rgba>("fill_color"),
    defaulted<&AddBandXformRequest::swap_axes, extract_bool>("swap_axes", "False"),
    defaulted<&AddBandXformRequest::x_scale, extract_str>("x_scale", "\"linear\""),
    defaulted<&AddBandXformRequest::y_scale, extract_str>("y_scale", "\"linear\""));

// swap_axes and the mapping are passed separately, so the transposition is decided inside
// push_band.
PyObject* add_band_xform_body(MutableScene& scene, AddBandXformRequest& request) {
  push_band(*scene, request.seq, request.lo, request.hi, request.fill_color, request.swap_axes,
            request.mapping());
  return none();
}

// ---- add_markers_xform, add_markers_xform_colored -------------------------------------------

// The two marker builders differ only in their ninth parameter: one fill, or one per point.
template <class Fill>
struct MarkersRequest : MappingFields {
  F64Array xs, ys;
  std::string_view marker;
  double diameter = 0;
  Fill fill;
  std::optional<Rgba8> edge_color;
  double edge_width = 1.0;
};

// Both marker tables have the same 13 entries. Only the ninth entry changes: its member type, its
// converter (ConvertFill) and its Python name (fill_name).
template <class Fill, auto ConvertFill>
constexpr auto markers_parameters(const char* fill_name) {
  using Request = MarkersRequest<Fill>;
  return parameters<Request>(
      required<&Request::xs, extract_f64_array>("xs"),
      required<&Request::ys, extract_f64_array>("ys"), required<&Request::ax, extract_f64>("ax"),
      required<&Request::bx, extract_f64>("bx"), required<&Request::ay, extract_f64>("ay"),
      required<&Request::by, extract_f64>("by"),
      required<&Request::marker, extract_marker>("marker"),
      required<&Request::diameter, extract_f64>("diameter"),
      required<&Request::fill, ConvertFill>(fill_name),
      defaulted<&Request::edge_color, none_or<extract_rgba>>("edge_color", "None"),
      defaulted<&Request::edge_width, extract_f64>("edge_width", "1.0"),
      defaulted<&Request::x_scale, extract_str>("x_scale", "\"linear\""),
      defaulted<&Request::y_scale, extract_str>("y_scale", "\"linear\""));
}

using OneFillRequest = MarkersRequest<Rgba8>;
using PerPointFillRequest = MarkersRequest<std::vector<Rgba8>>;

// The single-colour variant reads its fill through extract_rgba under the name "fill_color".
constexpr auto kAddMarkersXformParameters = markers_parameters<Rgba8, extract_rgba>("fill_color");
// The per-point variant reads a list through extract_rgba_list under the name "colors".
constexpr auto kAddMarkersXformColoredParameters =
    markers_parameters<std::vector<Rgba8>, extract_rgba_list>("colors");

// The one fill is passed to push_markers along with the data arrays and the mapping.
PyObject* add_markers_xform_body(MutableScene& scene, OneFillRequest& request) {
  push_markers(*scene, request.xs, request.ys, request.mapping(), request.marker, request.diameter,
               request.fill, request.edge_color, request.edge_width);
  return none();
}

// The per-point colours go to a separate core call, push_colored_markers, which takes the same
// arguments otherwise.
PyObject* add_markers_xform_colored_body(MutableScene& scene, PerPointFillRequest& request) {
  push_colored_markers(*scene, request.xs, request.ys, request.mapping(), request.marker,
                       request.diameter, request.fill, request.edge_color, request.edge_width);
  return none();
}

// ---- add_image, add_colormapped_image -------------------------------------------------------

struct AddImageRequest {
  // rgba holds the raw pixel bytes, and width and height its pixel size. The rectangle x, y, w and
  // h is where it is drawn.
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
  double x = 0, y = 0, w = 0, h = 0;
  bool flip_x = false, flip_y = false;
};

// Every image field is required; only the two mirror flags have defaults.
constexpr auto kAddImageParameters = parameters<AddImageRequest>(
    required<&AddImageRequest::rgba, extract_bytes>("rgba"),
    required<&AddImageRequest::width, extract_u32>("width"),
    required<&AddImageRequest::height, extract_u32>("height"),
    required<&AddImageRequest::x, extract_f64>("x"),
    required<&AddImageRequest::y, extract_f64>("y"),
    required<&AddImageRequest::w, extract_f64>("w"),
    required<&AddImageRequest::h, extract_f64>("h"),
    defaulted<&AddImageRequest::flip_x, extract_bool>("flip_x", "False"),
    defaulted<&AddImageRequest::flip_y, extract_bool>("flip_y", "False"));

// The byte vector is moved into the call, and the request is not used after it.
PyObject* add_image_body(MutableScene& scene, AddImageRequest& request) {
  push_image_node(*scene, std::move(request.rgba), request.width, request.height, request.x,
                  request.y, request.w, request.h, request.flip_x, request.flip_y);
  return none();
}

// Unlike add_image, this request has no flip_y; the vertical direction comes from origin_upper,
// which is required even though its member starts as true.
struct AddColormappedImageRequest {
  F64Array values;
  std::uint32_t width = 0, height = 0;
  double vmin = 0, vmax = 0;
  std::vector<std::uint8_t> lut;
  bool origin_upper = true;
  double x = 0, y = 0, w = 0, h = 0;
  std::string_view norm = "linear";
  bool flip_x = false;
};

// origin_upper goes through its own converter, extract_origin_upper, rather than extract_bool.
constexpr auto kAddColormappedImageParameters = parameters<AddColormappedImageRequest>(
    required<&AddColormappedImageRequest::values, extract_f64_array>("values"),
    required<&AddColormappedImageRequest::width, extract_u32>("width"),
    required<&AddColormappedImageRequest::height, extract_u32>("height"),
    required<&AddColormappedImageRequest::vmin, extract_f64>("vmin"),
    required<&AddColormappedImageRequest::vmax, extract_f64>("vmax"),
    required<&AddColormappedImageRequest::lut, extract_bytes>("lut"),
    required<&AddColormappedImageRequest::origin_upper, extract_origin_upper>("origin_upper"),
    required<&AddColormappedImageRequest::x, extract_f64>("x"),
    required<&AddColormappedImageRequest::y, extract_f64>("y"),
    required<&AddColormappedImageRequest::w, extract_f64>("w"),
    required<&AddColormappedImageRequest::h, extract_f64>("h"),
    defaulted<&AddColormappedImageRequest::norm, extract_str>("norm", "\"linear\""),
    defaulted<&AddColormappedImageRequest::flip_x, extract_bool>("flip_x", "False"));

// This is the only builder here whose core call reports failure. Its Status error is turned into a
// Python error through raise_error; every other body returns None unconditionally.
PyObject* add_colormapped_image_body(MutableScene& scene, AddColormappedImageRequest& request) {
  // The braced list is positional, so its order must follow ColormappedImage's members. The lut
  // vector is moved in.
  ColormappedImage image{request.values,       request.width, request.height,
                         request.vmin,         request.vmax,  std::move(request.lut),
                         request.origin_upper, request.norm,  request.flip_x};
  const Status status =
      push_colormapped_image(*scene, std::move(image), request.x, request.y, request.w, request.h);
  if (!status) return raise_error(status.error());
  return none();
}

// The text before "\n--\n\n" in each docstring is the signature Python shows for the method. The
// parameter table and the body follow it.
constexpr Function kAddPath{
    "Scene", "add_path",
    "add_path($self, points, stroke_color=None, stroke_width=1.0, fill_color=None, close=False, "
    "dash=None, cap=\"butt\", join=\"round\", fill_rule=\"nonzero\")\n--\n\n"
    "Add a (poly)line path. `points` is a list of `(x, y)` tuples in the\n"
    "current local coordinate space (points, y-down, origin top-left).",
    kAddPathParameters, &add_path_body};

constexpr Function kAddBandXform{
    "Scene", "add_band_xform",
    "add_band_xform($self, seq, lo, hi, ax, bx, ay, by, fill_color, swap_axes=False, "
    "x_scale=\"linear\", y_scale=\"linear\")\n--\n\n"
    "Add a filled band between the curves `(seq, lo)` and `(seq, hi)`, mapping data to\n"
    "device points in one call (`dx = bx + ax * X`, `dy = by + ay * Y` after the axis\n"
    "scales), so that the caller builds no per-point tuples. With `swap_axes` the roles\n"
    "are transposed: `seq` runs along y and the two bounds are x values.",
    kAddBandXformParameters, &add_band_xform_body};

constexpr Function kAddLineXform{
    "Scene", "add_line_xform",
    "add_line_xform($self, xs, ys, ax, bx, ay, by, stroke_color, stroke_width=1.0, dash=None, "
    "cap=\"round\", join=\"round\", simplify=True, simplify_threshold=0.1, x_scale=\"linear\", "
    "y_scale=\"linear\")\n--\n\n"
    "Add a stroked polyline from data arrays, mapping every point to device space in one\n"
    "call (`dx = bx + ax * X`, `dy = by + ay * Y` after the axis scales) so that lines of\n"
    "a million points need no per-point work in Python. Points that do not map to finite\n"
    "coordinates split the line; each piece is thinned with a distance tolerance of\n"
    "`simplify_threshold` device points.",
    kAddLineXformParameters, &add_line_xform_body};

constexpr Function kAddMarkersXform{
    "Scene", "add_markers_xform",
    "add_markers_xform($self, xs, ys, ax, bx, ay, by, marker, diameter, fill_color, "
    "edge_color=None, edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")\n--\n\n"
    "Add a scatter of one marker shape (\"+\", \"x\", \"s\", \"D\", \"^\", \"v\" or a circle)\n"
    "at the device positions of the data points, with one fill and an optional edge.\n"
    "The outline is built once and shared by every position.",
    kAddMarkersXformParameters, &add_markers_xform_body};

constexpr Function kAddMarkersXformColored{
    "Scene", "add_markers_xform_colored",
    "add_markers_xform_colored($self, xs, ys, ax, bx, ay, by, marker, diameter, colors, "
    "edge_color=None, edge_width=1.0, x_scale=\"linear\", y_scale=\"linear\")\n--\n\n"
    "Like [`Scene::add_markers_xform`], with one fill colour per data point taken from\n"
    "`colors`; a point that does not map to a finite position drops its colour too.",
    kAddMarkersXformColoredParameters, &add_markers_xform_colored_body};

constexpr Function kAddImage{
    "Scene", "add_image",
    "add_image($self, rgba, width, height, x, y, w, h, flip_x=False, flip_y=False)\n--\n\n"
    "Add an RGBA8 image (straight alpha, top row first) drawn into the rectangle\n"
    "`(x, y, w, h)`, optionally mirrored left-right or top-bottom.",
    kAddImageParameters, &add_image_body};

constexpr Function kAddColormappedImage{
    "Scene", "add_colormapped_image",
    "add_colormapped_image($self, values, width, height, vmin, vmax, lut, origin_upper, x, y, "
    "w, h, norm=\"linear\", flip_x=False)\n--\n\n"
    "Add a grid of data values coloured through `norm` and the 1024-byte lookup table\n"
    "`lut` in one native pass. Values that do not map are left transparent; the\n"
    "normalised values are kept so that resampling happens in value space.",
    kAddColormappedImageParameters, &add_colormapped_image_body};

// The order of this array does not decide the class's order: scene_method_table reorders the
// records by kSceneMethodOrder. Every name here must be in that list, or the table build calls
// raise_fault.
PyMethodDef g_methods[] = {
    method_def<kAddPath>(),
    method_def<kAddBandXform>(),
    method_def<kAddLineXform>(),
    method_def<kAddMarkersXform>(),
    method_def<kAddMarkersXformColored>(),
    method_def<kAddImage>(),
    method_def<kAddColormappedImage>(),
};

}  // namespace

// The span covers the static array itself, and scene_method_table copies its records into its own
// table.
std::span<PyMethodDef> scene_builder_methods() { return g_methods; }

}  // namespace tarnwick::py
