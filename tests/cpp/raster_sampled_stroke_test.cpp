#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <cstdio>
#include <string>

#include "raster/canvas.h"
#include "raster/sampled_stroke.h"
#include "raster/stroke_stamps.h"
#include "raster_test_support.h"

namespace tarnwick::raster {
namespace {

using namespace testing;

constexpr Paint kOpaqueBlack{0, 0, 0, 1};

Path polyline(const std::vector<Point>& points, bool closed = false) {
  Path path{PathElement::move_to(points.front())};
  for (std::size_t i = 1; i < points.size(); ++i) path.push_back(PathElement::line_to(points[i]));
  if (closed) path.push_back(PathElement::close());
  return path;
}

// `segments` segments zigzagging between y0 and y1 on their way from x0 to x1.
std::vector<Point> zigzag(int segments, double x0, double x1, double y0, double y1) {
  std::vector<Point> points;
  for (int i = 0; i <= segments; ++i) {
    points.push_back({x0 + (x1 - x0) * i / segments, i % 2 ? y1 : y0 + 0.37 * (i % 7)});
  }
  return points;
}

std::vector<Point> circle(double cx, double cy, double r, int vertices) {
  std::vector<Point> points;
  for (int i = 0; i < vertices; ++i) {
    const double a = 2 * std::numbers::pi * i / vertices;
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return points;
}

// A spiral of `vertices` points from radius r0 to r1.
std::vector<Point> spiral(double cx, double cy, double r0, double r1, int vertices) {
  std::vector<Point> points;
  for (int i = 0; i < vertices; ++i) {
    const double t = static_cast<double>(i) / (vertices - 1), a = 6 * std::numbers::pi * t;
    points.push_back({cx + (r0 + (r1 - r0) * t) * std::cos(a),
                      cy + (r0 + (r1 - r0) * t) * std::sin(a)});
  }
  return points;
}

RasterStroke joined(LineJoin join, double width, LineCap cap, std::vector<double> dash = {}) {
  RasterStroke stroke;
  stroke.width = static_cast<float>(width);
  stroke.cap = cap;
  stroke.join = join;
  stroke.dash = std::move(dash);
  return stroke;
}

RasterStroke round_joined(double width, LineCap cap, std::vector<double> dash = {}) {
  return joined(LineJoin::Round, width, cap, std::move(dash));
}

// Square teeth: every corner turns a right angle.
std::vector<Point> teeth(int segments, double x0, double y0, double step) {
  std::vector<Point> points{{x0, y0}};
  for (int i = 0; i < segments; ++i) {
    const Point last = points.back();
    points.push_back(i % 2 ? Point{last.x + step, last.y}
                           : Point{last.x, last.y + (i % 4 ? -step : step)});
  }
  return points;
}

constexpr int kSide = 120;

std::vector<int> alphas(Canvas&& canvas) {
  std::vector<int> out;
  for (const std::uint32_t word : std::move(canvas).take_pixels()) out.push_back(word >> 24);
  return out;
}

std::vector<int> drawn_by_cairo(const Path& path, const RasterStroke& stroke, const Affine& t) {
  Canvas canvas = Canvas::zeroed(kSide, kSide);
  if (const auto converted = raster_path_from_elements(path))
    stroke_path(canvas, *converted, kOpaqueBlack, stroke, t, nullptr);
  return alphas(std::move(canvas));
}

std::vector<int> drawn_by_samples(const Path& path, const RasterStroke& stroke, const Affine& t) {
  Canvas canvas = Canvas::zeroed(kSide, kSide);
  const SampledStroke sampled = prepare_sampled_stroke(path, stroke, *device_matrix(t), {kSide, kSide});
  draw_sampled_stroke(canvas, sampled, kOpaqueBlack, nullptr);
  return alphas(std::move(canvas));
}

struct Difference {
  double mean = 0;
  int over_32 = 0;  // pixels whose coverage differs by more than 32 levels
  int drawn = 0;    // pixels either drawing covers
};

Difference difference(const std::vector<int>& a, const std::vector<int>& b) {
  Difference d;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const int delta = std::abs(a[i] - b[i]);
    d.mean += delta;
    d.over_32 += delta > 32;
    d.drawn += a[i] > 0 || b[i] > 0;
  }
  d.mean /= static_cast<double>(a.size());
  return d;
}

// Sampled coverage draws what cairo draws, up to anti-aliasing: caps, joins, dashes (with the
// pattern running on from segment to segment), closed contours, dots, widths and transforms.
TEST(SampledStroke, DrawsWhatCairoDraws) {
  const Affine identity{};
  const Affine turned{1.7 * std::cos(0.5), 1.7 * std::sin(0.5), -1.7 * std::sin(0.5),
                      1.7 * std::cos(0.5), 60, 10};
  Path contours = polyline(zigzag(150, 10, 110, 15, 45));
  contours.push_back(PathElement::move_to({60, 70}));
  contours.push_back(PathElement::line_to({60, 70}));  // a dot for round caps
  for (const PathElement& e : polyline(zigzag(150, 10, 110, 80, 110))) contours.push_back(e);
  const struct {
    const char* what;
    Path path;
    RasterStroke stroke;
    Affine transform;
    int over_32 = 0;    // pixels allowed to differ by more than 32 levels
    double mean = 0.5;  // the mean difference allowed
  } cases[] = {
      {"round caps", polyline(zigzag(300, 10, 110, 20, 100)), round_joined(3, LineCap::Round),
       identity},
      {"butt caps", polyline(zigzag(300, 10, 110, 20, 100)), round_joined(3, LineCap::Butt),
       identity},
      {"square caps", polyline(zigzag(300, 10, 110, 20, 100)), round_joined(4, LineCap::Square),
       identity},
      {"thin", polyline(zigzag(300, 10, 110, 20, 100)), round_joined(0.6, LineCap::Round),
       identity},
      {"thick", polyline(zigzag(300, 10, 110, 20, 100)), round_joined(14, LineCap::Butt),
       identity},
      {"a closed polygon", polyline(circle(60, 60, 45, 400), true),
       round_joined(2.5, LineCap::Butt), identity},
      {"dashes with round caps", polyline(spiral(60, 60, 8, 55, 600)),
       round_joined(2, LineCap::Round, {7, 3}), identity},
      {"dashes with butt caps", polyline(spiral(60, 60, 8, 55, 600)),
       round_joined(3, LineCap::Butt, {7, 3}), identity},
      {"dashes with square caps", polyline(spiral(60, 60, 8, 55, 600)),
       round_joined(2, LineCap::Square, {6, 4}), identity},
      {"dots", polyline(spiral(60, 60, 8, 55, 600)), round_joined(3, LineCap::Round, {0, 6}),
       identity},
      {"a dashed closed polygon", polyline(circle(60, 60, 45, 400), true),
       round_joined(3, LineCap::Butt, {10, 5}), identity},
      {"several contours and a dot", contours, round_joined(3, LineCap::Round), identity},
      {"turned and scaled", polyline(zigzag(300, -20, 20, -15, 15)),
       round_joined(2, LineCap::Square, {5, 2}), turned},
      {"miter joins at right angles", polyline(teeth(300, 5, 40, 0.7)),
       joined(LineJoin::Miter, 1.2, LineCap::Butt), identity},
      {"miter joins at gentle turns", polyline(spiral(60, 60, 8, 55, 600)),
       joined(LineJoin::Miter, 3, LineCap::Square), identity},
      {"miters too long become bevels", polyline(zigzag(300, 10, 110, 20, 100)),
       joined(LineJoin::Miter, 3, LineCap::Butt), identity},
      {"bevel joins", polyline(teeth(300, 5, 40, 0.7)),
       joined(LineJoin::Bevel, 1.2, LineCap::Round), identity},
      {"a dash pattern finer than cairo's tolerance, round caps",
       polyline(spiral(60, 60, 8, 55, 600)), round_joined(2, LineCap::Round, {0.02, 0.05}),
       identity},
      // cairo draws this as dashes a twentieth of a pixel long, every tenth of a pixel; 64 sample
      // points per pixel alias such a pattern where it runs at an angle to the pixel grid.
      {"and butt caps", polyline(spiral(60, 60, 8, 55, 600)),
       round_joined(2, LineCap::Butt, {0.03, 0.03}), identity, 60, 1.5},
      {"dashed bevel joins", polyline(spiral(60, 60, 8, 55, 600)),
       joined(LineJoin::Bevel, 3, LineCap::Butt, {4, 3}), identity},
  };
  for (const auto& c : cases) {
    const std::vector<int> cairo = drawn_by_cairo(c.path, c.stroke, c.transform);
    const std::vector<int> samples = drawn_by_samples(c.path, c.stroke, c.transform);
    const Difference d = difference(cairo, samples);
    EXPECT_GT(d.drawn, 100) << c.what;
    EXPECT_LT(d.mean, c.mean) << c.what;
    EXPECT_LE(d.over_32, c.over_32) << c.what;
  }
}

constexpr Rgba8 kTranslucentRed{255, 0, 0, 128};

// A long line of `segments` steps with round joins, as a scene node.
SceneNode long_line(const std::vector<Point>& points, Rgba8 color, double width, LineCap cap,
                    std::optional<std::vector<float>> dash = std::nullopt) {
  return stroked(polyline(points),
                 stroke_spec(color, width, cap, LineJoin::Round, std::move(dash)));
}

// A translucent line that crosses itself many times lays its colour down once: where it crosses
// is the colour of where it passes once.
TEST(SampledStroke, TranslucentLineBlendsOnceWhereItCrossesItself) {
  std::vector<Point> star;
  for (int i = 0; i <= 400; ++i) {
    // Nearly diameters, each turned a little from the one before: all cross at the centre.
    const double a = 2 * std::numbers::pi * (i * 199 % 400) / 400;
    star.push_back({50 + 40 * std::cos(a), 50 + 40 * std::sin(a)});
  }
  const RgbaRaster raster =
      render_one_band({long_line(star, kTranslucentRed, 3, LineCap::Round)}, 100, 100);
  const Px once{255, 127, 127, 255};
  EXPECT_EQ(pixel(raster, 50, 50), once) << "the centre, under hundreds of crossings";
  EXPECT_EQ(pixel(raster, 90, 50), once) << "a point of the star";
  EXPECT_EQ(pixel(raster, 2, 2), (Px{255, 255, 255, 255}));
}

// A dashed line of hundreds of short segments draws what the same line of one segment draws: the
// pattern runs on from segment to segment, and caps come only at the dashes' ends.
TEST(SampledStroke, DashesAndCapsFollowTheWholeLine) {
  const auto line = [](int segments, LineCap cap, std::optional<std::vector<float>> dash) {
    std::vector<Point> points;
    for (int i = 0; i <= segments; ++i) points.push_back({5 + 90.0 * i / segments, 30.5});
    // A second line, slanted, so that the dashes meet pixels at every phase.
    for (int i = 0; i <= segments; ++i)
      points.push_back({95 - 90.0 * i / segments, 40 + 60.0 * i / segments});
    return long_line(points, {0, 0, 0, 255}, 5, cap, std::move(dash));
  };
  const struct {
    const char* what;
    LineCap cap;
    std::optional<std::vector<float>> dash;
  } cases[] = {
      {"solid, round caps", LineCap::Round, std::nullopt},
      {"dashed, butt caps", LineCap::Butt, std::vector<float>{7, 4}},
      {"dashed, square caps", LineCap::Square, std::vector<float>{3, 5}},
      {"dashed, round caps", LineCap::Round, std::vector<float>{7, 4}},
  };
  for (const auto& c : cases) {
    // Two straight segments: cairo draws them.
    const RgbaRaster whole = render_one_band({line(1, c.cap, c.dash)}, 100, 100);
    const RgbaRaster pieces = render_one_band({line(300, c.cap, c.dash)}, 100, 100);
    EXPECT_LE(max_difference(whole, pieces), 32) << c.what;
    EXPECT_EQ(bytes_of(render_with_bands({line(300, c.cap, c.dash)}, 100, 100, 1.0, 9)),
              bytes_of(pieces))
        << c.what;
  }
}

// Every pixel depends only on the stroke: bands of any height, a clip that covers everything and
// an opacity layer leave the stroke's pixels as they are.
TEST(SampledStroke, BandsAndClipsChangeNoPixel) {
  std::vector<Point> noisy;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    noisy.push_back({2 + 0.06 * i, 50 + 35 * std::sin(i * 0.01) + (seed >> 24) / 12.0 - 10});
  }
  const SceneNode line = long_line(noisy, kTranslucentRed, 1.3, LineCap::Round);
  GroupNode moved;
  moved.children.push_back(line);
  moved.transform = {1, 0, 0, 1, 3.25, 1.5};
  const std::vector<SceneNode> scene{std::move(moved)};
  const std::vector<std::uint8_t> one_band = bytes_of(render_one_band(scene, 200, 100, 1.0));
  for (const std::uint32_t rows : {32u, 7u, 1u}) {
    EXPECT_EQ(bytes_of(render_with_bands(scene, 200, 100, 1.0, rows)), one_band) << rows;
  }
  const std::vector<SceneNode> clipped{
      group(scene, {}, ClipPath{rect_path(-5, -5, 210, 110), FillRule::NonZero})};
  EXPECT_EQ(bytes_of(render_with_bands(clipped, 200, 100, 1.0, 32)), one_band);
  EXPECT_NE(one_band, bytes_of(render_one_band({}, 200, 100, 1.0)));
}

// Like cairo, a stroke whose pen is a quarter of cairo's tolerance or less draws nothing, whatever
// its joins and caps.
TEST(SampledStroke, APenTooSmallForCairoDrawsNothing) {
  const Path path = polyline(zigzag(300, 10, 90, 10, 90));
  const std::vector<std::uint8_t> blank = bytes_of(render_one_band({}, 100, 100));
  for (const LineJoin join : {LineJoin::Round, LineJoin::Miter, LineJoin::Bevel}) {
    const auto line = [&](double width) {
      return stroked(path, stroke_spec({0, 0, 0, 255}, width, LineCap::Butt, join));
    };
    EXPECT_TRUE(bytes_of(render_one_band({line(0.049)}, 100, 100)) == blank);
    EXPECT_FALSE(bytes_of(render_one_band({line(0.051)}, 100, 100)) == blank);
  }
}

// A dashed line that runs out a billion pixels and back draws in the raster what the same line
// running out only a little draws: only what can reach the raster is stamped (a hundred million
// dashes are not), and the pattern keeps its phase. Both go up by a whole number of periods.
TEST(SampledStroke, DashesRunningFarOutKeepTheirPhase) {
  const auto excursion = [](double height) {
    std::vector<Point> points = zigzag(300, 10, 110, 20, 100);
    const Point from = points[149], to = points[151];  // both at y = 100
    points[150] = {from.x, from.y - height};
    points.insert(points.begin() + 151, Point{to.x, to.y - height});
    return render_one_band({stroked(polyline(points),
                                    stroke_spec({0, 0, 0, 255}, 2, LineCap::Butt, LineJoin::Round,
                                                std::vector<float>{1.5f, 1}))},
                           120, 120);
  };
  const RgbaRaster far = excursion(2.5e9), near = excursion(250);
  EXPECT_LE(max_difference(far, near), 2);
  EXPECT_NE(bytes_of(far), bytes_of(render_one_band({}, 120, 120)));
}

// A hairline keeps its weight: with a few of a pixel's 64 samples inside it, its coverage is
// coarser than cairo's, pixel by pixel, but adds up to the same.
TEST(SampledStroke, HairlinesKeepTheirWeight) {
  for (const double width : {0.06, 0.1, 0.2}) {
    const Path path = polyline(zigzag(300, 10, 110, 20, 100));
    const RasterStroke stroke = joined(LineJoin::Miter, width, LineCap::Butt);
    const std::vector<int> cairo = drawn_by_cairo(path, stroke, {});
    const std::vector<int> samples = drawn_by_samples(path, stroke, {});
    double cairo_total = 0, samples_total = 0;
    for (std::size_t i = 0; i < cairo.size(); ++i) {
      cairo_total += cairo[i];
      samples_total += samples[i];
    }
    EXPECT_NEAR(samples_total / cairo_total, 1.0, 0.06) << width;
    EXPECT_EQ(difference(cairo, samples).over_32, 0) << width;
  }
}

}  // namespace
}  // namespace tarnwick::raster
