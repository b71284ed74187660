// Scene paths replayed into the 32-bit paths the back ends draw: one set of clean-up rules, one
// rounding to 32 bits, and the same verbs and points in the raster's and the PDF writer's paths.
#include "core/path_replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/pdf_backend.h"
#include "raster/raster_path.h"

namespace tarnwick {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stores what the normaliser hands it as text: "M x,y", "m x,y" (a replaced move), "L x,y",
// "C x,y x,y x,y", "Z", with full 64-bit precision so that unrounded values show.
class Recorder : public PathNormalizer<Recorder> {
 public:
  std::string text() const { return out_.str(); }

 private:
  friend class PathNormalizer<Recorder>;
  void append_move(PointF at) { verb("M", {to_f64(at)}); }
  void replace_move(PointF at) { verb("m", {to_f64(at)}); }
  void append_line(PointF end) { verb("L", {to_f64(end)}); }
  void append_cubic(Point c1, Point c2, PointF end) { verb("C", {c1, c2, to_f64(end)}); }
  void append_close() { verb("Z", {}); }
  void verb(const char* name, std::initializer_list<Point> points) {
    out_.precision(17);
    if (out_.tellp() > 0) out_ << ' ';
    out_ << name;
    const char* separator = " ";
    for (const Point p : points) {
      out_ << separator << p.x << ',' << p.y;
      separator = " ";
    }
  }
  std::ostringstream out_;
};

TEST(PathReplay, BuildsEveryPathByOneSetOfRules) {
  using E = PathElement;
  const struct {
    const char* what;
    Path elements;
    const char* stored;
    std::size_t points;
    bool segments;
  } cases[] = {
      {"nothing", {}, "", 0, false},
      {"a close before anything is dropped", {E::close(), E::move_to({1, 2})}, "M 1,2", 1, false},
      {"a move after a move replaces it",
       {E::move_to({1, 1}), E::move_to({5, 5}), E::line_to({6, 6})}, "M 1,1 m 5,5 L 6,6", 2, true},
      {"a segment without a move starts at the origin", {E::line_to({3, 4})}, "M 0,0 L 3,4", 2,
       true},
      {"a close after a close is dropped; the next segment starts at the contour's start",
       {E::move_to({1, 1}), E::line_to({2, 2}), E::close(), E::close(), E::line_to({3, 3})},
       "M 1,1 L 2,2 Z M 1,1 L 3,3", 4, true},
      {"a move and a close hold no segment", {E::move_to({1, 1}), E::close()}, "M 1,1 Z", 1, false},
      {"a trailing move is kept",
       {E::move_to({0, 0}), E::curve_to({1, 2}, {3, 4}, {5, 6}), E::move_to({9, 9})},
       "M 0,0 C 1,2 3,4 5,6 M 9,9", 5, true},
      // The raised control points are handed over in 64 bits: two thirds is no 32-bit value.
      {"a quadratic reaches the storage as the cubic of the same curve",
       {E::move_to({0, 0}), E::quad_to({1, 1}, {1, 0})},
       "M 0,0 C 0.66666666666666663,0.66666666666666663 1,0.66666666666666663 1,0", 3, true},
      {"a quadratic after a close starts from the contour's start",
       {E::move_to({3, 0}), E::line_to({0, 0}), E::close(), E::quad_to({3, 3}, {0, 0})},
       "M 3,0 L 0,0 Z M 3,0 C 3,2 2,2 0,0", 5, true},
      {"coordinates are rounded to 32 bits",
       {E::move_to({0.1, 1e-50}), E::line_to({16777217, 1e39})},
       "M 0.10000000149011612,0 L 16777216,inf", 2, true},
      {"NaN passes through (the back ends refuse it)", {E::move_to({kNaN, 0})}, "M nan,0", 1,
       false},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    replay_path(c.elements, recorder);
    EXPECT_EQ(recorder.text(), c.stored) << c.what;
    EXPECT_EQ(recorder.points_given(), c.points) << c.what;
    EXPECT_EQ(recorder.has_segments(), c.segments) << c.what;
  }
}

// Two roundings widened back to 64 bits side by side and stored, as every pair of coordinates
// handed to cairo is: the shape in which GCC 12's vectoriser folded the rounding away.
[[gnu::noinline]] void store_rounded_pair(const double* values, double* stored) {
  const float x = to_f32(values[0]), y = to_f32(values[1]);
  stored[0] = x;
  stored[1] = y;
}

TEST(PathReplay, TheRoundingSurvivesTheOptimiser) {
  const std::vector<double> values{0.1, 1.0 / 3.0};
  std::vector<double> stored(2);
  store_rounded_pair(values.data(), stored.data());
  EXPECT_EQ(stored[0], 0.100000001490116119384765625);
  EXPECT_EQ(stored[1], 0.3333333432674407958984375);
}

// The raster's cairo data and the PDF writer's path hold the same verbs and points, the PDF
// path rounding the raised control points of quadratics to 32 bits.
TEST(PathReplay, BothBackEndsDrawTheSamePath) {
  using E = PathElement;
  const Path paths[] = {
      {E::move_to({0.1, 0.2}), E::line_to({10.3, 0.7}), E::line_to({5.5, 9.9}), E::close()},
      {E::line_to({3, 4}), E::quad_to({7.7, 1.1}, {9.3, 8.8}), E::close(), E::close(),
       E::curve_to({1, 2}, {3, 4}, {5, 6}), E::move_to({1, 1}), E::move_to({2, 2}),
       E::line_to({1e30, -1e-30})},
      {E::move_to({-1, -1}), E::quad_to({1e20, 1}, {3, 1}), E::move_to({7, 7})},
  };
  for (const Path& elements : paths) {
    const auto raster = raster::raster_path_from_elements(elements);
    const auto pdf = pdf::pdf_path_from_elements(elements);
    ASSERT_TRUE(raster && pdf);
    std::vector<pdf::PdfPath::Verb> verbs;
    std::vector<float> coords;
    for (std::size_t i = 0; i < raster->data.size(); i += raster->data[i].header.length) {
      switch (raster->data[i].header.type) {
        case CAIRO_PATH_MOVE_TO: verbs.push_back(pdf::PdfPath::Verb::Move); break;
        case CAIRO_PATH_LINE_TO: verbs.push_back(pdf::PdfPath::Verb::Line); break;
        case CAIRO_PATH_CURVE_TO: verbs.push_back(pdf::PdfPath::Verb::Cubic); break;
        case CAIRO_PATH_CLOSE_PATH: verbs.push_back(pdf::PdfPath::Verb::Close); break;
      }
      for (int k = 1; k < raster->data[i].header.length; ++k) {
        coords.push_back(static_cast<float>(raster->data[i + k].point.x));
        coords.push_back(static_cast<float>(raster->data[i + k].point.y));
      }
    }
    EXPECT_EQ(verbs, pdf->verbs());
    EXPECT_EQ(coords, pdf->coords());
  }
}

}  // namespace
}  // namespace tarnwick
