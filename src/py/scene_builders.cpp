// Scene builders: paths, lines, bands, markers and images.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> scene_builder_methods() { return {}; }

}  // namespace tarnwick::py
