// The face every reader of a font buffer shares: one per live buffer, what it reads from the
// tables, and the outline pens that go through its one table of draw callbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/fault.h"
#include "math/outline_pen.h"
#include "pdf/font_program.h"
#include "text/face.h"
#include "text/glyph_outline.h"
#include "text/shaping.h"
#include "text_font_fixture.h"

namespace tarnwick::text {
namespace {

using fixture::ByteVector;

// Shaping a run and opening a PDF font program must both reuse the one cached face for the buffer.
// A copy of the same bytes in a new buffer gets a different face.
TEST(Face, OnePerLiveBufferSharedByShapingAndThePdfWriter) {
  const FaceRef face = fixture::embedded_face(EmbeddedFont::DejaVuSans);
  const std::shared_ptr<const Face> first = cached_face(face);
  ASSERT_TRUE(first);
  (void)shape_run(face, "shared", 10);
  EXPECT_EQ(cached_face(face), first);
  EXPECT_EQ(cached_face(FaceRef{face.bytes, 0}), first);
  const auto program = pdf::FontProgram::open(face.bytes, face.face_index);
  ASSERT_TRUE(program);
  // Comparing the harfbuzz face pointers shows the PDF writer uses the face the cache already
  // holds.
  EXPECT_EQ(program->face(), first->hb_face()) << "the PDF writer opened a face of its own";
  // The same bytes in another buffer are another face.
  const FaceRef copy = fixture::face_of(*face.bytes);
  EXPECT_NE(cached_face(copy), first);
}

TEST(Face, WhatItReadsFromTheTables) {
  // Expected values per embedded font: units per em from head, whether outlines are TrueType or
  // CFF, and whether a MATH constants table is present.
  const struct {
    EmbeddedFont font;
    std::uint16_t units_per_em;
    OutlineFormat format;
    bool math_constants;
  } cases[] = {
      {EmbeddedFont::LiberationSansRegular, 2048, OutlineFormat::TrueType, false},
      {EmbeddedFont::DejaVuSans, 2048, OutlineFormat::TrueType, true},
      {EmbeddedFont::FiraMath, 1000, OutlineFormat::Cff, true},
      {EmbeddedFont::StixTwoMath, 1000, OutlineFormat::Cff, true},
  };
  for (const auto& c : cases) {
    const FaceRef ref = fixture::embedded_face(c.font);
    const auto face = cached_face(ref);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->units_per_em(), c.units_per_em);
    EXPECT_EQ(face->glyph_count(), hb_face_get_glyph_count(face->hb_face()));
    EXPECT_GT(face->glyph_count(), 100u);
    EXPECT_EQ(face->outline_format(), c.format);
    EXPECT_EQ(face->math_constants().has_value(), c.math_constants);
    // The font is shared across every reader of the buffer, so it must stay immutable; a caller
    // changing its scale would affect them all.
    EXPECT_EQ(hb_font_is_immutable(face->font()), 1) << "a shared font must not change";
  }
  // Without glyf and loca, or without CFF, the outlines are in no format the writer embeds.
  const ByteVector& liberation = fixture::embedded(EmbeddedFont::LiberationSansRegular);
  const FaceRef no_glyf =
      fixture::face_of(fixture::with_tables(liberation, {{tag("glyf"), std::nullopt}}));
  // Removing glyf alone is enough for a TrueType font to lose its outline format, and removing the
  // CFF table does the same for a CFF font.
  EXPECT_EQ(cached_face(no_glyf)->outline_format(), OutlineFormat::Other);
  const ByteVector& fira = fixture::embedded(EmbeddedFont::FiraMath);
  const FaceRef no_cff = fixture::face_of(fixture::with_tables(fira, {{tag("CFF "), std::nullopt}}));
  EXPECT_EQ(cached_face(no_cff)->outline_format(), OutlineFormat::Other);
}

TEST(Face, BytesThatDoNotParseHaveNoFace) {
  const ByteVector& liberation = fixture::embedded(EmbeddedFont::LiberationSansRegular);
  // The cases are an empty reference, junk bytes, face index 1 in a single font, and a font
  // without head. For each one, `cached_face` and `FontProgram::open` give nothing, and
  // `pinned_face` throws a Fault with a fixed message.
  const FaceRef cases[] = {
      FaceRef{},
      fixture::face_of(ByteVector(64, 7)),
      fixture::face_of(liberation, 1),  // no such face in a single font
      fixture::face_of(fixture::with_tables(liberation, {{tag("head"), std::nullopt}})),
  };
  for (const FaceRef& face : cases) {
    EXPECT_FALSE(cached_face(face));
    EXPECT_FALSE(pdf::FontProgram::open(face.bytes, face.face_index));
    try {
      (void)pinned_face(face);
      ADD_FAILURE() << "no fault";
    } catch (const Fault& fault) {
      EXPECT_STREQ(fault.what(), "invalid font data");
    }
  }
}

// Records what an outline sends, one entry per point, with its verb.
struct Recorded {
  // The verb is one of M, L, Q, C or Z. A Z entry carries coordinates (0, 0).
  char verb;
  double x, y;
  bool operator==(const Recorded&) const = default;
};

// Each control point and end point becomes its own entry, so a quad adds two and a cubic three.
// This lets entry i in one recording be matched against entry i in another.
class RecordingSink final : public OutlineSink {
 public:
  std::vector<Recorded> points;
  void move_to(float x, float y) override { points.push_back({'M', x, y}); }
  void line_to(float x, float y) override { points.push_back({'L', x, y}); }
  void quad_to(float cx, float cy, float x, float y) override {
    points.push_back({'Q', cx, cy});
    points.push_back({'Q', x, y});
  }
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
    points.push_back({'C', c1x, c1y});
    points.push_back({'C', c2x, c2y});
    points.push_back({'C', x, y});
  }
  void close() override { points.push_back({'Z', 0, 0}); }
};

// The same as a path builder on the placement's coordinates.
template <class T>
struct RecordingBuilder {
  std::vector<Recorded> points;
  void move_to(T x, T y) { points.push_back({'M', double(x), double(y)}); }
  void line_to(T x, T y) { points.push_back({'L', double(x), double(y)}); }
  void quad_to(T cx, T cy, T x, T y) {
    points.push_back({'Q', double(cx), double(cy)});
    points.push_back({'Q', double(x), double(y)});
  }
  void cubic_to(T c1x, T c1y, T c2x, T c2y, T x, T y) {
    points.push_back({'C', double(c1x), double(c1y)});
    points.push_back({'C', double(c2x), double(c2y)});
    points.push_back({'C', double(x), double(y)});
  }
  void close() { points.push_back({'Z', 0, 0}); }
};

// One glyph is drawn three times: raw into a sink, through the surface back end, and through a
// GlyphPen with a box placement. Each mapped point is compared exactly against the arithmetic that
// placement is expected to use.
TEST(GlyphPen, PlacementsMapEveryPointWithTheirOwnArithmetic) {
  // A TrueType face (quadratic segments) and a CFF one (cubic segments).
  for (const EmbeddedFont font : {EmbeddedFont::LiberationSansRegular, EmbeddedFont::FiraMath}) {
    const FaceRef ref = fixture::embedded_face(font);
    const auto face = cached_face(ref);
    hb_codepoint_t glyph = 0;
    ASSERT_TRUE(hb_font_get_nominal_glyph(face->font(), U'S', &glyph));
    RecordingSink raw;
    draw_outline(face->font(), glyph, raw);
    ASSERT_GT(raw.points.size(), 8u);

    // The back ends: 32-bit floats, y flipped onto a y-down surface.
    const float x = 3.25f, y = 40.5f, scale = 0.0123f;
    RecordingBuilder<float> surface;
    draw_glyph_outline(face->font(), glyph, surface, x, y, scale);
    // The math boxes: 64-bit floats, the product first.
    RecordingBuilder<double> box;
    GlyphPen<RecordingBuilder<double>, math::BoxPlacement> pen(box, {1.5, -2.25, 0.0123});
    draw_outline(face->font(), glyph, pen);

    ASSERT_EQ(surface.points.size(), raw.points.size());
    ASSERT_EQ(box.points.size(), raw.points.size());
    OutlineBounds bounds;
    draw_outline(face->font(), glyph, bounds);
    // The extremes are gathered from every recorded point, control points included, so that they
    // can be compared exactly with OutlineBounds.
    double x_min = INFINITY, y_min = INFINITY, x_max = -INFINITY, y_max = -INFINITY;
    for (std::size_t i = 0; i < raw.points.size(); ++i) {
      const Recorded& p = raw.points[i];
      if (p.verb == 'Z') {
        EXPECT_EQ(surface.points[i], p);
        EXPECT_EQ(box.points[i], p);
        continue;
      }
      // The raw coordinates were floats widened to double, so narrowing them back is exact. The
      // expected values are then computed in each placement's own precision and order, product
      // first, and compared with exact equality.
      const auto u = static_cast<float>(p.x), v = static_cast<float>(p.y);
      EXPECT_EQ(surface.points[i], (Recorded{p.verb, x + u * scale, y - v * scale}));
      EXPECT_EQ(box.points[i], (Recorded{p.verb, 1.5 + 0.0123 * double(u), -2.25 - 0.0123 * double(v)}));
      x_min = std::min(x_min, p.x), x_max = std::max(x_max, p.x);
      y_min = std::min(y_min, p.y), y_max = std::max(y_max, p.y);
    }
    // The bounds take every point, control points included.
    EXPECT_FALSE(bounds.empty());
    EXPECT_TRUE(bounds.finite());
    EXPECT_EQ(bounds.x_min(), x_min);
    EXPECT_EQ(bounds.y_min(), y_min);
    EXPECT_EQ(bounds.x_max(), x_max);
    EXPECT_EQ(bounds.y_max(), y_max);
    // The S dips below the baseline, so the minimum y must be negative; this confirms raw outline
    // coordinates are y-up.
    EXPECT_LT(y_min, 0) << "the S overshoots the baseline";
  }
  // A glyph without outline gives nothing.
  const FaceRef dejavu_ref = fixture::embedded_face(EmbeddedFont::DejaVuSans);
  const auto dejavu = cached_face(dejavu_ref);
  hb_codepoint_t space = 0;
  // The space glyph has no contours, so drawing it sends no points and the bounds stay empty.
  ASSERT_TRUE(hb_font_get_nominal_glyph(dejavu->font(), U' ', &space));
  OutlineBounds empty;
  draw_outline(dejavu->font(), space, empty);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace tarnwick::text
