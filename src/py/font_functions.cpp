// Font settings and resolved faces.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> font_module_functions() { return {}; }

}  // namespace tarnwick::py
