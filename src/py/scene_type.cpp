// The Scene class: constructor, deallocation and type object.
#include <array>
#include <atomic>
#include <new>

#include "common/fault.h"
#include "py/binding/arguments.h"
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/binding/type_object.h"
#include "py/registry.h"
#include "py/scene_object.h"

namespace tarnwick::py {

namespace {

// The first line up to "\n--\n\n" is the constructor's text signature; the static_assert below
// checks it against kSceneParameters.
constexpr char kSceneDoc[] =
    "Scene(width, height)\n--\n\nA scene under construction.\n\nDrawing calls append to the "
    "*current group* if one is open (see\n[`Scene::begin_group`] / [`Scene::end_group`]), else to "
    "the scene root.";

struct SceneRequest {
  double width = 0;
  double height = 0;
};

// Both dimensions are required and converted with extract_f64.
constexpr auto kSceneParameters =
    parameters<SceneRequest>(required<&SceneRequest::width, extract_f64>("width"),
                             required<&SceneRequest::height, extract_f64>("height"));
// A compile-time check, so a docstring signature that disagrees with the parameter table stops the
// build.
static_assert(signature_matches(kSceneDoc, "Scene", false, kSceneParameters));

// Arguments are parsed before tp_alloc, so a bad argument allocates no object. The parameter list
// is a function-local static, built once on first construction.
PyObject* scene_new(PyTypeObject* subtype, PyObject* args, PyObject* kwargs) {
  return call_frame([&]() -> PyObject* {
    static const ParameterList parameters =
        detail::parameter_list("Scene", "__new__", kSceneParameters);
    const auto request = constructor_request(parameters, kSceneParameters, args, kwargs);
    if (!request) return nullptr;
    PyObject* object = subtype->tp_alloc(subtype, 0);
    if (object == nullptr) return nullptr;
    auto* scene = reinterpret_cast<SceneObject*>(object);
    // tp_alloc gives raw object memory without running C++ constructors, so BorrowFlag and Scene
    // are constructed in place before any use.
    new (&scene->borrow) BorrowFlag();
    new (&scene->scene) Scene();
    // Width and height are set only after the Scene exists, overwriting its default-constructed
    // values.
    scene->scene.width = request->width;
    scene->scene.height = request->height;
    return object;
  });
}

// Destroys the two members that scene_new placement-constructed, in reverse order of construction.
void scene_dealloc(PyObject* self) {
  dealloc_in_frame(self, [self] {
    auto* scene = reinterpret_cast<SceneObject*>(self);
    scene->scene.~Scene();
    scene->borrow.~BorrowFlag();
  });
}

// The type object once it has been created; null until then.
std::atomic<PyTypeObject*> g_scene_type{nullptr};

}  // namespace

// Fast path: once created, the stored type is returned without rebuilding slots.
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
  // The basic size is sizeof(SceneObject), so tp_alloc reserves room for the BorrowFlag and Scene
  // members after the object header. An item size of 0 means instances have a fixed size.
  PyType_Spec spec{"builtins.Scene", static_cast<int>(sizeof(SceneObject)), 0, Py_TPFLAGS_DEFAULT,
                   slots};
  // type_object_once either returns the stored type or creates one from the spec and stores it in
  // g_scene_type.
  return type_object_once(g_scene_type, spec);
}

}  // namespace tarnwick::py
