#pragma once
// The Python class Scene: a scene model plus its borrow flag.

#include <optional>
#include <vector>

#include "core/scene.h"
#include "py/binding/borrow.h"
#include "py/binding/python.h"
#include "py/binding/ref.h"

namespace tarnwick::py {

struct SceneObject {
  PyObject_HEAD
  BorrowFlag borrow;
  Scene scene;
};

// The class's type object, created on first use; null with the interpreter's error on failure.
PyTypeObject* scene_type_object();

// The receiver or argument as a Scene, else null with the downcast TypeError (target "Scene").
SceneObject* downcast_scene(PyObject* object);

// A Scene method's receiver with its borrow held for the rest of the body. Mutating methods take
// it exclusively, reading methods shared.
class MutableScene {
 public:
  static std::optional<MutableScene> borrow(PyObject* self);
  Scene& operator*() const { return object_->scene; }
  Scene* operator->() const { return &object_->scene; }

 private:
  MutableScene(SceneObject* object, BorrowGuard guard) : object_(object), guard_(std::move(guard)) {}
  SceneObject* object_;
  BorrowGuard guard_;
};

class SharedScene {
 public:
  static std::optional<SharedScene> borrow(PyObject* self);
  // For the items of a scene list, where an exclusive holder is an internal fault.
  static SharedScene borrow_or_fault(SceneObject* object);
  const Scene& operator*() const { return object_->scene; }
  const Scene* operator->() const { return &object_->scene; }

 private:
  SharedScene(SceneObject* object, BorrowGuard guard) : object_(object), guard_(std::move(guard)) {}
  SceneObject* object_;
  BorrowGuard guard_;
};

// "scenes": a sequence whose items are all Scenes; the items are kept as references and not
// borrowed yet.
std::optional<std::vector<Ref>> extract_scene_list(PyObject* object);

}  // namespace tarnwick::py
