// Colour science, colormap registries and value mapping.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "color/cam16.h"
#include "color/colormap_registry.h"
#include "color/colorspace.h"
#include "color/cvd.h"
#include "color/rgba_lut.h"
#include "color/table_from_stops.h"
#include "color/value_mapping.h"
#include "common/quoted_text.h"
#include "common/worker_pool.h"
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/binding/list_slots.h"
#include "py/binding/ref.h"
#include "py/binding/results.h"
#include "py/registry.h"

namespace tarnwick::py {

namespace {

using color::Rgb8;
using color::Triple;

// ---- arguments and results ----------------------------------------------------------------

std::optional<Rgb8> extract_rgb(PyObject* object, const char* name) {
  // Reads a 3-item tuple whose items each pass `to_u8`, then passes the result to `named` with the
  // argument's name. Every `rgb`, `a` and `b` argument of this module is read this way.
  return named(to_tuple<3>(object, to_u8), name);
}

// Same as `extract_rgb`, but each of the three items goes through `to_f64`. It reads the float
// colour of the reverse conversions.
std::optional<Triple> extract_triple(PyObject* object, const char* name) {
  return named(to_tuple<3>(object, to_f64), name);
}

// Reads the `kind` argument as a string, then parses it. An unparsable word leaves `ValueError`
// set and returns the empty result of `parse_cvd_kind`, so the caller sees a failure with the
// error already raised.
std::optional<color::CvdKind> extract_cvd_kind(PyObject* object) {
  const auto word = extract_str(object, "kind");
  if (!word) return std::nullopt;
  const auto kind = color::parse_cvd_kind(*word);
  if (!kind) {
    // Quoting the word shows the caller exactly what was passed.
    PyErr_SetString(PyExc_ValueError, ("unknown CVD kind " + quoted_text(*word)).c_str());
  }
  return kind;
}

// The variadic call promotes each byte to int, which matches the `i` format. Returns null with the
// error set if the tuple cannot be built.
PyObject* rgb_tuple(const Rgb8& c) { return Py_BuildValue("(iii)", c[0], c[1], c[2]); }

// Returns null with the error set if building the tuple fails.
PyObject* float_triple(const Triple& t) { return Py_BuildValue("(ddd)", t[0], t[1], t[2]); }

// Works for any range of `Rgb8`: the returned tables and palettes, and the table built from stops.
template <class Colours>
PyObject* rgb_list(const Colours& colours) {
  // Each colour becomes its own new 3-tuple.
  return list_result(colours, [](const Rgb8& c) { return rgb_tuple(c); });
}

// ---- colour-space conversions -------------------------------------------------------------

// One colour argument: `rgb` bytes, or a float triple under the name its space gives it.
template <class Colour>
struct ColourRequest {
  // Value-initialised here and filled by the argument's extractor before the body runs.
  Colour colour{};
};
using RgbRequest = ColourRequest<Rgb8>;
using TripleRequest = ColourRequest<Triple>;

// Shared by every function whose input is an sRGB byte colour: one required argument named `rgb`.
constexpr auto kRgbParameters =
    parameters<RgbRequest>(required<&RgbRequest::colour, extract_rgb>("rgb"));

// A function rather than a constant, so each space can name its argument (`xyz`, `lab`, `lch`,
// `ucs`) while all of them share one request type.
constexpr auto triple_parameters(const char* name) {
  return parameters<TripleRequest>(required<&TripleRequest::colour, extract_triple>(name));
}

// The converter is a template argument, so each registered function gets its own body. For
// example, `rgb_to_triple_body<color::srgb_to_lab>` backs `srgb_to_lab`.
template <Triple (*Convert)(const Rgb8&)>
PyObject* rgb_to_triple_body(RgbRequest& request) {
  return float_triple(Convert(request.colour));
}

// The reverse of `rgb_to_triple_body`: a float triple in, an `(r, g, b)` int tuple out.
template <Rgb8 (*Convert)(const Triple&)>
PyObject* triple_to_rgb_body(TripleRequest& request) {
  return rgb_tuple(Convert(request.colour));
}

// The two byte colours whose distance is measured.
struct ColourPairRequest {
  Rgb8 a{}, b{};
};

constexpr auto kCam16ucsDistanceParameters =
    parameters<ColourPairRequest>(required<&ColourPairRequest::a, extract_rgb>("a"),
                                  required<&ColourPairRequest::b, extract_rgb>("b"));

// Returns the distance as a Python float.
PyObject* cam16ucs_distance_body(ColourPairRequest& request) {
  return PyFloat_FromDouble(color::cam16ucs_distance(request.a, request.b));
}

// ---- colour-vision deficiency and table metrics -------------------------------------------

struct SimulateCvdRequest {
  // The colour to transform.
  Rgb8 rgb{};
  // The deficiency to simulate, parsed and checked by `extract_cvd_kind`.
  color::CvdKind kind{};
};

constexpr auto kSimulateCvdParameters =
    parameters<SimulateCvdRequest>(required<&SimulateCvdRequest::rgb, extract_rgb>("rgb"),
                                   required<&SimulateCvdRequest::kind, extract_cvd_kind>("kind"));

// The result is returned as a new `(r, g, b)` int tuple.
PyObject* simulate_cvd_body(SimulateCvdRequest& request) {
  return rgb_tuple(color::simulate_cvd_rgb(request.rgb, request.kind));
}

// A colormap table, and for the CVD score the deficiency kind.
struct TableRequest {
  // A table read by `extract_rgb_table`; three functions share this request.
  std::vector<Rgb8> table;
  color::CvdKind kind{};
  // Only `colormap_rgba_lut` reads `alpha`. The parameter sets of the two metrics leave it at 0
  // and leave `kind` at its default where they do not name it.
  double alpha = 0;
};

// The CVD score needs both the table and the kind.
constexpr auto kCvdSafetyRatioParameters =
    parameters<TableRequest>(required<&TableRequest::table, extract_rgb_table>("table"),
                             required<&TableRequest::kind, extract_cvd_kind>("kind"));

PyObject* cvd_safety_ratio_body(TableRequest& request) {
  return PyFloat_FromDouble(color::cvd_safety_ratio(request.table, request.kind));
}

// Only the table is read; `kind` and `alpha` keep their defaults.
constexpr auto kPerceptualUniformityParameters =
    parameters<TableRequest>(required<&TableRequest::table, extract_rgb_table>("table"));

PyObject* perceptual_uniformity_body(TableRequest& request) {
  return PyFloat_FromDouble(color::perceptual_uniformity(request.table));
}

// ---- registries ---------------------------------------------------------------------------

struct NameRequest {
  // The registered name to look up. `colormap_table` and `categorical_palette` both use it.
  std::string_view name;
};

constexpr auto kNameParameters =
    parameters<NameRequest>(required<&NameRequest::name, extract_str>("name"));

// An unknown name gives `None` rather than an error, so callers can probe names.
PyObject* colormap_table_body(NameRequest& request) {
  const auto table = color::find_colormap(request.name);
  if (!table) return none();
  return rgb_list(*table);
}

struct ListColormapsRequest {
  // Empty when the caller passes `None` or omits the argument.
  std::optional<std::string_view> category;
};

// `none_or` turns a Python `None` into the empty optional. `"None"` is the default shown for the
// omitted argument.
constexpr auto kListColormapsParameters = parameters<ListColormapsRequest>(
    defaulted<&ListColormapsRequest::category, none_or<extract_str>>("category", "None"));

// There are three outcomes: all names when no category is given; an empty list, not an error, for
// an unrecognised category; otherwise only the names in that category.
PyObject* list_colormaps_body(ListColormapsRequest& request) {
  if (!request.category) return str_list_result(color::colormap_names());
  const auto category = color::parse_colormap_category(*request.category);
  if (!category) return str_list_result(std::vector<std::string_view>{});
  return str_list_result(color::colormap_names(*category));
}

// As with colormaps, an unknown palette name returns `None`.
PyObject* categorical_palette_body(NameRequest& request) {
  const auto colours = color::find_palette(request.name);
  if (!colours) return none();
  return rgb_list(*colours);
}

// Takes no arguments; the module object it receives is unused.
PyObject* list_palettes_body(PyObject*) { return str_list_result(color::palette_names()); }

// ---- tables from stops, lookup tables, value mapping --------------------------------------

std::optional<color::ColorStop> to_color_stop(PyObject* item) {
  // Each stop must be a 2-tuple `(position, (r, g, b))`. For example, `(0.5, (255, 0, 0))` becomes
  // `ColorStop{0.5, {255, 0, 0}}`. The two `PyTuple_GET_ITEM` reads rely on this check having
  // confirmed a tuple of two items.
  if (!check_tuple_argument(item, 2)) return std::nullopt;
  const auto position = to_f64(PyTuple_GET_ITEM(item, 0));
  // Each failure returns at once, leaving the error that its converter set.
  if (!position) return std::nullopt;
  const auto colour = to_tuple<3>(PyTuple_GET_ITEM(item, 1), to_u8);
  if (!colour) return std::nullopt;
  return color::ColorStop{*position, *colour};
}

struct TableFromStopsRequest {
  std::vector<color::ColorStop> stops;
  // Kept as an unparsed string; it is only interpreted inside the body.
  std::string_view space;
};

constexpr auto kColormapTableFromStopsParameters = parameters<TableFromStopsRequest>(
    required<&TableFromStopsRequest::stops, extract_list<to_color_stop>>("stops"),
    required<&TableFromStopsRequest::space, extract_str>("space"));

// The space string is never rejected. `parse_interpolation_space` returns a space directly, with
// no failure case, and its result goes straight into `table_from_stops`.
PyObject* colormap_table_from_stops_body(TableFromStopsRequest& request) {
  return rgb_list(
      color::table_from_stops(request.stops, color::parse_interpolation_space(request.space)));
}

// Both the table and the alpha factor are required.
constexpr auto kColormapRgbaLutParameters =
    parameters<TableRequest>(required<&TableRequest::table, extract_rgb_table>("table"),
                             required<&TableRequest::alpha, extract_f64>("alpha"));

// `colormap_rgba_lut` returns either a LUT or an error. `result_or_error` turns a LUT into bytes
// through `bytes_result` and otherwise raises the error.
PyObject* colormap_rgba_lut_body(TableRequest& request) {
  const auto lut = color::colormap_rgba_lut(request.table, request.alpha);
  return result_or_error(lut, bytes_result);
}

// ---- map_colors ---------------------------------------------------------------------------
//
// One list item per value. The items are tuples of ints, immutable and free of cycles, so every
// value mapped to the same entry shares one tuple: building the list costs one reference per
// value instead of one new tuple. The values arrive in slots that the result list adopts, and
// each slot's value is replaced by its item (py/binding/list_slots.h).

// Arrays from this length on are mapped on the worker pool, their tuples made beforehand.
constexpr std::size_t kPooledValues = std::size_t{1} << 15;
// Values per task, and per mapping step within a task (entries kept on the stack).
constexpr std::size_t kValuesPerTask = std::size_t{1} << 16;
// 2048 `int16` entries take 4096 bytes of each task's stack, so a full task of 65536 values runs
// in 32 steps. Arrays of 32768 values or more take the pooled path; an array of 40000 values forms
// a single task there.
constexpr std::size_t kValuesPerStep = 2048;

// The tuples of one call: a slot per lookup-table entry, then transparent black for no colour.
class ColourTuples {
 public:
  // One past the 256 possible table entries (0 to 255). Values with no colour are given this slot,
  // so 257 slots exist in all.
  static constexpr std::size_t kTransparent = 256;
  static constexpr std::size_t kSlots = kTransparent + 1;

  // Keeps a reference to `lut`, so the table must outlive this object. Both callers pass
  // `request.lut`, which does.
  explicit ColourTuples(const std::vector<std::uint8_t>& lut) : lut_(lut) {}

  // Every entry other than `kNoColor` is used as its own slot, so it must lie in 0 to 255 to index
  // `tuples_`.
  static std::size_t slot_of(std::int16_t entry) {
    return entry == color::kNoColor ? kTransparent : static_cast<std::size_t>(entry);
  }

  // Makes the tuple of `slot` unless made; false with the error set on failure. The slot of an
  // entry must be one that the table holds.
  bool make(std::size_t slot) {
    // Repeated calls cost nothing once the tuple exists. `map_few_colours` relies on this, calling
    // `make` once per value, duplicates included.
    if (tuples_[slot]) return true;
    // The LUT stores 4 bytes (RGBA) per entry. Slot 3, for example, reads bytes 12 to 15, so `lut`
    // must hold at least `4 * (slot + 1)` bytes.
    const std::uint8_t* c = slot == kTransparent ? nullptr : lut_.data() + 4 * slot;
    // The Ref takes the new reference. If building fails, the slot stays null and a later `make`
    // would try again.
    tuples_[slot] = Ref::steal(c == nullptr ? Py_BuildValue("(iiii)", 0, 0, 0, 0)
                                            : Py_BuildValue("(iiii)", c[0], c[1], c[2], c[3]));
    return static_cast<bool>(tuples_[slot]);
  }

  // A borrowed pointer, null for a slot never made. Callers add their own reference for each use.
  PyObject* get(std::size_t slot) const { return tuples_[slot].get(); }

 private:
  const std::vector<std::uint8_t>& lut_;
  // Holds this object's single reference to each tuple, which is dropped when the object goes. The
  // list items therefore need references of their own.
  std::array<Ref, kSlots> tuples_;
};

struct MapColorsRequest {
  // The float values read from the `values` list. These slots become the result list, one item per
  // value.
  ListSlots values;
  // The RGBA lookup table as raw bytes, 4 per entry.
  std::vector<std::uint8_t> lut;
  double vmin = 0, vmax = 0;
  std::string_view norm;
};

// All five arguments are required, and none has a default.
constexpr auto kMapColorsParameters =
    parameters<MapColorsRequest>(required<&MapColorsRequest::values, extract_f64_slots>("values"),
                                 required<&MapColorsRequest::lut, extract_bytes>("lut"),
                                 required<&MapColorsRequest::vmin, extract_f64>("vmin"),
                                 required<&MapColorsRequest::vmax, extract_f64>("vmax"),
                                 required<&MapColorsRequest::norm, extract_str>("norm"));

// Few values: mapped on this thread, tuples made for the entries met.
PyObject* map_few_colours(MapColorsRequest& request) {
  ListSlots& slots = request.values;
  // Mapping reads only C++ data, so it runs with the interpreter lock released. The tuples are
  // built afterwards, because `Py_BuildValue` needs the lock.
  const std::vector<std::int16_t> entries = run_without_interpreter_lock([&] {
    return color::map_values_to_entries(slots.values(), request.lut, request.norm, request.vmin,
                                        request.vmax);
  });
  ColourTuples tuples(request.lut);
  // Every needed tuple is made before any slot is written, so a failure returns before any item is
  // set.
  for (const std::int16_t entry : entries) {
    if (!tuples.make(ColourTuples::slot_of(entry))) return nullptr;
  }
  // Each item gets its own reference. The tuple's reference count therefore ends up equal to its
  // number of uses, and the `ColourTuples` reference is dropped on return.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PyObject* item = tuples.get(ColourTuples::slot_of(entries[i]));
    Py_INCREF(item);
    slots.set_item(i, item);
  }
  // Consumes the slots and hands the finished list to the caller.
  return std::move(slots).into_list();
}

// Many values: every tuple the table can need is made first, so that the tasks on the pool write
// the items themselves as they map; each counts the uses of every tuple, and the references are
// added in one step per tuple at the end. The tasks touch no Python state.
PyObject* map_many_colours(MapColorsRequest& request) {
  ListSlots& slots = request.values;
  ColourTuples tuples(request.lut);
  // Only slots below `entries_held`, plus the transparent slot, are made ahead. If it reports 256,
  // for example, all 257 tuples are built.
  const std::size_t held = color::EntryMapper::entries_held(request.lut);
  for (std::size_t slot = 0; slot < ColourTuples::kSlots; ++slot) {
    const bool needable = slot < held || slot == ColourTuples::kTransparent;
    // Tuples must be made while the lock is held, before the pool phase, because the tasks may not
    // call into Python.
    if (needable && !tuples.make(slot)) return nullptr;
  }
  const std::size_t count = slots.size();
  // Ceiling division. For 100000 values this gives 2 tasks: the first covers values 0 to 65535,
  // the second 65536 to 99999.
  const std::size_t tasks = (count + kValuesPerTask - 1) / kValuesPerTask;
  // Each task writes only its own `TaskResult`, so the tasks need no synchronisation. The counts
  // are summed afterwards.
  struct TaskResult {
    std::array<std::size_t, ColourTuples::kSlots> uses{};
    std::size_t first_missing = SIZE_MAX;  // the first value whose entry the table lacks
    // The entry behind `first_missing`, passed to `raise_missing`.
    std::int16_t missing_entry = 0;
  };
  // Sized before the pool starts, so the vector never reallocates under the running tasks.
  std::vector<TaskResult> results(tasks);
  // The whole pooled phase runs without the interpreter lock. The tasks only store tuple pointers
  // into slots and change no reference counts.
  run_without_interpreter_lock([&] {
    // Built once and shared read-only by every task. The total value count is passed in.
    const color::EntryMapper mapper(request.lut, request.norm, request.vmin, request.vmax,
                                    slots.size());
    pool::for_each_index(tasks, [&](std::size_t task) {
      TaskResult& result = results[task];
      // Clamps the last task to `count`. With 100000 values, task 1 ends at 100000 rather than
      // 131072.
      const std::size_t end = std::min(count, (task + 1) * kValuesPerTask);
      // Left uninitialised; each step writes the first `length` entries before reading them.
      std::array<std::int16_t, kValuesPerStep> entries;
      // With 100000 values, task 1 runs steps from 65536 in strides of 2048. Its last step starts
      // at 98304 and covers 1696 values.
      for (std::size_t begin = task * kValuesPerTask; begin < end; begin += kValuesPerStep) {
        const std::size_t length = std::min(kValuesPerStep, end - begin);
        mapper.map(slots.values().subspan(begin, length), std::span(entries).first(length));
        for (std::size_t k = 0; k < length; ++k) {
          // A value whose entry the table lacks gets no item and no counted use. Only the first
          // such value per task is recorded.
          if (!mapper.holds(entries[k])) {
            if (result.first_missing == SIZE_MAX) {
              result.first_missing = begin + k;
              result.missing_entry = entries[k];
            }
            continue;
          }
          const std::size_t slot = ColourTuples::slot_of(entries[k]);
          // Counting instead of calling `Py_INCREF` matters here: reference counts may only change
          // under the lock, and concurrent increments on a shared tuple would race.
          ++result.uses[slot];
          // The pointer is stored borrowed; its reference is added after the pool finishes.
          slots.set_item(begin + k, tuples.get(slot));
        }
      }
    });
    // Tasks are in value order: the first that met a missing entry met the first one.
    for (const TaskResult& result : results) {
      // Called for each task that recorded a missing entry, earliest task first.
      if (result.first_missing != SIZE_MAX) mapper.raise_missing(result.missing_entry);
    }
  });
  // With the lock held again, each tuple gets all of its references at once. A slot used 40000
  // times in task 0 and 30000 in task 1, for example, gets 70000 references in one
  // `add_references` call.
  for (std::size_t slot = 0; slot < ColourTuples::kSlots; ++slot) {
    std::size_t uses = 0;
    for (const TaskResult& result : results) uses += result.uses[slot];
    // Slots that no value used are skipped.
    if (uses != 0) add_references(tuples.get(slot), uses);
  }
  return std::move(slots).into_list();
}

// Values are mapped on this thread up to 32767. From 32768 upward they go to the pool, where
// building all tuples up front pays off.
PyObject* map_colors_body(MapColorsRequest& request) {
  return request.values.size() < kPooledValues ? map_few_colours(request)
                                               : map_many_colours(request);
}

// ---- registration -------------------------------------------------------------------------

constexpr Function kSrgbToLinear{
    nullptr, "srgb_to_linear",
    "srgb_to_linear(rgb)\n--\n\n"
    "Encoded (gamma) sRGB -> linear-light sRGB (each component `[0, 1]`).",
    kRgbParameters, &rgb_to_triple_body<color::srgb_to_linear>};
// Takes a float triple that is also named `rgb`, unlike the other reverse conversions, which name
// their argument after their space.
constexpr Function kLinearToSrgb{
    nullptr, "linear_to_srgb",
    "linear_to_srgb(rgb)\n--\n\nLinear-light sRGB -> encoded (gamma) sRGB bytes.",
    triple_parameters("rgb"), &triple_to_rgb_body<color::linear_to_srgb>};
constexpr Function kSrgbToXyz{
    nullptr, "srgb_to_xyz",
    "srgb_to_xyz(rgb)\n--\n\nsRGB -> CIE 1931 XYZ (D65 white point, `Y` in `[0, 1]`).",
    kRgbParameters, &rgb_to_triple_body<color::srgb_to_xyz>};
constexpr Function kXyzToSrgb{nullptr, "xyz_to_srgb",
                              "xyz_to_srgb(xyz)\n--\n\nCIE 1931 XYZ (D65) -> sRGB bytes.",
                              triple_parameters("xyz"), &triple_to_rgb_body<color::xyz_to_srgb>};
constexpr Function kSrgbToLab{nullptr, "srgb_to_lab",
                              "srgb_to_lab(rgb)\n--\n\nsRGB -> CIELAB (D65), `L*` in `[0, 100]`.",
                              kRgbParameters, &rgb_to_triple_body<color::srgb_to_lab>};
constexpr Function kLabToSrgb{nullptr, "lab_to_srgb",
                              "lab_to_srgb(lab)\n--\n\nCIELAB (D65) -> sRGB bytes.",
                              triple_parameters("lab"), &triple_to_rgb_body<color::lab_to_srgb>};
constexpr Function kSrgbToOklab{
    nullptr, "srgb_to_oklab",
    "srgb_to_oklab(rgb)\n--\n\n"
    "sRGB (as `(r, g, b)` bytes 0-255) -> Oklab (`L` in `[0, 1]`, `a`/`b`\n"
    "roughly `[-0.4, 0.4]`).",
    kRgbParameters, &rgb_to_triple_body<color::srgb_to_oklab>};
// The clipping named in the docstring happens inside `color::oklab_to_srgb`; this body only builds
// the tuple.
constexpr Function kOklabToSrgb{
    nullptr, "oklab_to_srgb",
    "oklab_to_srgb(lab)\n--\n\nOklab -> sRGB bytes (out-of-gamut input is clipped per channel).",
    triple_parameters("lab"), &triple_to_rgb_body<color::oklab_to_srgb>};
constexpr Function kSrgbToOklch{
    nullptr, "srgb_to_oklch",
    "srgb_to_oklch(rgb)\n--\n\nsRGB -> Oklch (`L` in `[0, 1]`, `chroma` >= 0, `hue` degrees).",
    kRgbParameters, &rgb_to_triple_body<color::srgb_to_oklch>};
constexpr Function kOklchToSrgb{
    nullptr, "oklch_to_srgb", "oklch_to_srgb(lch)\n--\n\nOklch -> sRGB bytes.",
    triple_parameters("lch"), &triple_to_rgb_body<color::oklch_to_srgb>};
constexpr Function kSrgbToCam16ucs{
    nullptr, "srgb_to_cam16ucs",
    "srgb_to_cam16ucs(rgb)\n--\n\n"
    "sRGB -> CAM16-UCS (Jmh form: lightness, colorfulness, hue-degrees) under\n"
    "tarnwick' fixed viewing conditions (see `tarnwick_color::colorspace`).",
    kRgbParameters, &rgb_to_triple_body<color::srgb_to_cam16ucs_jmh>};
constexpr Function kCam16ucsToSrgb{
    nullptr, "cam16ucs_to_srgb", "cam16ucs_to_srgb(ucs)\n--\n\nCAM16-UCS (Jmh form) -> sRGB bytes.",
    triple_parameters("ucs"), &triple_to_rgb_body<color::cam16ucs_to_srgb>};
constexpr Function kCam16ucsDistance{
    nullptr, "cam16ucs_distance",
    "cam16ucs_distance(a, b)\n--\n\nPerceptual (CAM16-UCS) distance between two sRGB colors.",
    kCam16ucsDistanceParameters, &cam16ucs_distance_body};

constexpr Function kSimulateCvd{
    nullptr, "simulate_cvd",
    "simulate_cvd(rgb, kind)\n--\n\n"
    "Simulate `rgb` as seen under a color-vision deficiency (`\"protanopia\"`,\n"
    "`\"deuteranopia\"`, or `\"tritanopia\"`), via the Machado/Oliveira/Fernandes\n"
    "(2009) model.",
    kSimulateCvdParameters, &simulate_cvd_body};
constexpr Function kCvdSafetyRatio{
    nullptr, "cvd_safety_ratio",
    "cvd_safety_ratio(table, kind)\n--\n\n"
    "Worst-case distinguishability of a 256-entry colormap table under a CVD\n"
    "kind: `1.0` = unaffected, near `0.0` = some pair of its colors becomes\n"
    "indistinguishable. Takes a table (not a name) so it works for *any*\n"
    "`Colormap`, built-in or custom - `color.py` passes `cmap._table`.",
    kCvdSafetyRatioParameters, &cvd_safety_ratio_body};
constexpr Function kPerceptualUniformity{
    nullptr, "perceptual_uniformity",
    "perceptual_uniformity(table)\n--\n\n"
    "Perceptual-uniformity roughness of a 256-entry colormap table: `0.0`\n"
    "means every step along it looks equally large; larger values mean some\n"
    "regions compress more visual change into less data range than others.",
    kPerceptualUniformityParameters, &perceptual_uniformity_body};

constexpr Function kColormapTable{
    nullptr, "colormap_table",
    "colormap_table(name)\n--\n\n"
    "A built-in colormap's exact 256-entry RGB table (`_r` suffix reverses it).\n"
    "`None` if `name` is not registered.",
    kNameParameters, &colormap_table_body};
constexpr Function kListColormaps{
    nullptr, "list_colormaps",
    "list_colormaps(category=None)\n--\n\n"
    "Names of built-in continuous colormaps, optionally filtered to one\n"
    "category (`\"sequential\"`, `\"diverging\"`, `\"cyclic\"`,\n"
    "`\"perceptually_uniform\"`, `\"miscellaneous\"`).",
    kListColormapsParameters, &list_colormaps_body};
constexpr Function kCategoricalPalette{
    nullptr, "categorical_palette",
    "categorical_palette(name)\n--\n\n"
    "A built-in categorical/qualitative palette's colors by name (`None` if\n"
    "unregistered).",
    kNameParameters, &categorical_palette_body};
// A no-argument description, matching `list_palettes_body`, which takes only the module object.
constexpr NoArgsFunction kListPalettes{
    nullptr, "list_palettes",
    "list_palettes()\n--\n\nNames of built-in categorical/qualitative palettes.",
    &list_palettes_body};

constexpr Function kColormapTableFromStops{
    nullptr, "colormap_table_from_stops",
    "colormap_table_from_stops(stops, space)\n--\n\n"
    "Build a 256-entry RGB table from `(position, color)` stops, interpolated\n"
    "in `space` (`\"oklab\"` (default/unrecognized), `\"lab\"`, `\"linear\"`, or\n"
    "`\"srgb\"`). Mirrors `Colormap(name, stops=...)`'s construction path.",
    kColormapTableFromStopsParameters, &colormap_table_from_stops_body};
constexpr Function kColormapRgbaLut{
    nullptr, "colormap_rgba_lut",
    "colormap_rgba_lut(table, alpha)\n--\n\n"
    "Alpha-scale a 256-entry RGB table into a draw-ready 1024-byte RGBA LUT\n"
    "(replaces the 256-iteration Python loop `_draw.py::_colormap_lut` used to\n"
    "do). Errors if `table` is not exactly 256 entries.",
    kColormapRgbaLutParameters, &colormap_rgba_lut_body};
// The docstring holds only the signature line, with no description after the separator.
constexpr Function kMapColors{nullptr, "map_colors",
                              "map_colors(values, lut, vmin, vmax, norm)\n--\n\n",
                              kMapColorsParameters, &map_colors_body};

// Each entry is built from its constexpr description, passed as a template argument. The order
// here sets the order of the module's method table.
PyMethodDef g_functions[] = {
    module_function_def<kMapColors>(),
    module_function_def<kColormapTable>(),
    module_function_def<kColormapTableFromStops>(),
    module_function_def<kCategoricalPalette>(),
    module_function_def<kListColormaps>(),
    module_function_def<kListPalettes>(),
    module_function_def<kColormapRgbaLut>(),
    module_function_def<kSrgbToOklab>(),
    module_function_def<kOklabToSrgb>(),
    module_function_def<kSrgbToOklch>(),
    module_function_def<kOklchToSrgb>(),
    module_function_def<kSrgbToLab>(),
    module_function_def<kLabToSrgb>(),
    module_function_def<kSrgbToXyz>(),
    module_function_def<kXyzToSrgb>(),
    module_function_def<kSrgbToLinear>(),
    module_function_def<kLinearToSrgb>(),
    module_function_def<kSrgbToCam16ucs>(),
    module_function_def<kCam16ucsToSrgb>(),
    module_function_def<kCam16ucsDistance>(),
    module_function_def<kSimulateCvd>(),
    module_function_def<kCvdSafetyRatio>(),
    module_function_def<kPerceptualUniformity>(),
};

}  // namespace

// A span over the 23 entries of the static array, valid for the life of the process.
std::span<PyMethodDef> color_module_functions() { return g_functions; }

}  // namespace tarnwick::py
