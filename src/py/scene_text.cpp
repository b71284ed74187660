// Scene text methods.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> scene_text_methods() { return {}; }

}  // namespace tarnwick::py
