// Deeply nested groups through the raster back end: drawing in one band and in bands on the
// worker pool, the cost estimate and the band caches, on a thread with a small native stack.
// Groups that change nothing (identity transform, no clip, opacity 1) must leave every pixel as
// the same content drawn without them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "deep_nesting.h"
#include "raster_test_support.h"

namespace tarnwick::raster {
namespace {

using namespace testing;
using tarnwick::testing::kDeepNesting;
using tarnwick::testing::nested;
using tarnwick::testing::run_on_small_stack;

constexpr std::uint32_t kWidth = 120, kHeight = 96;

// A node of every kind, and a group that clips, composites a layer and transforms; the markers
// are enough to be drawn from sprites, which banded renders prepare in the caches.
std::vector<SceneNode> content() {
  std::vector<SceneNode> nodes;
  nodes.push_back(filled(rect_path(4.5, 3.25, 70, 50), {240, 200, 40, 255}));
  Path curve = {PathElement::move_to({2, 90}),
                PathElement::curve_to({40, 0}, {80, 120}, {118, 10})};
  nodes.push_back(stroked(curve, stroke_spec({20, 60, 200, 220}, 3, LineCap::Round,
                                             LineJoin::Round, std::vector<float>{6, 3})));
  const auto gradient = [](std::uint32_t x, std::uint32_t y) {
    return Rgba8{static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 30), 90, 200};
  };
  nodes.push_back(image_node(9, 7, gradient, 60.3, 50.1, 110.8, 90.6));
  MarkersNode markers;
  markers.template_path = circle_path(0, 0, 2.5);
  markers.fill = Rgba8{148, 103, 189, 180};
  markers.stroke = stroke_spec({0, 0, 0, 255}, 0.75);
  for (int i = 0; i < 80; ++i)
    markers.positions.push_back({3.3 + i * 1.4, 60 + 20 * std::sin(i * 0.3)});
  nodes.emplace_back(std::move(markers));
  nodes.push_back(text_node({shaped_run(font_file("LiberationSans-Regular.ttf"), "Deep", 20)}, 8,
                            40, {10, 10, 10, 255}));
  nodes.push_back(group({filled(circle_path(30, 30, 20), {200, 30, 30, 255}),
                         filled(circle_path(45, 30, 20), {30, 160, 30, 255})},
                        {1.2, 0.1, -0.1, 1.2, 40, 20},
                        ClipPath{rect_path(10, 10, 50, 30), FillRule::NonZero}, 0.6f));
  return nodes;
}

// The content inside kDeepNesting groups that change nothing.
std::vector<SceneNode> deep_content() {
  std::vector<SceneNode> root;
  root.push_back(nested(content(), kDeepNesting));
  return root;
}

TEST(RasterNesting, DeepNoOpGroupsLeaveThePixelsAsTheyAre) {
  run_on_small_stack([] {
    const std::vector<SceneNode> flat = content();
    const std::vector<SceneNode> deep = deep_content();
    const double scale = 1.0;
    const Affine base{scale, 0, 0, scale, 0, 0};
    EXPECT_EQ(estimate_render_cost(deep, base), estimate_render_cost(flat, base));

    SharedRasterCaches flat_caches, deep_caches;
    prepare_shared_caches(flat, base, {100, 100}, flat_caches);
    prepare_shared_caches(deep, base, {100, 100}, deep_caches);
    EXPECT_EQ(deep_caches.device_images.size(), 1u);
    EXPECT_EQ(deep_caches.marker_sprites.size(), 1u);
    EXPECT_EQ(flat_caches.device_images.size(), 1u);
    EXPECT_EQ(flat_caches.marker_sprites.size(), 1u);

    const std::vector<std::uint8_t> expected = bytes_of(render_one_band(flat, kWidth, kHeight));
    // One band on this thread; bands of 24 rows on the worker pool, with the caches.
    EXPECT_EQ(bytes_of(render_one_band(deep, kWidth, kHeight)), expected);
    EXPECT_EQ(bytes_of(render_with_bands(deep, kWidth, kHeight, scale, 24)), expected);
    EXPECT_EQ(bytes_of(render_with_bands(flat, kWidth, kHeight, scale, 24)), expected);

    // And the content really drew: a fair part of the raster is not background.
    std::size_t background = 0;
    for (std::size_t i = 0; i < expected.size(); i += 4) background += expected[i] == 255;
    EXPECT_LT(background, expected.size() / 4 * 3 / 4);
  });
}

TEST(RasterNesting, ClipsAndLayersAtEveryLevel) {
  // Levels that clip, composite a layer, or both, in turn. Each clip covers the raster and each
  // opacity rounds to a coverage of 255, so the chain draws what one group with both draws.
  GroupAttributes clip_only;
  clip_only.clip = ClipPath{rect_path(-1000, -1000, 3000, 3000), FillRule::NonZero};
  GroupAttributes layer_only;
  layer_only.opacity = 0.999f;
  GroupAttributes both = clip_only;
  both.opacity = layer_only.opacity;
  const GroupAttributes* cycle[] = {&both, &clip_only, &layer_only};
  run_on_small_stack([&] {
    SceneNode deep = nested(content(), 1, both);
    for (std::size_t level = 1; level < 300; ++level)
      deep = nested({std::move(deep)}, 1, *cycle[level % 3]);
    std::vector<SceneNode> root;
    root.push_back(std::move(deep));
    std::vector<SceneNode> shallow;
    shallow.push_back(nested(content(), 1, both));
    EXPECT_EQ(bytes_of(render_one_band(root, kWidth, kHeight)),
              bytes_of(render_one_band(shallow, kWidth, kHeight)));
  });
}

TEST(RasterNesting, RenderPixmapOfADeepSceneOnASmallStack) {
  run_on_small_stack([] {
    const std::vector<SceneNode> deep = deep_content();
    const auto rendered = render_pixmap(deep, kWidth, kHeight, false, 1.0);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(bytes_of(*rendered), bytes_of(render_one_band(content(), kWidth, kHeight)));
  });
}

}  // namespace
}  // namespace tarnwick::raster
