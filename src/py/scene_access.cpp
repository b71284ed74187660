// Receiving Scene objects: the downcast, the borrows of a method's receiver, and scene lists.
// Kept apart from the type object so that the test probe can share it.
#include "py/scene_object.h"

#include "common/fault.h"
#include "py/binding/convert.h"

namespace tarnwick::py {

SceneObject* downcast_scene(PyObject* object) {
  PyTypeObject* type = scene_type_object();
  if (type == nullptr) raise_fault("failed to create type object for `Scene`");
  if (!PyObject_TypeCheck(object, type)) {
    raise_downcast_error(object, "Scene");
    return nullptr;
  }
  return reinterpret_cast<SceneObject*>(object);
}

std::optional<MutableScene> MutableScene::borrow(PyObject* self) {
  SceneObject* object = downcast_scene(self);
  if (object == nullptr) return std::nullopt;
  auto guard = BorrowGuard::exclusive(object->borrow);
  if (!guard) return std::nullopt;
  return MutableScene(object, std::move(*guard));
}

std::optional<SharedScene> SharedScene::borrow(PyObject* self) {
  SceneObject* object = downcast_scene(self);
  if (object == nullptr) return std::nullopt;
  auto guard = BorrowGuard::shared(object->borrow);
  if (!guard) return std::nullopt;
  return SharedScene(object, std::move(*guard));
}

SharedScene SharedScene::borrow_or_fault(SceneObject* object) {
  return SharedScene(object, BorrowGuard::shared_or_fault(object->borrow));
}

std::optional<std::vector<Ref>> extract_scene_list(PyObject* object) {
  auto as_scene = [](PyObject* item) -> std::optional<Ref> {
    if (downcast_scene(item) == nullptr) return std::nullopt;
    return Ref::borrow(item);
  };
  return named(to_list(object, as_scene), "scenes");
}

}  // namespace tarnwick::py
