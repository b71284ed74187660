// Scene.begin_group and Scene.end_group.
#include <array>
#include <optional>

#include "core/scene.h"
#include "py/binding/convert.h"
#include "py/binding/function.h"
#include "py/registry.h"
#include "py/scene_object.h"

namespace tarnwick::py {

namespace {

// The coefficients a to f are passed to Affine in this order. Each clip is an optional tuple,
// nullopt when None.
struct BeginGroupRequest {
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  std::optional<std::array<double, 4>> clip;
  float opacity = 1.0f;
  std::optional<std::array<double, 3>> clip_circle;
};

// Each clip uses its own converter: the rectangle is none_or over a 4-tuple, while clip_circle has
// extract_clip_circle. opacity is read by extract_opacity into a float.
constexpr auto kBeginGroupParameters = parameters<BeginGroupRequest>(
    required<&BeginGroupRequest::a, extract_f64>("a"),
    required<&BeginGroupRequest::b, extract_f64>("b"),
    required<&BeginGroupRequest::c, extract_f64>("c"),
    required<&BeginGroupRequest::d, extract_f64>("d"),
    required<&BeginGroupRequest::e, extract_f64>("e"),
    required<&BeginGroupRequest::f, extract_f64>("f"),
    defaulted<&BeginGroupRequest::clip, none_or<extract_f64_tuple<4>>>("clip", "None"),
    defaulted<&BeginGroupRequest::opacity, extract_opacity>("opacity", "1.0"),
    defaulted<&BeginGroupRequest::clip_circle, extract_clip_circle>("clip_circle", "None"));

// clip_circle is tested first, so a request with both clips produces only the circle. The
// rectangle becomes a closed four-corner path. For example, (10, 20, 30, 40) gives the corners
// (10,20), (40,20), (40,60) and (10,60), filled nonzero.
std::optional<ClipPath> group_clip(const BeginGroupRequest& request) {
  if (request.clip_circle) {
    const auto [cx, cy, r] = *request.clip_circle;
    ClipPath clip;
    append_circle(clip.path, cx, cy, r, 0.05);
    return clip;
  }
  if (request.clip) {
    const auto [x, y, w, h] = *request.clip;
    return ClipPath{{PathElement::move_to({x, y}), PathElement::line_to({x + w, y}),
                     PathElement::line_to({x + w, y + h}), PathElement::line_to({x, y + h}),
                     PathElement::close()},
                    FillRule::NonZero};
  }
  return std::nullopt;
}

// The frame collects the transform, opacity and clip, and push_group takes ownership of it by
// move.
PyObject* begin_group_body(MutableScene& scene, BeginGroupRequest& request) {
  GroupFrame frame;
  frame.transform = Affine{request.a, request.b, request.c, request.d, request.e, request.f};
  frame.opacity = request.opacity;
  frame.clip = group_clip(request);
  push_group(*scene, std::move(frame));
  return none();
}

// This method has no arguments, so it borrows self itself and returns nullptr when
// MutableScene::borrow yields nothing.
PyObject* end_group_body(PyObject* self) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  // The first * unwraps the optional, and the second reaches the scene held by the MutableScene.
  end_group(**scene);
  return none();
}

constexpr Function kBeginGroup{
    "Scene", "begin_group",
    "begin_group($self, a, b, c, d, e, f, clip=None, opacity=1.0, clip_circle=None)\n--\n\n"
    "Open a group with the affine transform `[a b c d e f]`, an optional clip\n"
    "(a rectangle `(x, y, w, h)`, or a circle `(cx, cy, r)` which wins when both\n"
    "are given) and an opacity. Later drawing calls go into the group until\n"
    "[`Scene::end_group`] closes it.",
    kBeginGroupParameters, &begin_group_body};

constexpr NoArgsFunction kEndGroup{
    "Scene", "end_group",
    "end_group($self)\n--\n\n"
    "Close the innermost open group and append it where it was opened. Does\n"
    "nothing when no group is open.",
    &end_group_body};

// Both records are reordered into the class order by scene_method_table.
PyMethodDef g_methods[] = {method_def<kBeginGroup>(), method_def<kEndGroup>()};

}  // namespace

std::span<PyMethodDef> scene_group_methods() { return g_methods; }

}  // namespace tarnwick::py
