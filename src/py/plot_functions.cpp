// Ticks, layout, ranges, statistics and the 3-D projection.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> plot_module_functions() { return {}; }

}  // namespace tarnwick::py
