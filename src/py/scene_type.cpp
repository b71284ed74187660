// The Scene class: constructor, deallocation and type object.
#include "py/scene_object.h"

#include <atomic>
#include <new>

#include "common/fault.h"
#include "py/binding/arguments.h"
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/type_object.h"
#include "py/registry.h"

namespace tarnwick::py {

namespace {

constexpr const char* kSceneDoc =
    "Scene(width, height)\n--\n\nA scene under construction.\n\nDrawing calls append to the "
    "*current group* if one is open (see\n[`Scene::begin_group`] / [`Scene::end_group`]), else to "
    "the scene root.";

PyObject* scene_new(PyTypeObject* subtype, PyObject* args, PyObject* kwargs) {
  return call_frame([&]() -> PyObject* {
    static const ParameterList parameters = ParameterList::from_signature("Scene", "__new__", kSceneDoc);
    Arguments arguments(parameters);
    if (!arguments.match(args, kwargs)) return nullptr;
    const auto width = extract_f64(arguments[0], "width");
    if (!width) return nullptr;
    const auto height = extract_f64(arguments[1], "height");
    if (!height) return nullptr;
    PyObject* object = subtype->tp_alloc(subtype, 0);
    if (object == nullptr) return nullptr;
    auto* scene = reinterpret_cast<SceneObject*>(object);
    new (&scene->borrow) BorrowFlag();
    new (&scene->scene) Scene();
    scene->scene.width = *width;
    scene->scene.height = *height;
    return object;
  });
}

void scene_dealloc(PyObject* self) {
  dealloc_in_frame(self, [self] {
    auto* scene = reinterpret_cast<SceneObject*>(self);
    scene->scene.~Scene();
    scene->borrow.~BorrowFlag();
  });
}

std::atomic<PyTypeObject*> g_scene_type{nullptr};

}  // namespace

PyTypeObject* scene_type_object() {
  if (PyTypeObject* type = g_scene_type.load(std::memory_order_acquire)) return type;
  // The method table is assembled on first use, so the slots are built here too.
  PyType_Slot slots[] = {
      {Py_tp_new, reinterpret_cast<void*>(&scene_new)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&scene_dealloc)},
      {Py_tp_doc, const_cast<char*>(kSceneDoc)},
      {Py_tp_methods, scene_method_table()},
      {0, nullptr},
  };
  PyType_Spec spec{"builtins.Scene", static_cast<int>(sizeof(SceneObject)), 0, Py_TPFLAGS_DEFAULT,
                   slots};
  return type_object_once(g_scene_type, spec);
}

}  // namespace tarnwick::py
