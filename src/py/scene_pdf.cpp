// Scene.to_pdf.
#include "py/registry.h"

namespace tarnwick::py {

std::span<PyMethodDef> scene_pdf_methods() { return {}; }

}  // namespace tarnwick::py
