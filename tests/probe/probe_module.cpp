// _tarnwick_probe: a test-only extension module that exposes the binding layer's converters,
// argument matching, call frame and borrow flags one by one, so that their Python-visible rules
// can be checked without going through a particular module function.
#include <array>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "common/fault.h"
#include "core/scene_walk.h"
#include "py/binding/convert.h"
#include "py/binding/function.h"
#include "py/scene_object.h"

namespace tarnwick::py {
namespace {

// Makes a list of the same length and fills each slot with a new float, in order, so {1.5, 2}
// gives [1.5, 2.0]; PyList_SET_ITEM takes over the float's reference, so no decref follows.
PyObject* float_list(std::span<const double> values) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
  if (list == nullptr) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyFloat_FromDouble(values[i]));
  }
  return list;
}

// The "i" format hands each channel to Python as an int, in r, g, b, a order, so a colour comes
// back as a 4-tuple.
PyObject* rgba_tuple(const Rgba8& c) { return Py_BuildValue("(iiii)", c.r, c.g, c.b, c.a); }

// Converts a converter's result into a Python object; an empty optional is passed on as null, the
// C API's failure return.
template <class T>
PyObject* number(const std::optional<T>& value) {
  if (!value) return nullptr;
  // if constexpr picks one branch per T at compile time: floating types become float through
  // double, bool becomes True or False, and every other type becomes int through unsigned long
  // long, so a u8 of 255 returns 255.
  if constexpr (std::is_floating_point_v<T>) {
    return PyFloat_FromDouble(static_cast<double>(*value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return PyBool_FromLong(*value);
  } else {
    return PyLong_FromUnsignedLongLong(*value);
  }
}

// Every probe reads its arguments as the Python objects they are and runs the converter under
// test itself; an omitted optional argument stays null.
struct Objects {
  // The four slots are shared by every probe; a table binds them by member pointer, so a
  // one-parameter probe only ever fills `a`.
  PyObject* a = nullptr;
  PyObject* b = nullptr;
  PyObject* c = nullptr;
  PyObject* d = nullptr;
};

// A table of one required parameter stored as the object itself (borrowed_object), so the
// conversion and its error come from the probe body, not from argument matching.
constexpr auto one_required(const char* name) {
  return parameters<Objects>(required<&Objects::a, borrowed_object>(name));
}
// As one_required, but optional; default_text must match the text after "name=" in the probe's
// signature.
constexpr auto one_defaulted(const char* name, const char* default_text) {
  return parameters<Objects>(defaulted<&Objects::a, borrowed_object>(name, default_text));
}
// The table for probes that take no arguments.
constexpr auto kNoParameters = parameters<Objects>();

// Defines `<fn>_body`, which runs the converter on the argument under the name "value" and returns
// it through number, and `k_<fn>`, whose signature "fn(value)" names the same single parameter.
#define PROBE_KIND(fn, converter)                                             \
  PyObject* fn##_body(Objects& a) { return number(converter(a.a, "value")); } \
  constexpr Function k_##fn{nullptr, #fn, #fn "(value)\n--\n\n", one_required("value"), &fn##_body};

// One probe per scalar converter, seven in all.
PROBE_KIND(f64, extract_f64)
PROBE_KIND(f32, extract_f32)
PROBE_KIND(u8, extract_u8)
PROBE_KIND(u16, extract_u16)
PROBE_KIND(u32, extract_u32)
PROBE_KIND(usize, extract_usize)
PROBE_KIND(boolean, extract_bool)
#undef PROBE_KIND

PyObject* text_body(Objects& a) {
  // The converted text is copied into a new str using its explicit size, so the view needs no
  // terminator.
  const auto text = extract_str(a.a, "value");
  if (!text) return nullptr;
  return PyUnicode_FromStringAndSize(text->data(), static_cast<Py_ssize_t>(text->size()));
}
constexpr Function k_text{nullptr, "text", "text(value)\n--\n\n", one_required("value"),
                          &text_body};

PyObject* f64_array_body(Objects& a) {
  // Returns the converted values as a list of floats, so a test sees exactly what the converter
  // read.
  const auto values = extract_f64_array(a.a, "values");
  if (!values) return nullptr;
  return float_list(*values);
}
constexpr Function k_f64_array{nullptr, "f64_array", "f64_array(values)\n--\n\n",
                               one_required("values"), &f64_array_body};

// The converter alone, for benchmarks: returns only the length.
PyObject* f64_array_len_body(Objects& a) {
  const auto values = extract_f64_array(a.a, "values");
  if (!values) return nullptr;
  // Only the count is built in Python, so timing covers the conversion and not the list.
  return PyLong_FromSize_t(values->size());
}
constexpr Function k_f64_array_len{nullptr, "f64_array_len", "f64_array_len(values)\n--\n\n",
                                   one_required("values"), &f64_array_len_body};

PyObject* byte_array_body(Objects& a) {
  // The bytes are copied into a new bytes object; the cast is needed because
  // PyBytes_FromStringAndSize takes char data.
  const auto bytes = extract_bytes(a.a, "rgba");
  if (!bytes) return nullptr;
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes->data()),
                                   static_cast<Py_ssize_t>(bytes->size()));
}
constexpr Function k_byte_array{nullptr, "byte_array", "byte_array(rgba)\n--\n\n",
                                one_required("rgba"), &byte_array_body};

PyObject* rgba_body(Objects& a) {
  const auto color = extract_rgba(a.a, "color");
  if (!color) return nullptr;
  return rgba_tuple(*color);
}
constexpr Function k_rgba{nullptr, "rgba", "rgba(color)\n--\n\n", one_required("color"),
                          &rgba_body};

PyObject* rgba_list_body(Objects& a) {
  // Each colour becomes a 4-tuple; PyList_Append adds its own reference, so the tuple's creation
  // reference is dropped right after.
  const auto colors = extract_rgba_list(a.a);
  if (!colors) return nullptr;
  PyObject* list = PyList_New(0);
  for (const Rgba8& c : *colors) {
    PyObject* item = rgba_tuple(c);
    PyList_Append(list, item);
    Py_DECREF(item);
  }
  return list;
}
constexpr Function k_rgba_list{nullptr, "rgba_list", "rgba_list(colors)\n--\n\n",
                               one_required("colors"), &rgba_list_body};

PyObject* rgb_table_body(Objects& a) {
  // Each table entry yields a tuple of its elements 0, 1 and 2, appended the same way as in
  // rgba_list_body.
  const auto table = extract_rgb_table(a.a);
  if (!table) return nullptr;
  PyObject* list = PyList_New(0);
  for (const auto& rgb : *table) {
    PyObject* item = Py_BuildValue("(iii)", rgb[0], rgb[1], rgb[2]);
    PyList_Append(list, item);
    Py_DECREF(item);
  }
  return list;
}
constexpr Function k_rgb_table{nullptr, "rgb_table", "rgb_table(table)\n--\n\n",
                               one_required("table"), &rgb_table_body};

PyObject* marker_body(Objects& a) {
  const auto marker = extract_marker(a.a);
  if (!marker) return nullptr;
  return PyUnicode_FromStringAndSize(marker->data(), static_cast<Py_ssize_t>(marker->size()));
}
constexpr Function k_marker{nullptr, "marker", "marker(marker)\n--\n\n", one_required("marker"),
                            &marker_body};

// Whatever scalar extract_origin_upper yields is turned into a Python value by number.
PyObject* origin_upper_body(Objects& a) { return number(extract_origin_upper(a.a)); }
constexpr Function k_origin_upper{nullptr, "origin_upper", "origin_upper(origin_upper)\n--\n\n",
                                  one_required("origin_upper"), &origin_upper_body};

// Returns None for "no dash", else the list.
PyObject* dash_body(Objects& a) {
  // Three outcomes: an empty outer optional means failure (null), an empty inner one means None,
  // otherwise the values are copied into a vector of doubles so float_list's span can take them.
  const auto dash = extract_dash(a.a);
  if (!dash) return nullptr;
  if (!*dash) return none();
  return float_list(std::vector<double>((*dash)->begin(), (*dash)->end()));
}
// The default text "None" is what the signature shows as "dash=None".
constexpr Function k_dash{nullptr, "dash", "dash(dash=None)\n--\n\n", one_defaulted("dash", "None"),
                          &dash_body};

PyObject* clip_circle_body(Objects& a) {
  // Same three outcomes as dash; a present circle comes back as a tuple of its three entries as
  // floats.
  const auto circle = extract_clip_circle(a.a);
  if (!circle) return nullptr;
  if (!*circle) return none();
  return Py_BuildValue("(ddd)", (**circle)[0], (**circle)[1], (**circle)[2]);
}
constexpr Function k_clip_circle{nullptr, "clip_circle", "clip_circle(clip_circle=None)\n--\n\n",
                                 one_defaulted("clip_circle", "None"), &clip_circle_body};

// Returned through number; the signature default must read "opacity=1.0" to match the table.
PyObject* opacity_body(Objects& a) { return number(extract_opacity(a.a)); }
constexpr Function k_opacity{nullptr, "opacity", "opacity(opacity=1.0)\n--\n\n",
                             one_defaulted("opacity", "1.0"), &opacity_body};

PyObject* scene_count_body(Objects& a) {
  // Only the number of scenes read is returned.
  const auto scenes = extract_scene_list(a.a);
  if (!scenes) return nullptr;
  return PyLong_FromSize_t(scenes->size());
}
constexpr Function k_scene_count{nullptr, "scene_count", "scene_count(scenes)\n--\n\n",
                                 one_required("scenes"), &scene_count_body};

// Matching messages with a mix of required and optional parameters.
template <std::size_t Count>
PyObject* matching_body(Objects& a) {
  // Slots are read in table order; Count must not exceed 4, and the probes here use 1 and 4.
  const std::array<PyObject*, 4> given{a.a, a.b, a.c, a.d};
  PyObject* tuple = PyTuple_New(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    // An omitted argument stays null and is shown as Ellipsis, so matching(1, 2, d=3) returns (1,
    // 2, Ellipsis, 3), telling omission apart from an explicit None.
    PyObject* item = given[i] != nullptr ? given[i] : Py_Ellipsis;
    // PyTuple_SET_ITEM takes over a reference, but these objects are borrowed, so one is added
    // first.
    Py_INCREF(item);
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), item);
  }
  return tuple;
}
// Two required parameters and then two defaulted, in the order the signature of k_matching lists
// them.
constexpr auto kMatchingParameters = parameters<Objects>(
    required<&Objects::a, borrowed_object>("a"), required<&Objects::b, borrowed_object>("b"),
    defaulted<&Objects::c, borrowed_object>("c", "None"),
    defaulted<&Objects::d, borrowed_object>("d", "None"));
constexpr Function k_matching{nullptr, "matching", "matching(a, b, c=None, d=None)\n--\n\n",
                              kMatchingParameters, &matching_body<4>};
// The same body with Count 1, so the result is a one-tuple of the argument.
constexpr Function k_one_required{nullptr, "one_required", "one_required(a)\n--\n\n",
                                  one_required("a"), &matching_body<1>};

// Defaults holding commas, brackets and quotes: the table and the signature split alike.
constexpr auto kSplittingParameters =
    parameters<Objects>(required<&Objects::a, borrowed_object>("a"),
                        defaulted<&Objects::b, borrowed_object>("b", "(1, (2, 3))"),
                        defaulted<&Objects::c, borrowed_object>("c", "\", )\""),
                        defaulted<&Objects::d, borrowed_object>("d", "['[', {'k': 4}]"));
// The signature spells each default exactly as its table entry, quotes and brackets included; the
// body echoes all four arguments as matching does.
constexpr Function k_splitting{nullptr, "splitting",
                               "splitting(a, b=(1, (2, 3)), c=\", )\", d=['[', {'k': 4}])\n--\n\n",
                               kSplittingParameters, &matching_body<4>};

// The view is copied into an owned std::string before it is passed to raise_fault.
PyObject* fault_body(Objects& a) {
  const auto text = extract_str(a.a, "message");
  if (!text) return nullptr;
  raise_fault(std::string(*text));
}
constexpr Function k_fault{nullptr, "fault", "fault(message)\n--\n\n", one_required("message"),
                           &fault_body};

PyObject* fault_without_lock_body(Objects&) {
  // The fault is raised inside the lambda, that is, while run_without_interpreter_lock has the
  // lock released.
  run_without_interpreter_lock(
      [] { raise_fault("fault while the interpreter lock was released"); });
  return none();
}
constexpr Function k_fault_without_lock{nullptr, "fault_without_lock",
                                        "fault_without_lock()\n--\n\n", kNoParameters,
                                        &fault_without_lock_body};

PyObject* nesting_count_body(Objects&) {
  // Reads the count once normally and once inside the released section, whose value
  // run_without_interpreter_lock hands back, and returns both as (outside, released).
  const int outside = lock_nesting_count();
  const int released = run_without_interpreter_lock([] { return lock_nesting_count(); });
  return Py_BuildValue("(ii)", outside, released);
}
constexpr Function k_nesting_count{nullptr, "nesting_count", "nesting_count()\n--\n\n",
                                   kNoParameters, &nesting_count_body};

// Holds a borrow of `scene` while calling `callback()`.
PyObject* with_scene_borrow_body(Objects& a) {
  // A null from downcast_scene or extract_bool is passed on as the failure return.
  SceneObject* scene = downcast_scene(a.a);
  if (scene == nullptr) return nullptr;
  const auto exclusive = extract_bool(a.b, "exclusive");
  if (!exclusive) return nullptr;
  auto guard =
      *exclusive ? BorrowGuard::exclusive(scene->borrow) : BorrowGuard::shared(scene->borrow);
  // If the borrow cannot be taken, nothing is called and null is returned.
  if (!guard) return nullptr;
  // The guard lives until the return, so the borrow is held for the whole callback and released
  // afterwards; the callback's result, or null if it raised, is returned as is.
  return PyObject_CallNoArgs(a.c);
}
// All three parameters are required and kept as raw objects; the body converts them itself.
constexpr auto kWithSceneBorrowParameters =
    parameters<Objects>(required<&Objects::a, borrowed_object>("scene"),
                        required<&Objects::b, borrowed_object>("exclusive"),
                        required<&Objects::c, borrowed_object>("callback"));
constexpr Function k_with_scene_borrow{nullptr, "with_scene_borrow",
                                       "with_scene_borrow(scene, exclusive, callback)\n--\n\n",
                                       kWithSceneBorrowParameters, &with_scene_borrow_body};

// The scene's closed node tree as nested tuples: ("text", x, y, color, runs) with each run
// (text, size, face_index, font buffer address, font buffer length, glyphs) and each glyph
// (x, y, advance, cluster, glyph_id); ("path", elements, fill, stroke, fill_rule) with each
// element (verb, points) (verbs 0 move, 1 line, 2 quad, 3 cubic, 4 close), fill a colour or None
// and stroke (width, colour, cap, join, dash) or None; ("group", children); (kind,) for the
// other kinds.
PyObject* text_node_tuple(const TextNode& node) {
  PyObject* runs = PyList_New(0);
  for (const ShapedRun& run : node.runs) {
    PyObject* glyphs = PyList_New(0);
    for (const ShapedGlyph& g : run.glyphs) {
      // "f" passes each coordinate and the advance as a float, "I" the cluster as unsigned int,
      // "H" the glyph id as unsigned short.
      PyObject* glyph = Py_BuildValue("(fffIH)", g.x, g.y, g.advance, g.cluster, g.glyph_id);
      PyList_Append(glyphs, glyph);
      Py_DECREF(glyph);
    }
    // "K" carries the font buffer address and "n" its length; without a buffer both are 0. "N"
    // hands the glyphs list's reference to the run tuple.
    PyObject* item = Py_BuildValue(
        "(s#fIKnN)", run.text.data(), static_cast<Py_ssize_t>(run.text.size()), run.size,
        run.face_index,
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(run.font_bytes.get())),
        static_cast<Py_ssize_t>(run.font_bytes ? run.font_bytes->size() : 0), glyphs);
    PyList_Append(runs, item);
    Py_DECREF(item);
  }
  // Both "N" items, the colour tuple and the runs list, are taken over by the result tuple, so
  // neither needs a decref here.
  return Py_BuildValue("(sddNN)", "text", node.x, node.y, rgba_tuple(node.color), runs);
}

PyObject* path_node_tuple(const PathNode& node) {
  PyObject* elements = PyList_New(0);
  for (const PathElement& e : node.path) {
    PyObject* points = PyList_New(0);
    // Only the first point_count() entries of points are read, as the number of points depends on
    // the verb.
    for (int i = 0; i < e.point_count(); ++i) {
      PyObject* point = Py_BuildValue("(dd)", e.points[i].x, e.points[i].y);
      PyList_Append(points, point);
      Py_DECREF(point);
    }
    PyObject* element = Py_BuildValue("(iN)", static_cast<int>(e.verb), points);
    PyList_Append(elements, element);
    Py_DECREF(element);
  }
  // Either a new colour tuple or a new reference to None; the final "N" takes over whichever it
  // is.
  PyObject* fill = node.fill ? rgba_tuple(*node.fill) : Py_NewRef(Py_None);
  // Starts as a None reference, dropped and replaced when a stroke exists.
  PyObject* stroke = Py_NewRef(Py_None);
  if (node.stroke) {
    Py_DECREF(stroke);
    // The dash is None or a list of floats, under the same ownership as stroke.
    PyObject* dash = Py_NewRef(Py_None);
    if (node.stroke->dash) {
      Py_DECREF(dash);
      dash = PyList_New(0);
      for (const float d : *node.stroke->dash) {
        PyObject* value = PyFloat_FromDouble(d);
        PyList_Append(dash, value);
        Py_DECREF(value);
      }
    }
    // "(dNiiN)": width as a float, the colour tuple and the dash taken over, cap and join as ints.
    stroke = Py_BuildValue("(dNiiN)", node.stroke->width, rgba_tuple(node.stroke->color),
                           static_cast<int>(node.stroke->cap), static_cast<int>(node.stroke->join),
                           dash);
  }
  // "(sNNNi)": the elements, fill and stroke references are taken over; fill_rule is given as an
  // int.
  return Py_BuildValue("(sNNNi)", "path", elements, fill, stroke, static_cast<int>(node.fill_rule));
}

// Builds the lists level by level: the top of `lists_` is the children list of the group entered
// last.
class NodeTree {
 public:
  // The root list sits at the bottom of the stack and stays there.
  NodeTree() : lists_{PyList_New(0)} {}

  // Hands the root list's reference to the caller; it holds everything once every group has been
  // left.
  PyObject* take() { return lists_.front(); }

  // walk_scene calls the overload for each node's kind; image and markers nodes record only their
  // kind.
  void operator()(const PathNode& node) { append(path_node_tuple(node)); }
  void operator()(const ImageNode&) { append(Py_BuildValue("(s)", "image")); }
  void operator()(const MarkersNode&) { append(Py_BuildValue("(s)", "markers")); }
  void operator()(const TextNode& node) { append(text_node_tuple(node)); }
  // Each group opens a new list that later appends land in until leave_group; the result is true
  // for every group.
  bool enter_group(const GroupNode&) {
    lists_.push_back(PyList_New(0));
    return true;
  }
  // Pops the group's list and appends ("group", children) to the list below it. For root [path,
  // group[text]]: the stack grows to [root, g], text goes into g, then g is popped and root gets
  // ("group", [text]).
  void leave_group(const GroupNode&) {
    PyObject* children = lists_.back();
    lists_.pop_back();
    append(Py_BuildValue("(sN)", "group", children));
  }

 private:
  // Appends to the innermost open list; PyList_Append adds its own reference, so the caller's is
  // dropped.
  void append(PyObject* item) {
    PyList_Append(lists_.back(), item);
    Py_DECREF(item);
  }

  // Stack of open lists, root first; each entry is an owned reference.
  std::vector<PyObject*> lists_;
};

// Walks the nodes into a NodeTree and returns its root list.
PyObject* node_tree(const std::vector<SceneNode>& nodes) {
  NodeTree tree;
  walk_scene(nodes, tree);
  return tree.take();
}

PyObject* scene_tree_body(Objects& a) {
  SceneObject* scene = downcast_scene(a.a);
  if (scene == nullptr) return nullptr;
  // A shared borrow is held for the whole walk; if it cannot be taken, null is returned.
  auto guard = BorrowGuard::shared(scene->borrow);
  if (!guard) return nullptr;
  return node_tree(scene->scene.root);
}
constexpr Function k_scene_tree{nullptr, "scene_tree", "scene_tree(scene)\n--\n\n",
                                one_required("scene"), &scene_tree_body};

// The null sentinel record must stay last: create_module's loop stops at it.
PyMethodDef g_functions[] = {
    module_function_def<k_f64>(),
    module_function_def<k_f32>(),
    module_function_def<k_u8>(),
    module_function_def<k_u16>(),
    module_function_def<k_u32>(),
    module_function_def<k_usize>(),
    module_function_def<k_boolean>(),
    module_function_def<k_text>(),
    module_function_def<k_f64_array>(),
    module_function_def<k_f64_array_len>(),
    module_function_def<k_byte_array>(),
    module_function_def<k_rgba>(),
    module_function_def<k_rgba_list>(),
    module_function_def<k_rgb_table>(),
    module_function_def<k_marker>(),
    module_function_def<k_origin_upper>(),
    module_function_def<k_dash>(),
    module_function_def<k_clip_circle>(),
    module_function_def<k_opacity>(),
    module_function_def<k_scene_count>(),
    module_function_def<k_matching>(),
    module_function_def<k_one_required>(),
    module_function_def<k_splitting>(),
    module_function_def<k_fault>(),
    module_function_def<k_fault_without_lock>(),
    module_function_def<k_nesting_count>(),
    module_function_def<k_with_scene_borrow>(),
    module_function_def<k_scene_tree>(),
    {nullptr, nullptr, 0, nullptr},
};

// Size -1 keeps the module's state in globals; no methods are listed here because create_module
// adds them one by one.
PyModuleDef g_module = {
    PyModuleDef_HEAD_INIT, "_tarnwick_probe", "", -1, nullptr, nullptr, nullptr, nullptr, nullptr};

// The functions are bound to the module one by one, as the real module binds its own.
PyObject* create_module() {
  PyObject* module = PyModule_Create(&g_module);
  if (module == nullptr) return nullptr;
  PyObject* name = PyModule_GetNameObject(module);
  for (PyMethodDef* record = g_functions; record->ml_name != nullptr; ++record) {
    // Binds each record to the module, which becomes the function's self, with the module name as
    // its module.
    PyObject* function = PyCMethod_New(record, module, name, nullptr);
    // PyModule_AddObject takes over the reference only on success, so on failure the function is
    // released here with the name and the module.
    if (function == nullptr || PyModule_AddObject(module, record->ml_name, function) != 0) {
      Py_XDECREF(function);
      Py_DECREF(name);
      Py_DECREF(module);
      return nullptr;
    }
  }
  Py_DECREF(name);
  return module;
}

}  // namespace

// The probe shares the Scene class of the real module, so that scenes made there can be checked
// here.
PyTypeObject* scene_type_object() {
  // The static is set up once, on the first call; the module reference is dropped after the lookup
  // while the Scene type reference is kept for the life of the process.
  static PyTypeObject* type = [] {
    PyObject* module = PyImport_ImportModule("_tarnwick_core");
    if (module == nullptr) raise_fault("the probe needs _tarnwick_core");
    PyObject* scene = PyObject_GetAttrString(module, "Scene");
    Py_DECREF(module);
    if (scene == nullptr) raise_fault("_tarnwick_core has no Scene");
    return reinterpret_cast<PyTypeObject*>(scene);
  }();
  return type;
}

}  // namespace tarnwick::py

// The import system finds the module by this exported, unmangled name made of PyInit_ and the
// module name.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__tarnwick_probe() {
  return tarnwick::py::create_module();
}
