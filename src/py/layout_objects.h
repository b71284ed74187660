#pragma once
// The Python classes Rect, AxesLayout and Layout: read-only holders of a solved figure layout.
// Only the module creates them; every getter hands out a new object.

#include "core/layout_records.h"
#include "py/binding/python.h"

namespace tarnwick::py {

PyTypeObject* rect_type_object();
PyTypeObject* axes_layout_type_object();
PyTypeObject* layout_type_object();

// New instances (null with the interpreter's error on allocation failure).
PyObject* new_rect_object(const LayoutRect& rect);
PyObject* new_axes_layout_object(const AxesRects& axes);
PyObject* new_layout_object(const FigureLayout& layout);

}  // namespace tarnwick::py
