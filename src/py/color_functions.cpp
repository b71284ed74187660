// Colour science, colormap registries and value mapping.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> color_module_functions() { return {}; }

}  // namespace tarnwick::py
