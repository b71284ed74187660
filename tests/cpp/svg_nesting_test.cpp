// Deeply nested groups through the SVG writer: the document is the one of the same content
// without the groups, with one empty g element pair per group that changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deep_nesting.h"
#include "raster_test_support.h"
#include "svg/svg_writer.h"

namespace tarnwick::svg {
namespace {

using namespace raster::testing;
using tarnwick::testing::kDeepNesting;
using tarnwick::testing::nested;
using tarnwick::testing::run_on_small_stack;

// A node of every kind; the image sits in a group scaled by `image_scale`, so its embedded size
// depends on the transforms of the groups around it.
std::vector<SceneNode> content(double image_scale = 3) {
  std::vector<SceneNode> nodes;
  nodes.push_back(filled(rect_path(4.5, 3.25, 70, 50), {240, 200, 40, 255}));
  nodes.push_back(text_node({shaped_run(font_file("LiberationSans-Regular.ttf"), "Deep", 20)}, 8,
                            40, {10, 10, 10, 200}));
  const auto gradient = [](std::uint32_t x, std::uint32_t y) {
    return Rgba8{static_cast<std::uint8_t>(x * 20), static_cast<std::uint8_t>(y * 30), 90, 200};
  };
  nodes.push_back(group({image_node(9, 7, gradient, 10, 10, 30, 25)},
                        {image_scale, 0, 0, image_scale, 0, 0},
                        ClipPath{rect_path(0, 0, 20, 20), FillRule::EvenOdd}, 0.5f));
  MarkersNode markers;
  markers.template_path = circle_path(0, 0, 2.5);
  markers.fill = Rgba8{148, 103, 189, 180};
  markers.positions = {{1, 2}, {3, 4}};
  nodes.emplace_back(std::move(markers));
  return nodes;
}

Scene scene_of(std::vector<SceneNode> root) {
  Scene scene;
  scene.width = 120;
  scene.height = 96;
  scene.root = std::move(root);
  return scene;
}

std::string embedded_png(const std::string& document) {
  const std::size_t start = document.find("data:image/png;base64,");
  if (start == std::string::npos) return "";
  return document.substr(start, document.find('"', start) - start);
}

std::string repeated(const std::string& text, std::size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += text;
  return out;
}

TEST(SvgNesting, DeepNoOpGroupsAddOnlyTheirTags) {
  run_on_small_stack([] {
    const std::string flat = write_svg_document(scene_of(content()), 144).value();
    ASSERT_NE(embedded_png(flat), "");
    ASSERT_NE(embedded_png(flat),
              embedded_png(write_svg_document(scene_of(content(1)), 144).value()))
        << "the image's embedded size must depend on the group transform";

    std::vector<SceneNode> root;
    root.push_back(nested(content(), kDeepNesting));
    const std::string deep = write_svg_document(scene_of(std::move(root)), 144).value();

    std::string expected = flat;
    expected.insert(expected.rfind("</svg>\n"), repeated("</g>\n", kDeepNesting));
    expected.insert(expected.find("</defs>\n") + 8, repeated("<g>\n", kDeepNesting));
    EXPECT_TRUE(deep == expected) << "the deep document differs from the flat one with its tags";
  });
}

}  // namespace
}  // namespace tarnwick::svg
