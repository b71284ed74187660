// Ticks, layout, ranges, statistics, contours and the 3-D projection: the bodies convert their
// arguments, call the algorithms of src/plot and build the Python results. The statistics and
// contour functions run their computation with the interpreter lock released.
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "plot/contour_lines.h"
#include "plot/contourf_image.h"
#include "plot/data_ranges.h"
#include "plot/hexbin.h"
#include "plot/histogram.h"
#include "plot/kernel_density.h"
#include "plot/layout_solver.h"
#include "plot/projection3d.h"
#include "plot/ticks.h"
#include "py/binding/convert.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/layout_objects.h"
#include "py/registry.h"

namespace tarnwick::py {

namespace {

// ---- results --------------------------------------------------------------------------------

PyObject* float_list(std::span<const double> values) {
  return list_result(values, [](double v) { return PyFloat_FromDouble(v); });
}

PyObject* range_tuple(const plot::ValueRange& range) {
  return Py_BuildValue("(dd)", range.min, range.max);
}

PyObject* optional_range(const std::optional<plot::ValueRange>& range) {
  return range ? range_tuple(*range) : none();
}

// The Python result of a computation that may have failed.
template <class T, class Build>
PyObject* result_or_error(Result<T>& result, Build&& build) {
  if (!result) return raise_error(result.error());
  return build(*result);
}

// Converts the float arguments first .. first + count - 1 into `out`.
bool extract_f64s(const Arguments& args, std::size_t first, std::span<double> out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto value = extract_f64(args[first + i], args.name(first + i));
    if (!value) return false;
    out[i] = *value;
  }
  return true;
}

// The point arrays xs and ys (parameters 0 and 1).
std::optional<std::array<std::vector<double>, 2>> extract_xy(const Arguments& args) {
  std::array<std::vector<double>, 2> xy;
  for (std::size_t i = 0; i < 2; ++i) {
    auto values = extract_f64_array(args[i], args.name(i));
    if (!values) return std::nullopt;
    xy[i] = std::move(*values);
  }
  return xy;
}

// A float parameter with a default.
std::optional<double> f64_or(const Arguments& args, std::size_t i, double fallback) {
  return args.given(i) ? extract_f64(args[i], args.name(i)) : fallback;
}

// ---- nice_ticks -----------------------------------------------------------------------------

PyObject* nice_ticks_body(PyObject*, const Arguments& args) {
  const auto vmin = extract_f64(args[0], args.name(0));
  if (!vmin) return nullptr;
  const auto vmax = extract_f64(args[1], args.name(1));
  if (!vmax) return nullptr;
  const auto max_ticks = args.given(2) ? extract_usize(args[2], args.name(2)) : 7;
  if (!max_ticks) return nullptr;

  auto ticks = plot::nice_ticks(*vmin, *vmax, *max_ticks);
  return result_or_error(ticks, [](const std::vector<plot::Tick>& items) {
    return list_result(items, [](const plot::Tick& tick) {
      return Py_BuildValue("(ds#)", tick.value, tick.label.data(),
                           static_cast<Py_ssize_t>(tick.label.size()));
    });
  });
}

// ---- 3-D projection -------------------------------------------------------------------------

PyObject* cube_screen_bbox_body(PyObject*, const Arguments& args) {
  std::array<double, 2> camera{};
  if (!extract_f64s(args, 0, camera)) return nullptr;
  const auto [min_x, max_x, min_y, max_y] = plot::cube_screen_bbox(camera[0], camera[1]);
  return Py_BuildValue("(dddd)", min_x, max_x, min_y, max_y);
}

PyObject* project3d_body(PyObject*, const Arguments& args) {
  std::array<std::vector<double>, 3> coordinates;
  for (std::size_t i = 0; i < 3; ++i) {
    auto values = extract_f64_array(args[i], args.name(i));
    if (!values) return nullptr;
    coordinates[i] = std::move(*values);
  }
  std::array<double, 13> numbers{};
  if (!extract_f64s(args, 3, numbers)) return nullptr;
  const auto [elev, azim, xmin, xspan, ymin, yspan, zmin, zspan, ccx, ccy, scx, scy, scale] =
      numbers;
  const plot::ProjectedVertices projected = plot::project_vertices(
      coordinates[0], coordinates[1], coordinates[2],
      {elev, azim, xmin, xspan, ymin, yspan, zmin, zspan, ccx, ccy, scx, scy, scale});
  Ref x = Ref::steal(float_list(projected.x));
  if (!x) return nullptr;
  Ref y = Ref::steal(float_list(projected.y));
  if (!y) return nullptr;
  Ref depth = Ref::steal(float_list(projected.depth));
  if (!depth) return nullptr;
  return PyTuple_Pack(3, x.get(), y.get(), depth.get());
}

// ---- solve_layout ---------------------------------------------------------------------------

std::optional<plot::LayoutCell> to_layout_cell(PyObject* object) {
  const auto b = to_tuple<9>(object, to_f64);
  if (!b) return std::nullopt;
  return plot::LayoutCell{(*b)[0], (*b)[1], (*b)[2], (*b)[3], (*b)[4],
                          (*b)[5], (*b)[6], (*b)[7], (*b)[8]};
}

std::optional<plot::GridSpan> to_grid_span(PyObject* object) {
  const auto s = to_tuple<4>(object, to_usize);
  if (!s) return std::nullopt;
  return plot::GridSpan{(*s)[0], (*s)[1], (*s)[2], (*s)[3]};
}

// An optional list argument: absent or None gives nothing. False with the error set.
template <class Item, class Convert>
bool optional_list(const Arguments& args, std::size_t i, Convert&& convert,
                   std::optional<std::vector<Item>>& out) {
  if (!args.present(i)) return true;
  auto values = named(to_list(args[i], convert), args.name(i));
  if (!values) return false;
  out = std::move(*values);
  return true;
}

PyObject* solve_layout_body(PyObject*, const Arguments& args) {
  plot::LayoutRequest request;
  std::array<double, 2> size{};
  if (!extract_f64s(args, 0, size)) return nullptr;
  request.width = size[0];
  request.height = size[1];
  const auto nrows = extract_usize(args[2], args.name(2));
  if (!nrows) return nullptr;
  const auto ncols = extract_usize(args[3], args.name(3));
  if (!ncols) return nullptr;
  request.nrows = *nrows;
  request.ncols = *ncols;
  auto cells = named(to_list(args[4], to_layout_cell), args.name(4));
  if (!cells) return nullptr;
  request.cells = std::move(*cells);
  const std::array<std::pair<double*, double>, 5> floats = {{
      {&request.outer_margin, 5.0}, {&request.hspace, 0.0}, {&request.wspace, 0.0},
      {&request.suptitle_h, 0.0}, {&request.legend_w, 0.0}}};
  for (std::size_t k = 0; k < floats.size(); ++k) {
    const auto value = f64_or(args, 5 + k, floats[k].second);
    if (!value) return nullptr;
    *floats[k].first = *value;
  }
  if (!optional_list(args, 10, to_grid_span, request.spans)) return nullptr;
  if (!optional_list(args, 11, to_f64, request.width_ratios)) return nullptr;
  if (!optional_list(args, 12, to_f64, request.height_ratios)) return nullptr;

  auto layout = plot::solve_layout(request);
  return result_or_error(layout, [](const FigureLayout& solved) { return new_layout_object(solved); });
}

// ---- ranges ---------------------------------------------------------------------------------

PyObject* data_range_body(PyObject*, const Arguments& args) {
  const auto values = extract_f64_array(args[0], args.name(0));
  if (!values) return nullptr;
  return optional_range(plot::data_range(*values));
}

PyObject* positive_range_body(PyObject*, const Arguments& args) {
  const auto values = extract_f64_array(args[0], args.name(0));
  if (!values) return nullptr;
  return optional_range(plot::positive_range(*values));
}

PyObject* paired_range_body(PyObject*, const Arguments& args) {
  const auto xy = extract_xy(args);
  if (!xy) return nullptr;
  const auto ranges = plot::paired_range((*xy)[0], (*xy)[1]);
  if (!ranges) return none();
  return Py_BuildValue("((dd)(dd))", ranges->first.min, ranges->first.max, ranges->second.min,
                       ranges->second.max);
}

PyObject* offset_range_body(PyObject*, const Arguments& args) {
  const auto values = extract_f64_array(args[0], args.name(0));
  if (!values) return nullptr;
  const auto offsets = extract_f64_array(args[1], args.name(1));
  if (!offsets) return nullptr;
  const auto two_sided = args.given(2) ? extract_bool(args[2], args.name(2)) : true;
  if (!two_sided) return nullptr;
  return optional_range(plot::offset_range(*values, *offsets, *two_sided));
}

// ---- histograms -----------------------------------------------------------------------------

PyObject* histogram_body(PyObject*, const Arguments& args) {
  const auto values = extract_f64_array(args[0], args.name(0));
  if (!values) return nullptr;
  const auto bins = extract_usize(args[1], args.name(1));
  if (!bins) return nullptr;
  std::optional<std::pair<double, double>> range;
  if (args.present(2)) {
    const auto bounds = named(to_tuple<2>(args[2], to_f64), args.name(2));
    if (!bounds) return nullptr;
    range = std::pair{(*bounds)[0], (*bounds)[1]};
  }
  const auto density = args.given(3) ? extract_bool(args[3], args.name(3)) : false;
  if (!density) return nullptr;

  auto histogram = run_without_interpreter_lock(
      [&] { return plot::histogram(*values, *bins, range, *density); });
  return result_or_error(histogram, [](const plot::Histogram& h) -> PyObject* {
    Ref edges = Ref::steal(float_list(h.edges));
    if (!edges) return nullptr;
    Ref counts = Ref::steal(float_list(h.counts));
    if (!counts) return nullptr;
    return PyTuple_Pack(2, edges.get(), counts.get());
  });
}

PyObject* hist2d_body(PyObject*, const Arguments& args) {
  const auto xy = extract_xy(args);
  if (!xy) return nullptr;
  const auto nx = extract_usize(args[2], args.name(2));
  if (!nx) return nullptr;
  const auto ny = extract_usize(args[3], args.name(3));
  if (!ny) return nullptr;
  std::array<double, 4> b{};
  if (!extract_f64s(args, 4, b)) return nullptr;

  auto counts = run_without_interpreter_lock(
      [&] { return plot::hist2d((*xy)[0], (*xy)[1], *nx, *ny, {b[0], b[1], b[2], b[3]}); });
  return result_or_error(counts, [](const std::vector<double>& c) { return float_list(c); });
}

// ---- hexbin and kernel density --------------------------------------------------------------

PyObject* hexbin_cells(const plot::HexbinGrid& grid) {
  const std::uint64_t nx = grid.nx, ny = grid.ny;
  Ref cells = Ref::steal(PyList_New(static_cast<Py_ssize_t>((nx + 1) * (ny + 1) + nx * ny)));
  if (!cells) return nullptr;
  Py_ssize_t next = 0;
  const auto add = [&](double x, double y, double count) {
    PyObject* cell = Py_BuildValue("(ddd)", x, y, count);
    if (cell == nullptr) return false;
    PyList_SET_ITEM(cells.get(), next++, cell);
    return true;
  };
  // Row by row, x varying fastest: the corner lattice, then the centre lattice.
  for (std::uint64_t iy = 0; iy <= ny; ++iy) {
    for (std::uint64_t ix = 0; ix <= nx; ++ix) {
      if (!add(grid.x0 + grid.sx * static_cast<double>(ix), grid.y0 + grid.sy * static_cast<double>(iy),
               grid.corner_counts[ix * (ny + 1) + iy])) {
        return nullptr;
      }
    }
  }
  for (std::uint64_t iy = 0; iy < ny; ++iy) {
    for (std::uint64_t ix = 0; ix < nx; ++ix) {
      if (!add(grid.x0 + grid.sx * (static_cast<double>(ix) + 0.5),
               grid.y0 + grid.sy * (static_cast<double>(iy) + 0.5), grid.centre_counts[ix * ny + iy])) {
        return nullptr;
      }
    }
  }
  return cells.release();
}

PyObject* hexbin_body(PyObject*, const Arguments& args) {
  const auto xy = extract_xy(args);
  if (!xy) return nullptr;
  const auto gridsize = extract_usize(args[2], args.name(2));
  if (!gridsize) return nullptr;
  std::array<double, 4> b{};
  if (!extract_f64s(args, 3, b)) return nullptr;

  auto grid = run_without_interpreter_lock(
      [&] { return plot::hexbin((*xy)[0], (*xy)[1], *gridsize, {b[0], b[1], b[2], b[3]}); });
  return result_or_error(grid, [](const plot::HexbinGrid& g) -> PyObject* {
    Ref cells = Ref::steal(hexbin_cells(g));
    if (!cells) return nullptr;
    return Py_BuildValue("(Odd)", cells.get(), g.sx, g.sy);
  });
}

PyObject* gaussian_kde_body(PyObject*, const Arguments& args) {
  // Both arrays are read as sequences, without the buffer fast path.
  const auto samples = named(to_list(args[0], to_f64), args.name(0));
  if (!samples) return nullptr;
  const auto grid = named(to_list(args[1], to_f64), args.name(1));
  if (!grid) return nullptr;
  const auto bandwidth = extract_f64(args[2], args.name(2));
  if (!bandwidth) return nullptr;

  const std::vector<double> densities =
      run_without_interpreter_lock([&] { return plot::gaussian_kde(*samples, *grid, *bandwidth); });
  return float_list(densities);
}

// ---- contours -------------------------------------------------------------------------------

PyObject* chain_tuple(const plot::ContourChain& chain) {
  Ref points = Ref::steal(list_result(
      chain.points, [](const plot::GridPoint& p) { return Py_BuildValue("(dd)", p.x, p.y); }));
  if (!points) return nullptr;
  return Py_BuildValue("(kOO)", static_cast<unsigned long>(chain.level_index),
                       chain.closed ? Py_True : Py_False, points.get());
}

// values, w and h (parameters 0 to 2) of the contour functions.
struct GridArguments {
  std::vector<double> values;
  std::uint64_t w, h;
};

std::optional<GridArguments> extract_grid(const Arguments& args) {
  auto values = extract_f64_array(args[0], args.name(0));
  if (!values) return std::nullopt;
  const auto w = extract_usize(args[1], args.name(1));
  if (!w) return std::nullopt;
  const auto h = extract_usize(args[2], args.name(2));
  if (!h) return std::nullopt;
  return GridArguments{std::move(*values), *w, *h};
}

PyObject* contour_lines_body(PyObject*, const Arguments& args) {
  const auto grid = extract_grid(args);
  if (!grid) return nullptr;
  const auto levels = extract_f64_array(args[3], args.name(3));
  if (!levels) return nullptr;

  auto chains = run_without_interpreter_lock(
      [&] { return plot::contour_lines(grid->values, grid->w, grid->h, *levels); });
  return result_or_error(chains, [](const std::vector<plot::ContourChain>& items) {
    return list_result(items, chain_tuple);
  });
}

PyObject* contourf_image_body(PyObject*, const Arguments& args) {
  const auto grid = extract_grid(args);
  if (!grid) return nullptr;
  const auto edges = extract_f64_array(args[3], args.name(3));
  if (!edges) return nullptr;
  const auto band_lut = extract_bytes(args[4], args.name(4));
  if (!band_lut) return nullptr;
  const auto upsample = extract_usize(args[5], args.name(5));
  if (!upsample) return nullptr;

  auto image = run_without_interpreter_lock(
      [&] { return plot::contourf_image(grid->values, grid->w, grid->h, *edges, *band_lut, *upsample); });
  return result_or_error(image, [](const plot::ContourfImage& img) -> PyObject* {
    // Built directly: Py_BuildValue's "y#" turns the null data of an empty image into None.
    Ref pixels = Ref::steal(PyBytes_FromStringAndSize(
        reinterpret_cast<const char*>(img.pixels.data()), static_cast<Py_ssize_t>(img.pixels.size())));
    if (!pixels) return nullptr;
    return Py_BuildValue("(OKK)", pixels.get(), static_cast<unsigned long long>(img.width),
                         static_cast<unsigned long long>(img.height));
  });
}

// ---- the function table ---------------------------------------------------------------------

constexpr FastFunction kNiceTicks{
    nullptr, "nice_ticks",
    "nice_ticks(vmin, vmax, max_ticks=7)\n--\n\n"
    "Locate \"nice\" axis ticks for [vmin, vmax] and return (value, label) pairs.",
    &nice_ticks_body};
constexpr FastFunction kCubeScreenBbox{
    nullptr, "cube_screen_bbox",
    "cube_screen_bbox(elev, azim)\n--\n\n"
    "Projected screen bounding box of the unit cube for an (elev, azim) camera,\n"
    "as (min_x, max_x, min_y, max_y). The caller needs it to work out the device\n"
    "scale before any vertex can be projected.",
    &cube_screen_bbox_body};
constexpr FastFunction kProject3d{
    nullptr, "project3d",
    "project3d(xs, ys, zs, elev, azim, xmin, xspan, ymin, yspan, zmin, zspan, ccx, ccy, scx, "
    "scy, scale)\n--\n\n"
    "Project data-space vertices to device space through the 3-D camera in one\n"
    "pass, returning (device_x, device_y, depth) parallel to the inputs.",
    &project3d_body};
constexpr FastFunction kSolveLayout{
    nullptr, "solve_layout",
    "solve_layout(width, height, nrows, ncols, cells, outer_margin=5.0, hspace=0.0, "
    "wspace=0.0, suptitle_h=0.0, legend_w=0.0, spans=None, width_ratios=None, "
    "height_ratios=None)\n--\n\n"
    "Solve a figure layout in one pass. `cells` is a row-major list of band sizes\n"
    "in points, one tuple (title_h, xlabel_h, ylabel_w, x_tick_h, y_tick_w, cbar_w,\n"
    "cbar_h, left_gutter_w, right_gutter_w) per cell; a `cbar_h` above 0 reserves a\n"
    "horizontal colour bar beneath the plot instead of the vertical one beside it.",
    &solve_layout_body};
constexpr FastFunction kDataRange{
    nullptr, "data_range",
    "data_range(values)\n--\n\n"
    "(min, max) over the finite values, or None when there is none.",
    &data_range_body};
constexpr FastFunction kPositiveRange{
    nullptr, "positive_range",
    "positive_range(values)\n--\n\n"
    "(min, max) over the finite values greater than 0, or None when there is none.",
    &positive_range_body};
constexpr FastFunction kPairedRange{
    nullptr, "paired_range",
    "paired_range(xs, ys)\n--\n\n"
    "((xmin, xmax), (ymin, ymax)) over the vertices whose x and y are both finite,\n"
    "or None when there is none.",
    &paired_range_body};
constexpr FastFunction kOffsetRange{
    nullptr, "offset_range",
    "offset_range(values, offsets, two_sided=True)\n--\n\n"
    "(min, max) over the finite values[i] + offsets[i] and, when `two_sided`, also\n"
    "values[i] - offsets[i]; None when there is none.",
    &offset_range_body};
constexpr FastFunction kHistogram{
    nullptr, "histogram", "histogram(values, bins, range=None, density=False)\n--\n\n",
    &histogram_body};
constexpr FastFunction kContourLines{
    nullptr, "contour_lines", "contour_lines(values, w, h, levels)\n--\n\n", &contour_lines_body};
constexpr FastFunction kContourfImage{
    nullptr, "contourf_image",
    "contourf_image(values, w, h, edges, band_lut, upsample)\n--\n\n", &contourf_image_body};
constexpr FastFunction kHist2d{
    nullptr, "hist2d", "hist2d(xs, ys, nx, ny, xlo, xhi, ylo, yhi)\n--\n\n", &hist2d_body};
constexpr FastFunction kGaussianKde{
    nullptr, "gaussian_kde", "gaussian_kde(samples, grid, bandwidth)\n--\n\n",
    &gaussian_kde_body};
constexpr FastFunction kHexbin{
    nullptr, "hexbin", "hexbin(xs, ys, gridsize, xlo, xhi, ylo, yhi)\n--\n\n", &hexbin_body};

PyMethodDef g_functions[] = {
    module_function_def<kNiceTicks>(),     module_function_def<kCubeScreenBbox>(),
    module_function_def<kProject3d>(),     module_function_def<kSolveLayout>(),
    module_function_def<kDataRange>(),     module_function_def<kPositiveRange>(),
    module_function_def<kPairedRange>(),   module_function_def<kOffsetRange>(),
    module_function_def<kHistogram>(),     module_function_def<kContourLines>(),
    module_function_def<kContourfImage>(), module_function_def<kHist2d>(),
    module_function_def<kGaussianKde>(),   module_function_def<kHexbin>(),
};

}  // namespace

std::span<PyMethodDef> plot_module_functions() { return g_functions; }

}  // namespace tarnwick::py
