// Scene.to_svg.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> scene_svg_methods() { return {}; }

}  // namespace tarnwick::py
