/*
 * Gives Python three read-only classes, Rect, AxesLayout and Layout, each instance holding its own
 * copy of a layout record next to a borrow flag. Each type is built from a spec on first request
 * and kept in an atomic cache. Each type disallows instantiation, so new_rect_object,
 * new_axes_layout_object and new_layout_object are how instances are made: they allocate through
 * tp_alloc and construct the C++ members in place, and the dealloc slot destroys them again. Every
 * getter takes a shared borrow and returns a new object: a float for a Rect field, a new Rect for
 * an AxesLayout field, and a list of new AxesLayout objects for Layout.axes.
 */
#include "py/layout_objects.h"

#include <atomic>
#include <new>
#include <string>

#include "common/fault.h"
#include "common/number_text.h"
#include "py/binding/borrow.h"
#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/results.h"
#include "py/binding/type_object.h"

namespace tarnwick::py {

namespace {

// Instances live in memory the interpreter allocated; the C++ members are constructed in place
// after the object header and destroyed before the memory is freed.
template <class Data>
struct HolderObject {
  // Must come first so that a PyObject pointer and a HolderObject pointer name the same address,
  // which every reinterpret_cast in this file relies on.
  PyObject_HEAD
  BorrowFlag borrow;
  // Filled by copy in new_holder, so the Python object never refers to the caller's record.
  Data data;
};
using RectObject = HolderObject<LayoutRect>;
using AxesLayoutObject = HolderObject<AxesRects>;
using LayoutObject = HolderObject<FigureLayout>;

// Runs the destructors in the reverse of the order new_holder constructs the members, data first
// and then the borrow flag; the lambda itself releases no memory.
template <class Data>
void destroy_and_free(PyObject* self) {
  dealloc_in_frame(self, [self] {
    auto* holder = reinterpret_cast<HolderObject<Data>*>(self);
    holder->data.~Data();
    holder->borrow.~BorrowFlag();
  });
}

// A null type raises a fault naming the class instead of being dereferenced, and a null from
// tp_alloc is returned with the interpreter's error as tp_alloc left it; the borrow flag is
// constructed before the data.
template <class Data>
PyObject* new_holder(PyTypeObject* type, const char* class_name, const Data& data) {
  if (type == nullptr) raise_fault(std::string("failed to create type object for `") + class_name + "`");
  PyObject* object = type->tp_alloc(type, 0);
  if (object == nullptr) return nullptr;
  auto* holder = reinterpret_cast<HolderObject<Data>*>(object);
  new (&holder->borrow) BorrowFlag();
  new (&holder->data) Data(data);
  return object;
}

// Returns the cached type when one is stored; otherwise lays out the docstring slot, then each
// entry of extra_slots up to its zero terminator, then a new terminator, and passes the spec to
// type_object_once with the same cache. The array holds eight entries, so extra_slots may carry at
// most six before its terminator; the types here pass three or two. Item size is 0 because every
// holder has a fixed size.
PyTypeObject* create_type(std::atomic<PyTypeObject*>& cache, const char* name, const char* doc,
                          int size, PyType_Slot* extra_slots) {
  if (PyTypeObject* type = cache.load(std::memory_order_acquire)) return type;
  PyType_Slot slots[8];
  int n = 0;
  slots[n++] = {Py_tp_doc, const_cast<char*>(doc)};
  for (PyType_Slot* slot = extra_slots; slot->slot != 0; ++slot) slots[n++] = *slot;
  slots[n] = {0, nullptr};
  // Disallowing instantiation keeps Python code from calling the class, so every instance comes
  // from new_holder with its members constructed.
  PyType_Spec spec{name, size, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  return type_object_once(cache, spec);
}

// A getter: downcast-free (the interpreter checked the receiver), shared borrow, copy out.
template <class Object, class Read>
PyObject* read_field(PyObject* self, Read&& read) {
  // The shared guard lives until read returns, so the new Python object is built from the data
  // while the borrow is held.
  return call_frame([&]() -> PyObject* {
    auto* object = reinterpret_cast<Object*>(self);
    auto guard = BorrowGuard::shared(object->borrow);
    // A refused borrow returns null without reading the data.
    if (!guard) return nullptr;
    return read(*object);
  });
}

// Getters carry an empty docstring.
constexpr char kGetterDoc[] = "";

// ---- Rect -----------------------------------------------------------------------------------

template <double LayoutRect::*Field>
PyObject* rect_get(PyObject* self, void*) {
  // One instantiation per double member, chosen by the member pointer in g_rect_getters; each call
  // builds a new float.
  return read_field<RectObject>(self, [](const RectObject& o) { return PyFloat_FromDouble(o.data.*Field); });
}

// Derived on each read, never stored: x = 10 and w = 30 give x1 = 40.
PyObject* rect_get_x1(PyObject* self, void*) {
  return read_field<RectObject>(self, [](const RectObject& o) { return PyFloat_FromDouble(o.data.x + o.data.w); });
}

// Same rule in y: y = 5 and h = 20 give y1 = 25.
PyObject* rect_get_y1(PyObject* self, void*) {
  return read_field<RectObject>(self, [](const RectObject& o) { return PyFloat_FromDouble(o.data.y + o.data.h); });
}

PyObject* rect_repr(PyObject* self) {
  return call_frame([&]() -> PyObject* {
    PyTypeObject* type = rect_type_object();
    if (type == nullptr) raise_fault("failed to create type object for `Rect`");
    // Unlike the getters, repr checks the receiver against the Rect type itself and raises a
    // downcast error naming Rect before casting.
    if (!PyObject_TypeCheck(self, type)) return raise_downcast_error(self, "Rect");
    auto* object = reinterpret_cast<RectObject*>(self);
    auto guard = BorrowGuard::shared(object->borrow);
    if (!guard) return nullptr;
    const LayoutRect& r = object->data;
    // Each field goes through append_fixed with 2 as its last argument, giving text of the form
    // Rect(x=..., y=..., w=..., h=...).
    std::string text = "Rect(x=";
    append_fixed(text, r.x, 2);
    text += ", y=";
    append_fixed(text, r.y, 2);
    text += ", w=";
    append_fixed(text, r.w, 2);
    text += ", h=";
    append_fixed(text, r.h, 2);
    text += ")";
    // Passing the length explicitly makes the Python string exactly the bytes built.
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  });
}

// Every setter is null, which makes the attributes read-only; the all-null entry ends the table.
PyGetSetDef g_rect_getters[] = {
    {"x", &rect_get<&LayoutRect::x>, nullptr, kGetterDoc, nullptr},
    {"y", &rect_get<&LayoutRect::y>, nullptr, kGetterDoc, nullptr},
    {"w", &rect_get<&LayoutRect::w>, nullptr, kGetterDoc, nullptr},
    {"h", &rect_get<&LayoutRect::h>, nullptr, kGetterDoc, nullptr},
    {"x1", &rect_get_x1, nullptr, kGetterDoc, nullptr},
    {"y1", &rect_get_y1, nullptr, kGetterDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- AxesLayout -----------------------------------------------------------------------------

template <LayoutRect AxesRects::*Field>
PyObject* axes_get(PyObject* self, void*) {
  // Each read makes a new Rect from a copy of the chosen member, so two reads of the same
  // attribute give distinct objects.
  return read_field<AxesLayoutObject>(self, [](const AxesLayoutObject& o) { return new_rect_object(o.data.*Field); });
}

PyGetSetDef g_axes_getters[] = {
    {"cell", &axes_get<&AxesRects::cell>, nullptr, kGetterDoc, nullptr},
    {"plot", &axes_get<&AxesRects::plot>, nullptr, kGetterDoc, nullptr},
    {"title", &axes_get<&AxesRects::title>, nullptr, kGetterDoc, nullptr},
    {"xlabel", &axes_get<&AxesRects::xlabel>, nullptr, kGetterDoc, nullptr},
    {"ylabel", &axes_get<&AxesRects::ylabel>, nullptr, kGetterDoc, nullptr},
    {"x_tick", &axes_get<&AxesRects::x_tick>, nullptr, kGetterDoc, nullptr},
    {"y_tick", &axes_get<&AxesRects::y_tick>, nullptr, kGetterDoc, nullptr},
    {"cbar", &axes_get<&AxesRects::cbar>, nullptr, kGetterDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Layout ---------------------------------------------------------------------------------

PyObject* layout_get_axes(PyObject* self, void*) {
  return read_field<LayoutObject>(self, [](const LayoutObject& o) -> PyObject* {
    // The vector is copied while the shared borrow is held, and list_result turns each element
    // into a new AxesLayout.
    const std::vector<AxesRects> axes = o.data.axes;
    return list_result(axes, [](const AxesRects& a) { return new_axes_layout_object(a); });
  });
}

template <LayoutRect FigureLayout::*Field>
PyObject* layout_get_rect(PyObject* self, void*) {
  return read_field<LayoutObject>(self, [](const LayoutObject& o) { return new_rect_object(o.data.*Field); });
}

PyGetSetDef g_layout_getters[] = {
    {"axes", &layout_get_axes, nullptr, kGetterDoc, nullptr},
    {"suptitle", &layout_get_rect<&FigureLayout::suptitle>, nullptr, kGetterDoc, nullptr},
    {"legend", &layout_get_rect<&FigureLayout::legend>, nullptr, kGetterDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Null at start; create_type returns the stored pointer once one is set, without building the slot
// list again.
std::atomic<PyTypeObject*> g_rect_type{nullptr};
std::atomic<PyTypeObject*> g_axes_layout_type{nullptr};
std::atomic<PyTypeObject*> g_layout_type{nullptr};

}  // namespace

PyTypeObject* rect_type_object() {
  // Built on every call, but create_type reads it only when the type still has to be made, copying
  // each entry into its own array.
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&destroy_and_free<LayoutRect>)},
      {Py_tp_getset, g_rect_getters},
      {Py_tp_repr, reinterpret_cast<void*>(&rect_repr)},
      {0, nullptr},
  };
  // The part of the spec name before the last dot becomes the class's __module__, so the class
  // reports builtins as its module.
  return create_type(g_rect_type, "builtins.Rect",
                     "An axis-aligned rectangle `(x, y, w, h)` returned by [`solve_layout`].",
                     static_cast<int>(sizeof(RectObject)), slots);
}

PyTypeObject* axes_layout_type_object() {
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&destroy_and_free<AxesRects>)},
      {Py_tp_getset, g_axes_getters},
      {0, nullptr},
  };
  return create_type(g_axes_layout_type, "builtins.AxesLayout", "Computed rectangles for one axes.",
                     static_cast<int>(sizeof(AxesLayoutObject)), slots);
}

PyTypeObject* layout_type_object() {
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&destroy_and_free<FigureLayout>)},
      {Py_tp_getset, g_layout_getters},
      {0, nullptr},
  };
  return create_type(g_layout_type, "builtins.Layout", "The full solved figure layout.",
                     static_cast<int>(sizeof(LayoutObject)), slots);
}

PyObject* new_rect_object(const LayoutRect& rect) {
  // A failed type build surfaces as a fault from new_holder naming Rect, while a failed allocation
  // gives null.
  return new_holder(rect_type_object(), "Rect", rect);
}

PyObject* new_axes_layout_object(const AxesRects& axes) {
  return new_holder(axes_layout_type_object(), "AxesLayout", axes);
}

PyObject* new_layout_object(const FigureLayout& layout) {
  return new_holder(layout_type_object(), "Layout", layout);
}

}  // namespace tarnwick::py
