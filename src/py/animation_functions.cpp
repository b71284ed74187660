// Animated GIF and PNG export.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> export_module_functions() { return {}; }

}  // namespace tarnwick::py
