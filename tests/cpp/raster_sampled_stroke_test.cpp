#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "raster/canvas.h"
#include "raster/cairo_stroke_rules.h"
#include "raster/sampled_stroke.h"
#include "raster_test_support.h"
#include "stroke_comparison.h"

namespace tarnwick::raster {
namespace {

using namespace testing;

constexpr int kSide = 120;
const Affine kIdentity{};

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

// Sampled coverage draws what cairo draws, up to anti-aliasing: caps, joins, dashes (with the
// pattern running on from segment to segment), closed contours, dots, widths and transforms.
TEST(SampledStroke, DrawsWhatCairoDraws) {
  const Affine turned{1.7 * std::cos(0.5), 1.7 * std::sin(0.5), -1.7 * std::sin(0.5),
                      1.7 * std::cos(0.5), 60, 10};
  Path contours = polyline(zigzag(150, 10, 110, 15, 45));
  contours.push_back(PathElement::move_to({60, 70}));
  contours.push_back(PathElement::line_to({60, 70}));  // a dot for round caps
  for (const PathElement& e : polyline(zigzag(150, 10, 110, 80, 110))) contours.push_back(e);
  const Path wave = polyline(zigzag(300, 10, 110, 20, 100));
  const Path coil = polyline(spiral(60, 60, 8, 55, 600));
  const Path ring = polyline(circle(60, 60, 45, 400), true);
  const auto round = [](double width, LineCap cap, std::vector<double> dash = {}) {
    return raster_stroke(LineJoin::Round, width, cap, std::move(dash));
  };
  const struct {
    const char* what;
    Path path;
    RasterStroke stroke;
    Affine transform;
    int over_32 = 0;    // pixels allowed to differ by more than 32 levels
    double mean = 0.5;  // the mean difference allowed
  } cases[] = {
      {"round caps", wave, round(3, LineCap::Round), kIdentity},
      {"butt caps", wave, round(3, LineCap::Butt), kIdentity},
      {"square caps", wave, round(4, LineCap::Square), kIdentity},
      {"thin", wave, round(0.6, LineCap::Round), kIdentity},
      {"thick", wave, round(14, LineCap::Butt), kIdentity},
      {"a closed polygon", ring, round(2.5, LineCap::Butt), kIdentity},
      {"dashes with round caps", coil, round(2, LineCap::Round, {7, 3}), kIdentity},
      {"dashes with butt caps", coil, round(3, LineCap::Butt, {7, 3}), kIdentity},
      {"dashes with square caps", coil, round(2, LineCap::Square, {6, 4}), kIdentity},
      {"dots", coil, round(3, LineCap::Round, {0, 6}), kIdentity},
      {"a dashed closed polygon", ring, round(3, LineCap::Butt, {10, 5}), kIdentity},
      {"several contours and a dot", contours, round(3, LineCap::Round), kIdentity},
      {"turned and scaled", polyline(zigzag(300, -20, 20, -15, 15)),
       round(2, LineCap::Square, {5, 2}), turned},
      {"miter joins at right angles", polyline(teeth(300, 5, 40, 0.7)),
       raster_stroke(LineJoin::Miter, 1.2, LineCap::Butt), kIdentity},
      {"miter joins at gentle turns", coil, raster_stroke(LineJoin::Miter, 3, LineCap::Square),
       kIdentity},
      {"miters too long become bevels", wave, raster_stroke(LineJoin::Miter, 3, LineCap::Butt),
       kIdentity},
      {"bevel joins", polyline(teeth(300, 5, 40, 0.7)),
       raster_stroke(LineJoin::Bevel, 1.2, LineCap::Round), kIdentity},
      {"a dash pattern finer than cairo's tolerance, round caps", coil,
       round(2, LineCap::Round, {0.02, 0.05}), kIdentity},
      // cairo draws this as dashes a twentieth of a pixel long, every tenth of a pixel; 64 sample
      // points per pixel alias such a pattern where it runs at an angle to the pixel grid, where
      // cairo, which measures each of 15 rows of a pixel exactly along x, does not.
      {"and butt caps", coil, round(2, LineCap::Butt, {0.03, 0.03}), kIdentity, 60, 1.5},
      {"dashed bevel joins", coil, raster_stroke(LineJoin::Bevel, 3, LineCap::Butt, {4, 3}),
       kIdentity},
      // The pen becomes an ellipse and a band's faces lean; cairo's rules follow the matrix.
      {"stretched along y", polyline(zigzag(300, 10, 110, 10, 55)),
       raster_stroke(LineJoin::Round, 3, LineCap::Round, {6, 3}), {1, 0, 0, 2, 0, 0}},
      {"skewed", wave, raster_stroke(LineJoin::Miter, 2.5, LineCap::Square), {1, 0, 0.3, 1, -15, 0}},
      {"reflected", coil, raster_stroke(LineJoin::Bevel, 2, LineCap::Round, {5, 2}),
       {-1, 0, 0, 1, 120, 0}},
      {"y scaled by 1 + 1e-6", wave, round(3, LineCap::Round, {4, 2}), {1, 0, 0, 1 + 1e-6, 0, 0}},
      // Caps wider than the gaps between dashes make one band of each segment's dashes.
      {"square caps over the gaps", coil, raster_stroke(LineJoin::Miter, 6, LineCap::Square, {3, 2}),
       kIdentity},
      {"round caps over the gaps of a wide line", polyline(zigzag(300, 10, 110, 30, 90)),
       round(40, LineCap::Round, {1.5, 0.5}), kIdentity},
  };
  for (const auto& c : cases) {
    const Difference d = difference(drawn_by_cairo(c.path, c.stroke, c.transform, kSide, kSide),
                                    drawn_by_samples(c.path, c.stroke, c.transform, kSide, kSide));
    EXPECT_GT(d.drawn, 100) << c.what;
    EXPECT_LT(d.mean, c.mean) << c.what;
    EXPECT_LE(d.over_32, c.over_32) << c.what;
  }
}

// Where cairo's strokers put caps and joins, drawn by both, ten times larger than the points
// would suggest so that each piece covers pixels: the line's own caps only where it really ends,
// joins at every corner (the closing corner of a closed contour too), dots for one-point contours
// with round caps only, and dashes cut from one pattern running on over the segments of each
// contour, caps facing back where a dash starts on a corner.
TEST(SampledStroke, CapsJoinsDotsAndDashesWhereCairoPutsThem) {
  using E = PathElement;
  const Path open{E::move_to({10, 10}), E::line_to({50, 10}), E::line_to({50, 10}),
                  E::line_to({50, 40})};
  const Path triangle{E::move_to({10, 10}), E::line_to({50, 10}), E::line_to({50, 40}),
                      E::close()};
  const Path straight{E::move_to({10, 30}), E::line_to({30, 30}), E::line_to({50, 30}),
                      E::line_to({70, 30}), E::line_to({110, 30})};
  const Path bent{E::move_to({10, 30}), E::line_to({30, 30}), E::line_to({50, 50}),
                  E::line_to({70, 30}), E::line_to({110, 60})};
  const Path point{E::move_to({60, 60}), E::line_to({60, 60})};
  const struct {
    const char* what;
    Path path;
    RasterStroke stroke;
  } cases[] = {
      {"butt caps at the two ends, a join at the corner; the repeated point is dropped", open,
       raster_stroke(LineJoin::Round, 10, LineCap::Butt)},
      {"round caps", open, raster_stroke(LineJoin::Round, 10, LineCap::Round)},
      {"square caps", open, raster_stroke(LineJoin::Miter, 10, LineCap::Square)},
      {"a closed contour joins all round, the closing corner too", triangle,
       raster_stroke(LineJoin::Round, 10, LineCap::Round)},
      {"and with miters", triangle, raster_stroke(LineJoin::Miter, 10, LineCap::Square)},
      {"a one-point contour is a dot for round caps", point,
       raster_stroke(LineJoin::Round, 20, LineCap::Round)},
      {"a lone move after a contour adds nothing",
       {E::move_to({10, 10}), E::line_to({40, 10}), E::move_to({60, 60})},
       raster_stroke(LineJoin::Round, 10, LineCap::Round)},
      {"dashes run on over the corners between segments", bent,
       raster_stroke(LineJoin::Miter, 8, LineCap::Butt, {30, 20})},
      {"a dash ending at a corner ends there; one starting at a corner starts with a cap facing "
       "the way the line came and joins the next segment",
       bent, raster_stroke(LineJoin::Round, 8, LineCap::Square, {20, 20})},
      {"the same with miters", bent, raster_stroke(LineJoin::Miter, 8, LineCap::Butt, {20, 20})},
      {"a closed contour on at both ends joins them", triangle,
       raster_stroke(LineJoin::Round, 10, LineCap::Butt, {60, 20})},
      {"dots along a straight line", straight,
       raster_stroke(LineJoin::Round, 6, LineCap::Round, {0, 10})},
  };
  for (const auto& c : cases) {
    const std::vector<int> cairo = drawn_by_cairo(c.path, c.stroke, kIdentity, kSide, kSide);
    const Difference d =
        difference(cairo, drawn_by_samples(c.path, c.stroke, kIdentity, kSide, kSide));
    EXPECT_GT(d.drawn, 100) << c.what;
    EXPECT_EQ(d.over_32, 0) << c.what;
    EXPECT_NEAR(d.ink, 1.0, 0.01) << c.what;
  }
  const std::vector<int> blank(kSide * kSide, 0);
  EXPECT_EQ(drawn_by_samples(point, raster_stroke(LineJoin::Round, 20, LineCap::Square),
                             kIdentity, kSide, kSide),
            blank)
      << "a one-point contour is nothing for square caps";
  EXPECT_EQ(drawn_by_samples({E::move_to({10, 10})}, raster_stroke(LineJoin::Round, 10,
                                                                     LineCap::Round),
                             kIdentity, kSide, kSide),
            blank)
      << "a path of one point is drawn by no back end";
  EXPECT_EQ(drawn_by_samples({E::move_to({10, 10}), E::line_to({std::nan(""), 20}),
                              E::line_to({30, 30})},
                             raster_stroke(LineJoin::Round, 10, LineCap::Round), kIdentity, kSide,
                             kSide),
            blank)
      << "nor one with a point that is not finite";
}

// A dash that starts or ends exactly on a corner, found on cairo's fixed-point grid as cairo finds
// it: a staircase whose steps are one dash or one gap long gets the join or cap cairo draws there.
//
// For miter joins cairo strokes a path of horizontal and vertical steps with a stroker of its own,
// which puts a square of half the width beyond the end of every dash that ends on a corner,
// turned towards the next dash it keeps. Along the staircase the next dash covers it; at the end
// of the line it shows, outside the stroke, and the sampled stroke leaves it out.
TEST(SampledStroke, DashesOnCornersAsCairoDrawsThem) {
  std::vector<Point> stairs{{5.3, 5.3}};
  for (int i = 0; i < 40; ++i) {
    const Point last = stairs.back();
    stairs.push_back(i % 2 ? Point{last.x, last.y + 10} : Point{last.x + 10, last.y});
  }
  const Point end = stairs.back();
  const auto near_end = [&](std::size_t i) {
    const double x = static_cast<double>(i % 260) + 0.5, y = static_cast<double>(i / 260) + 0.5;
    return std::hypot(x - end.x, y - end.y) < 30;
  };
  for (const LineJoin join : {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel}) {
    const RasterStroke stroke = raster_stroke(join, 40, LineCap::Butt, {10, 10});
    const std::vector<int> cairo = drawn_by_cairo(polyline(stairs), stroke, kIdentity, 260, 260);
    const std::vector<int> samples =
        drawn_by_samples(polyline(stairs), stroke, kIdentity, 260, 260);
    const Difference along =
        difference(cairo, samples, [&](std::size_t i) { return !near_end(i); });
    EXPECT_GT(along.drawn, 5000) << static_cast<int>(join);
    EXPECT_LE(along.over_32, 5) << static_cast<int>(join);
    EXPECT_NEAR(along.ink, 1.0, 0.005) << static_cast<int>(join);
    const Difference at_end = difference(cairo, samples, near_end);
    if (join == LineJoin::Miter) {
      EXPECT_LT(at_end.ink, 0.95) << "cairo's squares beyond the last dash";
    } else {
      EXPECT_EQ(at_end.over_32, 0) << static_cast<int>(join);
    }
  }
}

// A pattern finer than cairo's tolerance is drawn as cairo draws it, dash by dash of the pattern
// cairo puts in its place: where the line overlaps itself the passes add up, and at turns the
// dashes' round or square caps reach beyond the joins.
TEST(SampledStroke, FineDashesWeighWhatCairoDraws) {
  std::vector<Point> overlapping;
  for (int i = 0; i <= 300; ++i) overlapping.push_back({20.0 + 60 * (i % 2), 20 + 60.0 * i / 300});
  const Difference layers =
      difference(drawn_by_cairo(polyline(overlapping),
                                raster_stroke(LineJoin::Miter, 10, LineCap::Butt, {0.02, 0.06}),
                                kIdentity, 100, 100),
                 drawn_by_samples(polyline(overlapping),
                                  raster_stroke(LineJoin::Miter, 10, LineCap::Butt, {0.02, 0.06}),
                                  kIdentity, 100, 100));
  EXPECT_NEAR(layers.ink, 1.0, 0.1) << "a line over itself";
  std::vector<Point> turning;
  for (int i = 0; i <= 12; ++i) turning.push_back({10.0 + 7 * i, i % 2 ? 20.0 : 80.0});
  for (const LineCap cap : {LineCap::Round, LineCap::Square}) {
    const RasterStroke stroke = raster_stroke(LineJoin::Bevel, 6, cap, {0.011, 0.037});
    const std::vector<int> cairo = drawn_by_cairo(polyline(turning), stroke, kIdentity, 100, 100);
    const std::vector<int> samples =
        drawn_by_samples(polyline(turning), stroke, kIdentity, 100, 100);
    EXPECT_NEAR(difference(cairo, samples).ink, 1.0, 0.1) << static_cast<int>(cap);
    // Beyond the turns only the caps of the dashes near them reach.
    const Difference beyond = difference(cairo, samples, [](std::size_t i) {
      const std::size_t y = i / 100;
      return y < 20 || y >= 80;
    });
    EXPECT_GT(beyond.drawn, 20) << static_cast<int>(cap);
    EXPECT_NEAR(beyond.ink, 1.0, 0.1) << static_cast<int>(cap);
  }
}

// Round caps and joins are cairo's pen, a polygon whose vertex count follows from its tolerance,
// not true circles: dotted lines of small dots weigh what cairo's do.
TEST(SampledStroke, DotsWeighWhatCairoDraws) {
  for (const double width : {0.5, 1.0, 2.0}) {
    std::vector<Point> points;
    for (int i = 0; i <= 300; ++i) points.push_back({5 + 0.3 * i, 50 + 20 * std::sin(i * 0.05)});
    const RasterStroke stroke =
        raster_stroke(LineJoin::Round, width, LineCap::Round, {0, 3 * width});
    const Difference d =
        difference(drawn_by_cairo(polyline(points), stroke, kIdentity, 100, 100),
                   drawn_by_samples(polyline(points), stroke, kIdentity, 100, 100));
    EXPECT_NEAR(d.ink, 1.0, 0.015) << width;
  }
}

// Random long paths drawn by both: walks, spikes across the raster, smooth curves and paths with
// repeated points; every join and cap, solid, dashed, dotted and finer than cairo's tolerance,
// open and closed, under rotations, reflections, scales, stretches, skews and a scale a millionth
// off uniform. Anti-aliasing differs (cairo measures 15 rows per pixel exactly along x, samples
// are 64 points), by a few levels on the pixels drawn; the ink is the same. Patterns finer than
// the tolerance alias at 64 points per pixel (see DrawsWhatCairoDraws) and are allowed more.
TEST(SampledStroke, RandomPathsDrawWhatCairoDraws) {
  std::uint64_t state = 12345;
  const auto random = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
  };
  int compared = 0;
  for (int c = 0; c < 240; ++c) {
    const int kind = c % 4;
    std::vector<Point> points;
    const int count = 20 + static_cast<int>(random() * 280);
    double x = 20 + random() * 80, y = 20 + random() * 80, heading = random() * 6.28;
    for (int i = 0; i < count; ++i) {
      if (kind == 0) {  // a random walk
        x += (random() - 0.5) * 8;
        y += (random() - 0.5) * 8;
      } else if (kind == 1) {  // spikes across the raster
        x = 60 + (random() - 0.5) * 80;
        y = 60 + (random() - 0.5) * 80;
      } else if (kind == 2) {  // a smooth curve
        heading += 0.05 + 0.05 * std::sin(i * 0.1);
        x += 0.8 * std::cos(heading);
        y += 0.8 * std::sin(heading);
      } else if (random() < 0.3 && !points.empty()) {  // repeated points
        points.push_back(points.back());
        continue;
      } else {
        x += (random() - 0.5) * 4;
        y += (random() - 0.5) * 4;
      }
      points.push_back({x, y});
    }
    const bool closed = random() < 0.25;
    const auto join = static_cast<LineJoin>(static_cast<int>(random() * 3));
    const auto cap = static_cast<LineCap>(static_cast<int>(random() * 3));
    const double width = 0.3 + random() * random() * 14;
    std::vector<double> dash;
    const double dashing = random();
    const bool fine = dashing >= 0.4 && dashing < 0.45;
    if (dashing < 0.3) {
      dash = {1 + random() * 8, 1 + random() * 6};
    } else if (dashing < 0.4) {
      dash = {0, 2 * width + random() * 4};
    } else if (fine) {
      dash = {0.01 + random() * 0.03, 0.01 + random() * 0.04};
    }
    const double form = random(), angle = random() * 6.28, scale = 0.6 + random();
    const double cs = scale * std::cos(angle), sn = scale * std::sin(angle);
    Affine transform{};
    if (form < 0.2) {
      transform = {cs, sn, -sn, cs, 60 - 60 * cs + 60 * sn, 60 - 60 * sn - 60 * cs};
    } else if (form < 0.3) {
      transform = {-1, 0, 0, 1, 120, 0};
    } else if (form < 0.4) {
      transform = {1, 0, 0, 1.7, 0, -40};
    } else if (form < 0.5) {
      transform = {1, 0, 0.4, 1, -25, 0};
    } else if (form < 0.6) {
      transform = {1, 0, 0, 1 + 1e-6, 0, 0};
    }
    // cairo draws nothing with a pen too small for it; the route never samples such a stroke.
    if (!pen_draws(width / 2, *device_matrix(transform))) continue;
    ++compared;
    const Path path = polyline(points, closed);
    const RasterStroke stroke = raster_stroke(join, width, cap, dash);
    const Difference d = difference(drawn_by_cairo(path, stroke, transform, kSide, kSide),
                                    drawn_by_samples(path, stroke, transform, kSide, kSide));
    const std::string what = "case " + std::to_string(c) + " kind " + std::to_string(kind) +
                             " join " + std::to_string(static_cast<int>(join)) + " cap " +
                             std::to_string(static_cast<int>(cap)) + " width " +
                             std::to_string(width) + " dash " +
                             (dash.empty() ? "-" : std::to_string(dash[0]) + "," +
                                                       std::to_string(dash[1])) +
                             " form " + std::to_string(form);
    EXPECT_LT(d.mean_drawn, fine ? 10 : 5) << what;
    EXPECT_LE(d.over_32, std::max(2, d.drawn / (fine ? 20 : 200))) << what;
    EXPECT_NEAR(d.ink, 1.0, fine ? 0.05 : 0.02) << what;
  }
  EXPECT_GT(compared, 200);
}

constexpr Rgba8 kTranslucentRed{255, 0, 0, 128};

// A line through the points with round joins, as a scene node.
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
  const std::vector<Point> noisy = noisy_wave(3000, 2, 0.06, 50, 35, 0.01, 10, 12345);
  for (const auto& dash : {std::optional<std::vector<float>>{},
                           std::optional<std::vector<float>>{{2.5f, 1.5f}}}) {
    const SceneNode line = long_line(noisy, kTranslucentRed, 1.3, LineCap::Round, dash);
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
// running out only a little draws: only what can reach the raster is drawn (a hundred million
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
    const RasterStroke stroke = raster_stroke(LineJoin::Miter, width, LineCap::Butt);
    const Difference d = difference(drawn_by_cairo(path, stroke, kIdentity, kSide, kSide),
                                    drawn_by_samples(path, stroke, kIdentity, kSide, kSide));
    EXPECT_NEAR(d.ink, 1.0, 0.06) << width;
    EXPECT_EQ(d.over_32, 0) << width;
  }
}

}  // namespace
}  // namespace tarnwick::raster
