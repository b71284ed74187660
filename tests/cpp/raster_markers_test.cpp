#include "raster/raster_markers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "raster/pixel_ops.h"
#include "raster_test_support.h"

namespace tarnwick::raster {
namespace {

using namespace testing;

constexpr Px kWhite{255, 255, 255, 255};

MarkersNode circle_markers(double r, std::vector<Point> positions) {
  MarkersNode node;
  node.template_path = circle_path(0, 0, r);
  node.positions = std::move(positions);
  return node;
}

std::vector<Point> grid_positions(std::size_t count, double x0, double y0, double step) {
  std::vector<Point> positions;
  for (std::size_t i = 0; i < count; ++i)
    positions.push_back({x0 + (i % 8) * step, y0 + (i / 8) * step});
  return positions;
}

TEST(MarkerSprites, UsedFromSixtyFourPositionsForMarkersThatFit) {
  MarkersNode node = circle_markers(4, grid_positions(63, 10, 10, 12));
  node.fill = Rgba8{0, 0, 0, 255};
  const Affine scale2{2, 0, 0, 2, 0, 0};
  EXPECT_FALSE(sprites_for_node(node, scale2));
  node.positions.push_back({1, 1});
  const auto sprites = sprites_for_node(node, scale2);
  ASSERT_TRUE(sprites);
  // Radius 8 device pixels: floor(-8 - 1.5) = -10 to ceil(8 + 1.5) = 10.
  EXPECT_EQ(sprites->width, 20u);
  EXPECT_EQ(sprites->offset_x, 10.0f);
  EXPECT_EQ(sprites->fill.size(), 64u);
  EXPECT_TRUE(sprites->stroke.empty());
  // A stroke widens the sprite by its reach (half the width for round joins).
  node.stroke = stroke_spec({0, 0, 0, 255}, 3, LineCap::Round, LineJoin::Round);
  EXPECT_EQ(sprites_for_node(node, scale2)->width, 26u);
  // With per-marker colours the stroke gets sprites of its own.
  node.colors = std::vector<Rgba8>(64, Rgba8{1, 2, 3, 255});
  EXPECT_EQ(sprites_for_node(node, scale2)->stroke.size(), 64u);
  // Too large for 96 x 96 with its margins: drawn marker by marker however many there are.
  node.positions.resize(100'000);
  EXPECT_FALSE(sprites_for_node(node, {12, 0, 0, 12, 0, 0}));
  // A template that is not finite has no sprites.
  node.template_path = {PathElement::move_to({0, 0}), PathElement::line_to({1, 1})};
  EXPECT_FALSE(sprites_for_node(node, {std::numeric_limits<double>::infinity(), 0, 0, 1, 0, 0}));
}

// Markers at whole device pixels use phase 0, so sprites must give what drawing every marker on
// its own gives, up to the rounding of the blend. Thick strokes must not lose their outer edge.
TEST(MarkerSprites, MatchMarkerByMarkerDrawing) {
  for (const bool per_marker : {false, true}) {
    MarkersNode node = circle_markers(3, grid_positions(64, 8, 8, 12));
    node.fill = Rgba8{30, 120, 200, 255};
    node.stroke = stroke_spec({200, 30, 30, 230}, 5, LineCap::Square, LineJoin::Miter);
    node.template_path = rect_path(-3, -3, 6, 6);
    if (per_marker) {
      node.colors.emplace();
      for (int i = 0; i < 64; ++i)
        node.colors->push_back({static_cast<std::uint8_t>(i * 4), 90, 30, 200});
    }
    const RgbaRaster stamped = render_one_band({node}, 100, 100);
    std::vector<SceneNode> singles;
    for (std::size_t i = 0; i < node.positions.size(); ++i) {
      MarkersNode one = node;
      one.positions = {node.positions[i]};
      if (per_marker) one.colors = std::vector<Rgba8>{(*node.colors)[i]};
      singles.push_back(one);
    }
    const RgbaRaster drawn = render_one_band(singles, 100, 100);
    EXPECT_LE(max_difference(stamped, drawn), 2) << "per-marker colours: " << per_marker;
    // The stroke reaches 5.5 pixels out from the marker at (8, 8), past a margin of 1.5 pixels.
    EXPECT_NE(pixel(stamped, 13, 13), kWhite);
    EXPECT_NE(pixel(stamped, 2, 8), kWhite);
  }
}

TEST(MarkerSprites, PerMarkerColoursFillEvenWithoutAFill) {
  for (const std::size_t count : {8u, 64u}) {
    MarkersNode node = circle_markers(4, grid_positions(count, 6, 6, 12));
    node.colors.emplace();
    for (std::size_t i = 0; i < count; ++i) {
      node.colors->push_back(i % 2 ? Rgba8{255, 0, 0, 255} : Rgba8{0, 0, 255, 255});
    }
    node.stroke = stroke_spec({0, 160, 0, 255}, 2, LineCap::Round, LineJoin::Round);
    const RgbaRaster raster = render_one_band({node}, 100, 100);
    for (std::size_t i = 0; i < count; ++i) {
      const Point p = node.positions[i];
      const Px centre =
          pixel(raster, static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y));
      EXPECT_EQ(centre, (i % 2 ? Px{255, 0, 0, 255} : Px{0, 0, 255, 255}))
          << count << " markers, #" << i;
      // The ring keeps the stroke colour.
      EXPECT_EQ(pixel(raster, static_cast<std::uint32_t>(p.x + 3), static_cast<std::uint32_t>(p.y)),
                (Px{0, 160, 0, 255}));
    }
  }
}

TEST(MarkerSprites, ColoursRunningOutTintBlack) {
  MarkersNode node = circle_markers(3, grid_positions(64, 6, 6, 10));
  node.colors = std::vector<Rgba8>(63, Rgba8{255, 0, 0, 255});
  const RgbaRaster raster = render_one_band({node}, 90, 90);
  EXPECT_EQ(pixel(raster, 6, 6), (Px{255, 0, 0, 255}));
  const Point last = node.positions.back();
  EXPECT_EQ(pixel(raster, static_cast<std::uint32_t>(last.x), static_cast<std::uint32_t>(last.y)),
            (Px{0, 0, 0, 255}));
}

TEST(MarkerSprites, PhaseIsKeptToAnEighthOfAPixel) {
  const auto render_at = [](double x) {
    MarkersNode node = circle_markers(2.3, std::vector<Point>(64, Point{x, 10.0}));
    node.fill = Rgba8{0, 0, 0, 255};
    return render_one_band({node}, 30, 20);
  };
  const RgbaRaster at_10 = render_at(10.0), at_10_99 = render_at(10.99), at_10_5 = render_at(10.5);
  // 10.99 rounds to phase 8, which is phase 0 one pixel further right.
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 1; x < 30; ++x)
      ASSERT_EQ(pixel(at_10_99, x, y), pixel(at_10, x - 1, y)) << x << ", " << y;
  }
  EXPECT_NE(bytes_of(at_10_5), bytes_of(at_10));
}

TEST(MarkerSprites, StampsAreClippedToTheCanvasAndMask) {
  MarkersNode node = circle_markers(5, {{0, 0}, {20, 20}});
  node.fill = Rgba8{0, 0, 0, 255};
  // The rest lie off the raster, or cannot be placed at all and are skipped.
  for (int i = 2; i < 64; ++i) node.positions.push_back({100.0 + i, 5});
  node.positions[5] = {std::numeric_limits<double>::quiet_NaN(), 3};
  node.positions[6] = {1e30, 3};
  node.positions[7] = {-std::numeric_limits<double>::infinity(), 3};
  const RgbaRaster raster = render_one_band({node}, 20, 20);
  EXPECT_EQ(pixel(raster, 0, 0), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(raster, 19, 19), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(raster, 10, 10), kWhite);
  // Under a clip covering half a pixel column the stamp's coverage is halved.
  const RgbaRaster clipped = render_one_band(
      {group({node}, {}, ClipPath{rect_path(0, 0, 2.5, 20), FillRule::NonZero})}, 20, 20);
  EXPECT_EQ(pixel(clipped, 1, 1), (Px{0, 0, 0, 255}));
  EXPECT_EQ(pixel(clipped, 2, 1), (Px{127, 127, 127, 255}));
  EXPECT_EQ(pixel(clipped, 3, 1), kWhite);
}

TEST(MarkerSprites, BlitArithmetic) {
  const struct {
    std::uint32_t target;
    std::uint32_t sprite;
    std::uint8_t coverage;
    std::optional<Rgba8> tint;
    std::uint32_t expected;
  } cases[] = {
      {make_word(255, 255, 255, 255), make_word(0, 0, 0, 255), 255, std::nullopt,
       make_word(0, 0, 0, 255)},
      // half-transparent black over white
      {make_word(255, 255, 255, 255), make_word(0, 0, 0, 128), 255, std::nullopt,
       make_word(127, 127, 127, 255)},
      // coverage 128 scales every channel of the source first
      {make_word(0, 0, 0, 0), make_word(200, 100, 50, 255), 128, std::nullopt,
       make_word(100, 50, 25, 128)},
      // a tint takes the sprite's alpha only: (255 × 200 + 127) / 255 = 200, colour (t × 200 + 127)
      // / 255
      {make_word(0, 0, 0, 0), make_word(9, 9, 9, 255), 255, Rgba8{255, 128, 0, 200},
       make_word(200, 100, 0, 200)},
      // a tinted pixel whose alpha rounds to nothing is skipped
      {make_word(10, 20, 30, 40), make_word(0, 0, 0, 1), 255, Rgba8{255, 0, 0, 127},
       make_word(10, 20, 30, 40)},
      // colour channels are capped at the new alpha
      {make_word(0, 0, 0, 0), make_word(90, 0, 0, 60), 255, std::nullopt, make_word(60, 0, 0, 60)},
  };
  for (const auto& c : cases) {
    Canvas canvas = Canvas::zeroed(1, 1);
    CoverageMask mask(canvas);
    mask.row(0)[0] = c.coverage;
    mask.end_direct();
    canvas.row(0)[0] = c.target;
    canvas.end_direct();
    canvas.begin_direct();
    blit_marker_sprite(canvas, Sprite{{c.sprite}, 1, 1}, 0, 0, &mask, c.tint);
    canvas.end_direct();
    EXPECT_EQ(canvas.row(0)[0], c.expected)
        << std::hex << c.sprite << " coverage " << std::dec << int{c.coverage};
  }
}

}  // namespace
}  // namespace tarnwick::raster
