// _tarnwick_probe: a test-only extension module that exposes the binding layer's converters,
// argument matching, call frame and borrow flags one by one, so that their Python-visible rules
// can be checked without going through a particular module function.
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

PyObject* float_list(const std::vector<double>& values) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(values.size()));
  if (list == nullptr) return nullptr;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), PyFloat_FromDouble(values[i]));
  }
  return list;
}

PyObject* rgba_tuple(const Rgba8& c) { return Py_BuildValue("(iiii)", c.r, c.g, c.b, c.a); }

template <class T>
PyObject* number(const std::optional<T>& value) {
  if (!value) return nullptr;
  if constexpr (std::is_floating_point_v<T>) {
    return PyFloat_FromDouble(static_cast<double>(*value));
  } else if constexpr (std::is_same_v<T, bool>) {
    return PyBool_FromLong(*value);
  } else {
    return PyLong_FromUnsignedLongLong(*value);
  }
}

#define PROBE_KIND(fn, converter)                                                          \
  PyObject* fn##_body(PyObject*, const Arguments& a) { return number(converter(a[0], "value")); } \
  constexpr FastFunction k_##fn{nullptr, #fn, #fn "(value)\n--\n\n", &fn##_body};

PROBE_KIND(f64, extract_f64)
PROBE_KIND(f32, extract_f32)
PROBE_KIND(u8, extract_u8)
PROBE_KIND(u16, extract_u16)
PROBE_KIND(u32, extract_u32)
PROBE_KIND(usize, extract_usize)
PROBE_KIND(boolean, extract_bool)
#undef PROBE_KIND

PyObject* text_body(PyObject*, const Arguments& a) {
  const auto text = extract_str(a[0], "value");
  if (!text) return nullptr;
  return PyUnicode_FromStringAndSize(text->data(), static_cast<Py_ssize_t>(text->size()));
}
constexpr FastFunction k_text{nullptr, "text", "text(value)\n--\n\n", &text_body};

PyObject* f64_array_body(PyObject*, const Arguments& a) {
  const auto values = extract_f64_array(a[0], "values");
  if (!values) return nullptr;
  return float_list(*values);
}
constexpr FastFunction k_f64_array{nullptr, "f64_array", "f64_array(values)\n--\n\n", &f64_array_body};

// The converter alone, for benchmarks: returns only the length.
PyObject* f64_array_len_body(PyObject*, const Arguments& a) {
  const auto values = extract_f64_array(a[0], "values");
  if (!values) return nullptr;
  return PyLong_FromSize_t(values->size());
}
constexpr FastFunction k_f64_array_len{nullptr, "f64_array_len", "f64_array_len(values)\n--\n\n",
                                       &f64_array_len_body};

PyObject* byte_array_body(PyObject*, const Arguments& a) {
  const auto bytes = extract_bytes(a[0], "rgba");
  if (!bytes) return nullptr;
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes->data()),
                                   static_cast<Py_ssize_t>(bytes->size()));
}
constexpr FastFunction k_byte_array{nullptr, "byte_array", "byte_array(rgba)\n--\n\n", &byte_array_body};

PyObject* rgba_body(PyObject*, const Arguments& a) {
  const auto color = extract_rgba(a[0], "color");
  if (!color) return nullptr;
  return rgba_tuple(*color);
}
constexpr FastFunction k_rgba{nullptr, "rgba", "rgba(color)\n--\n\n", &rgba_body};

PyObject* rgba_list_body(PyObject*, const Arguments& a) {
  const auto colors = extract_rgba_list(a[0]);
  if (!colors) return nullptr;
  PyObject* list = PyList_New(0);
  for (const Rgba8& c : *colors) {
    PyObject* item = rgba_tuple(c);
    PyList_Append(list, item);
    Py_DECREF(item);
  }
  return list;
}
constexpr FastFunction k_rgba_list{nullptr, "rgba_list", "rgba_list(colors)\n--\n\n", &rgba_list_body};

PyObject* rgb_table_body(PyObject*, const Arguments& a) {
  const auto table = extract_rgb_table(a[0]);
  if (!table) return nullptr;
  PyObject* list = PyList_New(0);
  for (const auto& rgb : *table) {
    PyObject* item = Py_BuildValue("(iii)", rgb[0], rgb[1], rgb[2]);
    PyList_Append(list, item);
    Py_DECREF(item);
  }
  return list;
}
constexpr FastFunction k_rgb_table{nullptr, "rgb_table", "rgb_table(table)\n--\n\n", &rgb_table_body};

PyObject* marker_body(PyObject*, const Arguments& a) {
  const auto marker = extract_marker(a[0]);
  if (!marker) return nullptr;
  return PyUnicode_FromStringAndSize(marker->data(), static_cast<Py_ssize_t>(marker->size()));
}
constexpr FastFunction k_marker{nullptr, "marker", "marker(marker)\n--\n\n", &marker_body};

PyObject* origin_upper_body(PyObject*, const Arguments& a) {
  return number(extract_origin_upper(a[0]));
}
constexpr FastFunction k_origin_upper{nullptr, "origin_upper", "origin_upper(origin_upper)\n--\n\n",
                                      &origin_upper_body};

// Returns None for "no dash", else the list.
PyObject* dash_body(PyObject*, const Arguments& a) {
  const auto dash = extract_dash(a[0]);
  if (!dash) return nullptr;
  if (!*dash) return none();
  return float_list(std::vector<double>((*dash)->begin(), (*dash)->end()));
}
constexpr FastFunction k_dash{nullptr, "dash", "dash(dash=None)\n--\n\n", &dash_body};

PyObject* clip_circle_body(PyObject*, const Arguments& a) {
  const auto circle = extract_clip_circle(a[0]);
  if (!circle) return nullptr;
  if (!*circle) return none();
  return Py_BuildValue("(ddd)", (**circle)[0], (**circle)[1], (**circle)[2]);
}
constexpr FastFunction k_clip_circle{nullptr, "clip_circle", "clip_circle(clip_circle=None)\n--\n\n",
                                     &clip_circle_body};

PyObject* opacity_body(PyObject*, const Arguments& a) { return number(extract_opacity(a[0])); }
constexpr FastFunction k_opacity{nullptr, "opacity", "opacity(opacity=1.0)\n--\n\n", &opacity_body};

PyObject* scene_count_body(PyObject*, const Arguments& a) {
  const auto scenes = extract_scene_list(a[0]);
  if (!scenes) return nullptr;
  return PyLong_FromSize_t(scenes->size());
}
constexpr FastFunction k_scene_count{nullptr, "scene_count", "scene_count(scenes)\n--\n\n",
                                     &scene_count_body};

// Matching messages with a mix of required and optional parameters.
PyObject* matching_body(PyObject*, const Arguments& a) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(a.size()));
  for (std::size_t i = 0; i < a.size(); ++i) {
    PyObject* item = a.given(i) ? a[i] : Py_Ellipsis;
    Py_INCREF(item);
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), item);
  }
  return tuple;
}
constexpr FastFunction k_matching{nullptr, "matching", "matching(a, b, c=None, d=None)\n--\n\n",
                                  &matching_body};
constexpr FastFunction k_one_required{nullptr, "one_required", "one_required(a)\n--\n\n",
                                      &matching_body};

PyObject* fault_body(PyObject*, const Arguments& a) {
  const auto text = extract_str(a[0], "message");
  if (!text) return nullptr;
  raise_fault(std::string(*text));
}
constexpr FastFunction k_fault{nullptr, "fault", "fault(message)\n--\n\n", &fault_body};

PyObject* fault_without_lock_body(PyObject*, const Arguments&) {
  run_without_interpreter_lock([] { raise_fault("fault while the interpreter lock was released"); });
  return none();
}
constexpr FastFunction k_fault_without_lock{nullptr, "fault_without_lock",
                                            "fault_without_lock()\n--\n\n", &fault_without_lock_body};

PyObject* nesting_count_body(PyObject*, const Arguments&) {
  const int outside = lock_nesting_count();
  const int released = run_without_interpreter_lock([] { return lock_nesting_count(); });
  return Py_BuildValue("(ii)", outside, released);
}
constexpr FastFunction k_nesting_count{nullptr, "nesting_count", "nesting_count()\n--\n\n",
                                       &nesting_count_body};

// Holds a borrow of `scene` while calling `callback()`.
PyObject* with_scene_borrow_body(PyObject*, const Arguments& a) {
  SceneObject* scene = downcast_scene(a[0]);
  if (scene == nullptr) return nullptr;
  const auto exclusive = extract_bool(a[1], "exclusive");
  if (!exclusive) return nullptr;
  auto guard = *exclusive ? BorrowGuard::exclusive(scene->borrow) : BorrowGuard::shared(scene->borrow);
  if (!guard) return nullptr;
  return PyObject_CallNoArgs(a[2]);
}
constexpr FastFunction k_with_scene_borrow{nullptr, "with_scene_borrow",
                                           "with_scene_borrow(scene, exclusive, callback)\n--\n\n",
                                           &with_scene_borrow_body};

// The scene's closed node tree as nested tuples: ("text", x, y, color, runs) with each run
// (text, size, face_index, font buffer address, font buffer length, glyphs) and each glyph
// (x, y, advance, cluster, glyph_id); ("group", children); (kind,) for the other kinds.
PyObject* text_node_tuple(const TextNode& node) {
  PyObject* runs = PyList_New(0);
  for (const ShapedRun& run : node.runs) {
    PyObject* glyphs = PyList_New(0);
    for (const ShapedGlyph& g : run.glyphs) {
      PyObject* glyph = Py_BuildValue("(fffIH)", g.x, g.y, g.advance, g.cluster, g.glyph_id);
      PyList_Append(glyphs, glyph);
      Py_DECREF(glyph);
    }
    PyObject* item = Py_BuildValue(
        "(s#fIKnN)", run.text.data(), static_cast<Py_ssize_t>(run.text.size()), run.size,
        run.face_index, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(
                            run.font_bytes.get())),
        static_cast<Py_ssize_t>(run.font_bytes ? run.font_bytes->size() : 0), glyphs);
    PyList_Append(runs, item);
    Py_DECREF(item);
  }
  return Py_BuildValue("(sddNN)", "text", node.x, node.y, rgba_tuple(node.color), runs);
}

// Builds the lists level by level: the top of `lists_` is the children list of the group entered
// last.
class NodeTree {
 public:
  NodeTree() : lists_{PyList_New(0)} {}

  PyObject* take() { return lists_.front(); }

  void operator()(const PathNode&) { append(Py_BuildValue("(s)", "path")); }
  void operator()(const ImageNode&) { append(Py_BuildValue("(s)", "image")); }
  void operator()(const MarkersNode&) { append(Py_BuildValue("(s)", "markers")); }
  void operator()(const TextNode& node) { append(text_node_tuple(node)); }
  bool enter_group(const GroupNode&) {
    lists_.push_back(PyList_New(0));
    return true;
  }
  void leave_group(const GroupNode&) {
    PyObject* children = lists_.back();
    lists_.pop_back();
    append(Py_BuildValue("(sN)", "group", children));
  }

 private:
  void append(PyObject* item) {
    PyList_Append(lists_.back(), item);
    Py_DECREF(item);
  }

  std::vector<PyObject*> lists_;
};

PyObject* node_tree(const std::vector<SceneNode>& nodes) {
  NodeTree tree;
  walk_scene(nodes, tree);
  return tree.take();
}

PyObject* scene_tree_body(PyObject*, const Arguments& a) {
  SceneObject* scene = downcast_scene(a[0]);
  if (scene == nullptr) return nullptr;
  auto guard = BorrowGuard::shared(scene->borrow);
  if (!guard) return nullptr;
  return node_tree(scene->scene.root);
}
constexpr FastFunction k_scene_tree{nullptr, "scene_tree", "scene_tree(scene)\n--\n\n",
                                    &scene_tree_body};

PyMethodDef g_functions[] = {
    module_function_def<k_f64>(),          module_function_def<k_f32>(),
    module_function_def<k_u8>(),           module_function_def<k_u16>(),
    module_function_def<k_u32>(),          module_function_def<k_usize>(),
    module_function_def<k_boolean>(),      module_function_def<k_text>(),
    module_function_def<k_f64_array>(), module_function_def<k_f64_array_len>(),    module_function_def<k_byte_array>(),
    module_function_def<k_rgba>(),         module_function_def<k_rgba_list>(),
    module_function_def<k_rgb_table>(),    module_function_def<k_marker>(),
    module_function_def<k_origin_upper>(), module_function_def<k_dash>(),
    module_function_def<k_clip_circle>(),  module_function_def<k_opacity>(),
    module_function_def<k_scene_count>(),  module_function_def<k_matching>(),
    module_function_def<k_one_required>(), module_function_def<k_fault>(),
    module_function_def<k_fault_without_lock>(), module_function_def<k_nesting_count>(),
    module_function_def<k_with_scene_borrow>(), module_function_def<k_scene_tree>(),
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef g_module = {PyModuleDef_HEAD_INIT, "_tarnwick_probe", "", -1, nullptr,
                        nullptr, nullptr, nullptr, nullptr};

// The records carry the module-function flags of the real module (static included), which the
// interpreter's own table handling refuses, so they are added one by one as the module does.
PyObject* create_module() {
  PyObject* module = PyModule_Create(&g_module);
  if (module == nullptr) return nullptr;
  PyObject* name = PyModule_GetNameObject(module);
  for (PyMethodDef* record = g_functions; record->ml_name != nullptr; ++record) {
    PyObject* function = PyCMethod_New(record, module, name, nullptr);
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

extern "C" __attribute__((visibility("default"))) PyObject* PyInit__tarnwick_probe() {
  return tarnwick::py::create_module();
}
