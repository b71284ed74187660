// Animated GIF and PNG export: scenes_to_gif and scenes_to_apng.
#include <vector>

#include "py/binding/convert.h"
#include "py/binding/frame.h"
#include "py/binding/function.h"
#include "py/binding/results.h"
#include "py/registry.h"
#include "py/scene_object.h"
#include "raster/animation_export.h"
#include "raster/animation_frames.h"

namespace tarnwick::py {

namespace {

// The scenes of a converted list, each borrowed shared for as long as this lives; a scene held
// exclusively at this point is an internal fault.
struct BorrowedScenes {
  // Keeps each scene borrowed for as long as the struct lives; scenes holds pointers taken through
  // these borrows, one per object, in the same order.
  std::vector<SharedScene> borrows;
  std::vector<const Scene*> scenes;

  explicit BorrowedScenes(const std::vector<Ref>& objects) {
    // Both vectors are reserved up front, so pushing never reallocates while the pointers are
    // being collected.
    borrows.reserve(objects.size());
    scenes.reserve(objects.size());
    for (const Ref& object : objects) {
      borrows.push_back(SharedScene::borrow_or_fault(reinterpret_cast<SceneObject*>(object.get())));
      scenes.push_back(&*borrows.back());
    }
  }
};

// Borrows the scenes, refuses an empty list, runs `encode` without the interpreter lock and
// returns its bytes.
template <class Encode>
PyObject* encode_animation(const std::vector<Ref>& objects, Encode&& encode) {
  // Lives until the function returns, so every scene stays borrowed while encode runs without the
  // interpreter lock.
  const BorrowedScenes borrowed(objects);
  // The frame count is checked while the interpreter lock is still held, so its error can be
  // raised as a Python exception right away.
  if (auto status = raster::check_frame_count(borrowed.scenes.size()); !status) {
    return raise_error(status.error());
  }
  // The lambda captures by reference; borrowed outlives the call, so the pointer vector it passes
  // stays valid.
  auto bytes = run_without_interpreter_lock([&] { return encode(borrowed.scenes); });
  // Turns the encoded bytes into a Python object through bytes_result, or raises the encoder's
  // error.
  return result_or_error(bytes, bytes_result);
}

// ---- scenes_to_gif --------------------------------------------------------------------------

struct ScenesToGifRequest {
  std::vector<Ref> scenes;
  double scale = 0;
  std::uint16_t delay_cs = 0;
  bool infinite = true;
};

// The order of the entries sets the positional order (scenes, scale, delay_cs, infinite), and
// "True" is the default's text as the signature shows it.
constexpr auto kScenesToGifParameters = parameters<ScenesToGifRequest>(
    required<&ScenesToGifRequest::scenes, extract_scene_list>("scenes"),
    required<&ScenesToGifRequest::scale, extract_f64>("scale"),
    required<&ScenesToGifRequest::delay_cs, extract_u16>("delay_cs"),
    defaulted<&ScenesToGifRequest::infinite, extract_bool>("infinite", "True"));

PyObject* scenes_to_gif_body(ScenesToGifRequest& request) {
  return encode_animation(request.scenes, [&](const std::vector<const Scene*>& scenes) {
    // The braced options follow the order scale, delay_cs, infinite.
    return raster::render_gif(scenes, {request.scale, request.delay_cs, request.infinite});
  });
}

// ---- scenes_to_apng -------------------------------------------------------------------------

struct ScenesToApngRequest {
  std::vector<Ref> scenes;
  double dpi = 0;
  std::uint16_t delay_num = 0;
  std::uint16_t delay_den = 0;
  bool infinite = true;
};

// The same pattern as the GIF table, with the delay given as a numerator and a denominator instead
// of centiseconds.
constexpr auto kScenesToApngParameters = parameters<ScenesToApngRequest>(
    required<&ScenesToApngRequest::scenes, extract_scene_list>("scenes"),
    required<&ScenesToApngRequest::dpi, extract_f64>("dpi"),
    required<&ScenesToApngRequest::delay_num, extract_u16>("delay_num"),
    required<&ScenesToApngRequest::delay_den, extract_u16>("delay_den"),
    defaulted<&ScenesToApngRequest::infinite, extract_bool>("infinite", "True"));

PyObject* scenes_to_apng_body(ScenesToApngRequest& request) {
  return encode_animation(request.scenes, [&](const std::vector<const Scene*>& scenes) {
    // Unlike the GIF path, the resolution goes in as a separate dpi argument, apart from the
    // timing options.
    return raster::render_apng(scenes, request.dpi,
                               {request.delay_num, request.delay_den, request.infinite});
  });
}

// The docstring begins with the "name(args)\n--\n\n" text signature that CPython reads for
// inspect.signature.
constexpr Function kScenesToGif{
    nullptr, "scenes_to_gif",
    "scenes_to_gif(scenes, scale, delay_cs, infinite=True)\n--\n\n"
    "Encode a sequence of equally-sized [`Scene`]s as an animated GIF. `scale` =\n"
    "dpi/72 (device pixels per point); `delay_cs` = per-frame delay in\n"
    "centiseconds; `infinite` loops forever vs. plays once.",
    kScenesToGifParameters, &scenes_to_gif_body};

constexpr Function kScenesToApng{
    nullptr, "scenes_to_apng",
    "scenes_to_apng(scenes, dpi, delay_num, delay_den, infinite=True)\n--\n\n"
    "Encode a sequence of equally-sized [`Scene`]s as an animated PNG (full\n"
    "color, no palette quantization). `delay_num`/`delay_den` give the per-frame\n"
    "delay in seconds; `infinite` loops forever vs. plays once.",
    kScenesToApngParameters, &scenes_to_apng_body};

// Each entry is built at compile time from its Function descriptor.
PyMethodDef g_functions[] = {module_function_def<kScenesToGif>(),
                             module_function_def<kScenesToApng>()};

}  // namespace

// The span views a static array, so it stays valid for the life of the module.
std::span<PyMethodDef> export_module_functions() { return g_functions; }

}  // namespace tarnwick::py
