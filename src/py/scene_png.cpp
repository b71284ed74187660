// Scene.to_png.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> scene_png_methods() { return {}; }

}  // namespace tarnwick::py
