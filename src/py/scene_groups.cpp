// Scene.begin_group and Scene.end_group.
#include <array>

#include "core/scene.h"
#include "py/binding/convert.h"
#include "py/binding/function.h"
#include "py/registry.h"
#include "py/scene_object.h"

namespace tarnwick::py {

namespace {

PyObject* begin_group_body(PyObject* self, const Arguments& args) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  std::array<double, 6> m{};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto value = extract_f64(args[i], args.name(i));
    if (!value) return nullptr;
    m[i] = *value;
  }
  std::optional<std::array<double, 4>> clip_rect;
  if (args.present(6)) {
    clip_rect = named(to_tuple<4>(args[6], to_f64), "clip");
    if (!clip_rect) return nullptr;
  }
  const auto opacity = extract_opacity(args[7]);
  if (!opacity) return nullptr;
  const auto clip_circle = extract_clip_circle(args[8]);
  if (!clip_circle) return nullptr;

  GroupFrame frame;
  frame.transform = Affine{m[0], m[1], m[2], m[3], m[4], m[5]};
  frame.opacity = *opacity;
  if (*clip_circle) {
    const auto [cx, cy, r] = **clip_circle;
    ClipPath clip;
    append_circle(clip.path, cx, cy, r, 0.05);
    frame.clip = std::move(clip);
  } else if (clip_rect) {
    const auto [x, y, w, h] = *clip_rect;
    frame.clip = ClipPath{{PathElement::move_to({x, y}), PathElement::line_to({x + w, y}),
                           PathElement::line_to({x + w, y + h}), PathElement::line_to({x, y + h}),
                           PathElement::close()},
                          FillRule::NonZero};
  }
  push_group(**scene, std::move(frame));
  return none();
}

PyObject* end_group_body(PyObject* self) {
  auto scene = MutableScene::borrow(self);
  if (!scene) return nullptr;
  end_group(**scene);
  return none();
}

constexpr FastFunction kBeginGroup{
    "Scene", "begin_group",
    "begin_group($self, a, b, c, d, e, f, clip=None, opacity=1.0, clip_circle=None)\n--\n\n"
    "Open a group with the affine transform `[a b c d e f]`, an optional clip\n"
    "(a rectangle `(x, y, w, h)`, or a circle `(cx, cy, r)` which wins when both\n"
    "are given) and an opacity. Later drawing calls go into the group until\n"
    "[`Scene::end_group`] closes it.",
    &begin_group_body};

constexpr NoArgsFunction kEndGroup{
    "Scene", "end_group",
    "end_group($self)\n--\n\n"
    "Close the innermost open group and append it where it was opened. Does\n"
    "nothing when no group is open.",
    &end_group_body};

PyMethodDef g_methods[] = {method_def<kBeginGroup>(), method_def<kEndGroup>()};

}  // namespace

std::span<PyMethodDef> scene_group_methods() { return g_methods; }

}  // namespace tarnwick::py
