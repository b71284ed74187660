// Scene math methods.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> scene_math_methods() { return {}; }

}  // namespace tarnwick::py
