// Ticks, layout, ranges, statistics, contours and the 3-D projection: the bodies convert their
// arguments, call the algorithms of src/plot and build the Python results. The statistics and
// contour functions run their computation with the interpreter lock released.
#include <algorithm>
#include <array>
#include <mutex>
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
  // Each double becomes a new float, and list_result collects them into a list.
  return list_result(values, [](double v) { return PyFloat_FromDouble(v); });
}

PyObject* range_tuple(const plot::ValueRange& range) {
  // Format (dd) builds a 2-tuple of floats, min first.
  return Py_BuildValue("(dd)", range.min, range.max);
}

PyObject* optional_range(const std::optional<plot::ValueRange>& range) {
  // An absent range becomes None, which is how the range functions report that no value qualified.
  return range ? range_tuple(*range) : none();
}

// ---- nice_ticks -----------------------------------------------------------------------------

struct NiceTicksRequest {
  // max_ticks starts at 7, the value the parameter list also names as its default.
  double vmin = 0, vmax = 0;
  std::uint64_t max_ticks = 7;
};

// The order here is the order of the signature line in the kNiceTicks docstring.
constexpr auto kNiceTicksParameters = parameters<NiceTicksRequest>(
    required<&NiceTicksRequest::vmin, extract_f64>("vmin"),
    required<&NiceTicksRequest::vmax, extract_f64>("vmax"),
    defaulted<&NiceTicksRequest::max_ticks, extract_usize>("max_ticks", "7"));

PyObject* nice_ticks_body(NiceTicksRequest& request) {
  auto ticks = plot::nice_ticks(request.vmin, request.vmax, request.max_ticks);
  // The lambda converts the tick vector held by the result into a list of (value, label) tuples.
  return result_or_error(ticks, [](const std::vector<plot::Tick>& items) {
    return list_result(items, [](const plot::Tick& tick) {
      // Format s# takes the label's pointer and length, so the label need not end in a NUL byte.
      return Py_BuildValue("(ds#)", tick.value, tick.label.data(),
                           static_cast<Py_ssize_t>(tick.label.size()));
    });
  });
}

// ---- 3-D projection -------------------------------------------------------------------------

struct CubeScreenBboxRequest {
  double elev = 0, azim = 0;
};

constexpr auto kCubeScreenBboxParameters =
    parameters<CubeScreenBboxRequest>(required<&CubeScreenBboxRequest::elev, extract_f64>("elev"),
                                      required<&CubeScreenBboxRequest::azim, extract_f64>("azim"));

PyObject* cube_screen_bbox_body(CubeScreenBboxRequest& request) {
  // The four bounds are unpacked and returned in the same order: min_x, max_x, min_y, max_y.
  const auto [min_x, max_x, min_y, max_y] = plot::cube_screen_bbox(request.elev, request.azim);
  return Py_BuildValue("(dddd)", min_x, max_x, min_y, max_y);
}

// Inherits the camera and scaling fields from ProjectionFrame, so the parameter list fills elev
// through scale directly in the base, and the request itself is passed to project_vertices as the
// frame.
struct Project3dRequest : plot::ProjectionFrame {
  F64Array xs, ys, zs;
};

constexpr auto kProject3dParameters =
    parameters<Project3dRequest>(required<&Project3dRequest::xs, extract_f64_array>("xs"),
                                 required<&Project3dRequest::ys, extract_f64_array>("ys"),
                                 required<&Project3dRequest::zs, extract_f64_array>("zs"),
                                 required<&Project3dRequest::elev, extract_f64>("elev"),
                                 required<&Project3dRequest::azim, extract_f64>("azim"),
                                 required<&Project3dRequest::xmin, extract_f64>("xmin"),
                                 required<&Project3dRequest::xspan, extract_f64>("xspan"),
                                 required<&Project3dRequest::ymin, extract_f64>("ymin"),
                                 required<&Project3dRequest::yspan, extract_f64>("yspan"),
                                 required<&Project3dRequest::zmin, extract_f64>("zmin"),
                                 required<&Project3dRequest::zspan, extract_f64>("zspan"),
                                 required<&Project3dRequest::ccx, extract_f64>("ccx"),
                                 required<&Project3dRequest::ccy, extract_f64>("ccy"),
                                 required<&Project3dRequest::scx, extract_f64>("scx"),
                                 required<&Project3dRequest::scy, extract_f64>("scy"),
                                 required<&Project3dRequest::scale, extract_f64>("scale"));

PyObject* project3d_body(Project3dRequest& request) {
  const plot::ProjectedVertices projected =
      plot::project_vertices(request.xs, request.ys, request.zs, request);
  // The three lists are built one after another; if a later one fails, the Ref holders drop the
  // lists already made, and PyTuple_Pack takes its own references so the holders can release
  // theirs on return.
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
  // Reads a 9-tuple of floats in the order given in the kSolveLayout docstring, title_h first and
  // right_gutter_w last; any conversion failure gives nullopt.
  const auto b = to_tuple<9>(object, to_f64);
  if (!b) return std::nullopt;
  return plot::LayoutCell{(*b)[0], (*b)[1], (*b)[2], (*b)[3], (*b)[4],
                          (*b)[5], (*b)[6], (*b)[7], (*b)[8]};
}

std::optional<plot::GridSpan> to_grid_span(PyObject* object) {
  // Four unsigned integers, copied into GridSpan in tuple order.
  const auto s = to_tuple<4>(object, to_usize);
  if (!s) return std::nullopt;
  return plot::GridSpan{(*s)[0], (*s)[1], (*s)[2], (*s)[3]};
}

using plot::LayoutRequest;

// Fills plot::LayoutRequest directly, with only the first five arguments required; cells is
// converted element by element with to_layout_cell, and spans, width_ratios and height_ratios also
// accept None through none_or.
constexpr auto kSolveLayoutParameters = parameters<LayoutRequest>(
    required<&LayoutRequest::width, extract_f64>("width"),
    required<&LayoutRequest::height, extract_f64>("height"),
    required<&LayoutRequest::nrows, extract_usize>("nrows"),
    required<&LayoutRequest::ncols, extract_usize>("ncols"),
    required<&LayoutRequest::cells, extract_list<to_layout_cell>>("cells"),
    defaulted<&LayoutRequest::outer_margin, extract_f64>("outer_margin", "5.0"),
    defaulted<&LayoutRequest::hspace, extract_f64>("hspace", "0.0"),
    defaulted<&LayoutRequest::wspace, extract_f64>("wspace", "0.0"),
    defaulted<&LayoutRequest::suptitle_h, extract_f64>("suptitle_h", "0.0"),
    defaulted<&LayoutRequest::legend_w, extract_f64>("legend_w", "0.0"),
    defaulted<&LayoutRequest::spans, none_or<extract_list<to_grid_span>>>("spans", "None"),
    defaulted<&LayoutRequest::width_ratios, none_or<extract_list<to_f64>>>("width_ratios", "None"),
    defaulted<&LayoutRequest::height_ratios, none_or<extract_list<to_f64>>>("height_ratios",
                                                                            "None"));

PyObject* solve_layout_body(LayoutRequest& request) {
  auto layout = plot::solve_layout(request);
  // A solved FigureLayout is copied into a new Layout object.
  return result_or_error(layout,
                         [](const FigureLayout& solved) { return new_layout_object(solved); });
}

// ---- ranges ---------------------------------------------------------------------------------

struct ValuesRequest {
  // Shared by data_range, positive_range and offset_range; only offset_range fills offsets and
  // two_sided, and the others leave them at their defaults.
  F64Array values;
  F64Array offsets;
  bool two_sided = true;
};

// Fills values only; used by both data_range and positive_range.
constexpr auto kValuesParameters =
    parameters<ValuesRequest>(required<&ValuesRequest::values, extract_f64_array>("values"));

PyObject* data_range_body(ValuesRequest& request) {
  return optional_range(plot::data_range(request.values));
}

PyObject* positive_range_body(ValuesRequest& request) {
  return optional_range(plot::positive_range(request.values));
}

struct PairedRangeRequest {
  F64Array xs, ys;
};

constexpr auto kPairedRangeParameters =
    parameters<PairedRangeRequest>(required<&PairedRangeRequest::xs, extract_f64_array>("xs"),
                                   required<&PairedRangeRequest::ys, extract_f64_array>("ys"));

PyObject* paired_range_body(PairedRangeRequest& request) {
  const auto ranges = plot::paired_range(request.xs, request.ys);
  // No vertex with both coordinates finite gives None instead of a tuple.
  if (!ranges) return none();
  // The nested format builds ((xmin, xmax), (ymin, ymax)) from the pair of ranges.
  return Py_BuildValue("((dd)(dd))", ranges->first.min, ranges->first.max, ranges->second.min,
                       ranges->second.max);
}

// Same request type as data_range, with offsets required and two_sided defaulting to true.
constexpr auto kOffsetRangeParameters = parameters<ValuesRequest>(
    required<&ValuesRequest::values, extract_f64_array>("values"),
    required<&ValuesRequest::offsets, extract_f64_array>("offsets"),
    defaulted<&ValuesRequest::two_sided, extract_bool>("two_sided", "True"));

PyObject* offset_range_body(ValuesRequest& request) {
  return optional_range(plot::offset_range(request.values, request.offsets, request.two_sided));
}

// ---- histograms -----------------------------------------------------------------------------

std::optional<std::pair<double, double>> extract_bounds(PyObject* object, const char* name) {
  // Reads a 2-tuple of floats, passing name along, and returns it as a (low, high) pair in tuple
  // order.
  const auto bounds = extract_f64_tuple<2>(object, name);
  if (!bounds) return std::nullopt;
  return std::pair{(*bounds)[0], (*bounds)[1]};
}

// The values of a histogram with their finite extent, scanned stretch by stretch as the copy is
// made, while each stretch is still in the cache of the thread that copied it.
struct ScannedValues {
  // Holds the copied array together with its finite extent, so histogram receives the extent
  // alongside the values.
  F64Array values;
  plot::RangeScan extent;
};

std::optional<ScannedValues> extract_scanned_values(PyObject* object, const char* name) {
  // The mutex means the visitor can run for several stretches at once, so each scan happens
  // outside the lock and the mutex is held only to append the result.
  std::mutex mutex;
  std::vector<std::pair<std::size_t, plot::RangeScan>> stretches;
  auto values = extract_f64_array_visiting(
      object, name, [&](std::size_t first, std::span<const double> stretch) {
        const plot::RangeScan scan = plot::scan_finite(stretch);
        const std::lock_guard lock(mutex);
        stretches.emplace_back(first, scan);
      });
  // A failed copy discards the collected scans and returns nullopt.
  if (!values) return std::nullopt;
  // Joined in the order of the values, so that of equal extremes the first met is kept.
  std::sort(stretches.begin(), stretches.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Stretches can arrive out of order: scans starting at 4096 and 0 are joined as 0, then 4096,
  // after the sort. The values are moved, not copied, into the result.
  ScannedValues scanned{std::move(*values), {}};
  for (const auto& stretch : stretches) scanned.extent.add(stretch.second);
  return scanned;
}

// range stays empty unless the caller passes a pair, and density defaults to false.
struct HistogramRequest {
  ScannedValues values;
  std::uint64_t bins = 0;
  std::optional<std::pair<double, double>> range;
  bool density = false;
};

constexpr auto kHistogramParameters = parameters<HistogramRequest>(
    required<&HistogramRequest::values, extract_scanned_values>("values"),
    required<&HistogramRequest::bins, extract_usize>("bins"),
    defaulted<&HistogramRequest::range, none_or<extract_bounds>>("range", "None"),
    defaulted<&HistogramRequest::density, extract_bool>("density", "False"));

PyObject* histogram_body(HistogramRequest& request) {
  // The computation reads only the already converted C++ request, so it can run with the
  // interpreter lock released; nothing inside the lambda may touch a Python object.
  auto histogram = run_without_interpreter_lock([&] {
    return plot::histogram(request.values.values, request.bins, request.range, request.density,
                           request.values.extent);
  });
  // Building the Python result happens after the unlocked call has returned, and the two lists are
  // packed as (edges, counts).
  return result_or_error(histogram, [](const plot::Histogram& h) -> PyObject* {
    Ref edges = Ref::steal(float_list(h.edges));
    if (!edges) return nullptr;
    Ref counts = Ref::steal(float_list(h.counts));
    if (!counts) return nullptr;
    return PyTuple_Pack(2, edges.get(), counts.get());
  });
}

// Inherits xlo, xhi, ylo and yhi from Hist2dBounds, and the request itself is passed to hist2d as
// those bounds.
struct Hist2dRequest : plot::Hist2dBounds {
  F64Array xs, ys;
  std::uint64_t nx = 0, ny = 0;
};

constexpr auto kHist2dParameters =
    parameters<Hist2dRequest>(required<&Hist2dRequest::xs, extract_f64_array>("xs"),
                              required<&Hist2dRequest::ys, extract_f64_array>("ys"),
                              required<&Hist2dRequest::nx, extract_usize>("nx"),
                              required<&Hist2dRequest::ny, extract_usize>("ny"),
                              required<&Hist2dRequest::xlo, extract_f64>("xlo"),
                              required<&Hist2dRequest::xhi, extract_f64>("xhi"),
                              required<&Hist2dRequest::ylo, extract_f64>("ylo"),
                              required<&Hist2dRequest::yhi, extract_f64>("yhi"));

PyObject* hist2d_body(Hist2dRequest& request) {
  auto counts = run_without_interpreter_lock(
      [&] { return plot::hist2d(request.xs, request.ys, request.nx, request.ny, request); });
  // The counts come back as one flat list of floats.
  return result_or_error(counts, [](const std::vector<double>& c) { return float_list(c); });
}

// ---- hexbin and kernel density --------------------------------------------------------------

PyObject* hexbin_cells(const plot::HexbinGrid& grid) {
  // Makes one (x, y, count) tuple per lattice point: (nx + 1)·(ny + 1) corners followed by nx·ny
  // centres, so nx = 2 and ny = 1 give 6 + 2 = 8 entries. The list is sized up front and filled
  // with PyList_SET_ITEM, which takes over each tuple's reference; on failure the partly filled
  // list is dropped by its Ref.
  const std::uint64_t nx = grid.nx, ny = grid.ny;
  Ref cells = Ref::steal(PyList_New(static_cast<Py_ssize_t>((nx + 1) * (ny + 1) + nx * ny)));
  if (!cells) return nullptr;
  Py_ssize_t next = 0;
  // next counts the filled slots, so each tuple lands right after the previous one.
  const auto add = [&](double x, double y, double count) {
    PyObject* cell = Py_BuildValue("(ddd)", x, y, count);
    if (cell == nullptr) return false;
    PyList_SET_ITEM(cells.get(), next++, cell);
    return true;
  };
  // Row by row, x varying fastest: the corner lattice, then the centre lattice.
  for (std::uint64_t iy = 0; iy <= ny; ++iy) {
    for (std::uint64_t ix = 0; ix <= nx; ++ix) {
      // Corner counts are stored x-major with ny + 1 per column, while output runs row by row:
      // with ny = 1, the point ix = 1, iy = 0 reads index 1·2 + 0 = 2.
      if (!add(grid.x0 + grid.sx * static_cast<double>(ix),
               grid.y0 + grid.sy * static_cast<double>(iy),
               grid.corner_counts[ix * (ny + 1) + iy])) {
        return nullptr;
      }
    }
  }
  for (std::uint64_t iy = 0; iy < ny; ++iy) {
    for (std::uint64_t ix = 0; ix < nx; ++ix) {
      // Centres sit half a step in from their corner in both directions, and their counts are
      // stored x-major with ny per column, at index ix·ny + iy.
      if (!add(grid.x0 + grid.sx * (static_cast<double>(ix) + 0.5),
               grid.y0 + grid.sy * (static_cast<double>(iy) + 0.5),
               grid.centre_counts[ix * ny + iy])) {
        return nullptr;
      }
    }
  }
  // Ownership of the full list passes to the caller.
  return cells.release();
}

// Inherits the bounds fields from HexbinBounds, and the request itself is passed to hexbin as
// those bounds.
struct HexbinRequest : plot::HexbinBounds {
  F64Array xs, ys;
  std::uint64_t gridsize = 0;
};

constexpr auto kHexbinParameters =
    parameters<HexbinRequest>(required<&HexbinRequest::xs, extract_f64_array>("xs"),
                              required<&HexbinRequest::ys, extract_f64_array>("ys"),
                              required<&HexbinRequest::gridsize, extract_usize>("gridsize"),
                              required<&HexbinRequest::xlo, extract_f64>("xlo"),
                              required<&HexbinRequest::xhi, extract_f64>("xhi"),
                              required<&HexbinRequest::ylo, extract_f64>("ylo"),
                              required<&HexbinRequest::yhi, extract_f64>("yhi"));

PyObject* hexbin_body(HexbinRequest& request) {
  auto grid = run_without_interpreter_lock(
      [&] { return plot::hexbin(request.xs, request.ys, request.gridsize, request); });
  return result_or_error(grid, [](const plot::HexbinGrid& g) -> PyObject* {
    Ref cells = Ref::steal(hexbin_cells(g));
    if (!cells) return nullptr;
    // Format O adds a reference to cells, so the Ref still releases its own; the result is (cells,
    // sx, sy).
    return Py_BuildValue("(Odd)", cells.get(), g.sx, g.sy);
  });
}

// Plain vectors rather than F64Array, because both inputs are read element by element as lists.
struct GaussianKdeRequest {
  std::vector<double> samples, grid;
  double bandwidth = 0;
};

// Both arrays are read as sequences, without the buffer fast path.
constexpr auto kGaussianKdeParameters = parameters<GaussianKdeRequest>(
    required<&GaussianKdeRequest::samples, extract_list<to_f64>>("samples"),
    required<&GaussianKdeRequest::grid, extract_list<to_f64>>("grid"),
    required<&GaussianKdeRequest::bandwidth, extract_f64>("bandwidth"));

PyObject* gaussian_kde_body(GaussianKdeRequest& request) {
  // gaussian_kde returns the densities directly, so there is no error branch; a failed list build
  // gives null.
  const std::vector<double> densities = run_without_interpreter_lock(
      [&] { return plot::gaussian_kde(request.samples, request.grid, request.bandwidth); });
  return float_list(densities);
}

// ---- contours -------------------------------------------------------------------------------

PyObject* chain_tuple(const plot::ContourChain& chain) {
  // Each point becomes an (x, y) tuple, and a failure there stops before the chain tuple is built.
  Ref points = Ref::steal(list_result(
      chain.points, [](const plot::GridPoint& p) { return Py_BuildValue("(dd)", p.x, p.y); }));
  if (!points) return nullptr;
  // Format k needs an unsigned long, hence the cast of level_index; the closed flag becomes True
  // or False, and the tuple is (level_index, closed, points).
  return Py_BuildValue("(kOO)", static_cast<unsigned long>(chain.level_index),
                       chain.closed ? Py_True : Py_False, points.get());
}

// The grid of the contour functions, and what each does with it.
struct ContourRequest {
  // Shared by contour_lines and contourf_image; only the contourf_image parameter list fills
  // band_lut and upsample.
  F64Array values;
  std::uint64_t w = 0, h = 0;
  F64Array levels;  // contour_lines: the levels; contourf_image: the band edges
  std::vector<std::uint8_t> band_lut;
  std::uint64_t upsample = 0;
};

// Four required arguments; band_lut and upsample stay empty and zero.
constexpr auto kContourLinesParameters =
    parameters<ContourRequest>(required<&ContourRequest::values, extract_f64_array>("values"),
                               required<&ContourRequest::w, extract_usize>("w"),
                               required<&ContourRequest::h, extract_usize>("h"),
                               required<&ContourRequest::levels, extract_f64_array>("levels"));

PyObject* contour_lines_body(ContourRequest& request) {
  auto chains = run_without_interpreter_lock(
      [&] { return plot::contour_lines(request.values, request.w, request.h, request.levels); });
  // chain_tuple converts each chain in the order contour_lines returns them.
  return result_or_error(chains, [](const std::vector<plot::ContourChain>& items) {
    return list_result(items, chain_tuple);
  });
}

// The Python argument is named edges but fills levels, so contourf_image receives the band edges
// through the same member.
constexpr auto kContourfImageParameters =
    parameters<ContourRequest>(required<&ContourRequest::values, extract_f64_array>("values"),
                               required<&ContourRequest::w, extract_usize>("w"),
                               required<&ContourRequest::h, extract_usize>("h"),
                               required<&ContourRequest::levels, extract_f64_array>("edges"),
                               required<&ContourRequest::band_lut, extract_bytes>("band_lut"),
                               required<&ContourRequest::upsample, extract_usize>("upsample"));

PyObject* contourf_image_body(ContourRequest& request) {
  auto image = run_without_interpreter_lock([&] {
    return plot::contourf_image(request.values, request.w, request.h, request.levels,
                                request.band_lut, request.upsample);
  });
  return result_or_error(image, [](const plot::ContourfImage& img) -> PyObject* {
    // The pixels become a bytes object; format K needs unsigned long long, hence the casts, giving
    // (pixels, width, height).
    Ref pixels = Ref::steal(bytes_result(img.pixels));
    if (!pixels) return nullptr;
    return Py_BuildValue("(OKK)", pixels.get(), static_cast<unsigned long long>(img.width),
                         static_cast<unsigned long long>(img.height));
  });
}

// ---- the function table ---------------------------------------------------------------------

constexpr Function kNiceTicks{
    nullptr, "nice_ticks",
    "nice_ticks(vmin, vmax, max_ticks=7)\n--\n\n"
    "Locate \"nice\" axis ticks for [vmin, vmax] and return (value, label) pairs.",
    kNiceTicksParameters, &nice_ticks_body};
// Each docstring starts with the signature, then a line of two dashes and a blank line, the layout
// CPython reads as __text_signature__ for inspect.signature.
constexpr Function kCubeScreenBbox{
    nullptr, "cube_screen_bbox",
    "cube_screen_bbox(elev, azim)\n--\n\n"
    "Projected screen bounding box of the unit cube for an (elev, azim) camera,\n"
    "as (min_x, max_x, min_y, max_y). The caller needs it to work out the device\n"
    "scale before any vertex can be projected.",
    kCubeScreenBboxParameters, &cube_screen_bbox_body};
constexpr Function kProject3d{
    nullptr, "project3d",
    "project3d(xs, ys, zs, elev, azim, xmin, xspan, ymin, yspan, zmin, zspan, ccx, ccy, scx, "
    "scy, scale)\n--\n\n"
    "Project data-space vertices to device space through the 3-D camera in one\n"
    "pass, returning (device_x, device_y, depth) parallel to the inputs.",
    kProject3dParameters, &project3d_body};
constexpr Function kSolveLayout{
    nullptr, "solve_layout",
    "solve_layout(width, height, nrows, ncols, cells, outer_margin=5.0, hspace=0.0, "
    "wspace=0.0, suptitle_h=0.0, legend_w=0.0, spans=None, width_ratios=None, "
    "height_ratios=None)\n--\n\n"
    "Solve a figure layout in one pass. `cells` is a row-major list of band sizes\n"
    "in points, one tuple (title_h, xlabel_h, ylabel_w, x_tick_h, y_tick_w, cbar_w,\n"
    "cbar_h, left_gutter_w, right_gutter_w) per cell; a `cbar_h` above 0 reserves a\n"
    "horizontal colour bar beneath the plot instead of the vertical one beside it.",
    kSolveLayoutParameters, &solve_layout_body};
constexpr Function kDataRange{nullptr, "data_range",
                              "data_range(values)\n--\n\n"
                              "(min, max) over the finite values, or None when there is none.",
                              kValuesParameters, &data_range_body};
constexpr Function kPositiveRange{
    nullptr, "positive_range",
    "positive_range(values)\n--\n\n"
    "(min, max) over the finite values greater than 0, or None when there is none.",
    kValuesParameters, &positive_range_body};
constexpr Function kPairedRange{
    nullptr, "paired_range",
    "paired_range(xs, ys)\n--\n\n"
    "((xmin, xmax), (ymin, ymax)) over the vertices whose x and y are both finite,\n"
    "or None when there is none.",
    kPairedRangeParameters, &paired_range_body};
constexpr Function kOffsetRange{
    nullptr, "offset_range",
    "offset_range(values, offsets, two_sided=True)\n--\n\n"
    "(min, max) over the finite values[i] + offsets[i] and, when `two_sided`, also\n"
    "values[i] - offsets[i]; None when there is none.",
    kOffsetRangeParameters, &offset_range_body};
constexpr Function kHistogram{nullptr, "histogram",
                              "histogram(values, bins, range=None, density=False)\n--\n\n",
                              kHistogramParameters, &histogram_body};
constexpr Function kContourLines{nullptr, "contour_lines",
                                 "contour_lines(values, w, h, levels)\n--\n\n",
                                 kContourLinesParameters, &contour_lines_body};
constexpr Function kContourfImage{nullptr, "contourf_image",
                                  "contourf_image(values, w, h, edges, band_lut, upsample)\n--\n\n",
                                  kContourfImageParameters, &contourf_image_body};
constexpr Function kHist2d{nullptr, "hist2d", "hist2d(xs, ys, nx, ny, xlo, xhi, ylo, yhi)\n--\n\n",
                           kHist2dParameters, &hist2d_body};
constexpr Function kGaussianKde{nullptr, "gaussian_kde",
                                "gaussian_kde(samples, grid, bandwidth)\n--\n\n",
                                kGaussianKdeParameters, &gaussian_kde_body};
constexpr Function kHexbin{nullptr, "hexbin",
                           "hexbin(xs, ys, gridsize, xlo, xhi, ylo, yhi)\n--\n\n",
                           kHexbinParameters, &hexbin_body};

// One PyMethodDef per Function, in the order listed; there is no sentinel entry, so the length
// comes only from the span that plot_module_functions returns.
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

// The span covers all fourteen records of a namespace-scope array, so it stays valid for the life
// of the program.
std::span<PyMethodDef> plot_module_functions() { return g_functions; }

}  // namespace tarnwick::py
