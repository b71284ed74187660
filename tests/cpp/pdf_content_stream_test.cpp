// The opacity an image is painted at: readers paint an image with the fill opacity in force, so a
// stream states full opacity before an image wherever an earlier fill left another, and writes
// nothing where the opacity in force is already full.
#include "pdf/content_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tarnwick::pdf {
namespace {

const Fill kTranslucentFill{{255, 0, 0}, 0.5f, FillRule::NonZero};
const Fill kOpaqueFill{{255, 0, 0}, 1.0f, FillRule::NonZero};

Stroke translucent_stroke() {
  Stroke stroke;
  stroke.opacity = 0.5f;
  return stroke;
}

struct ImageCase {
  const char* name;
  StreamStart start;
  std::function<void(ContentStream&)> before;
  // The stroke opacity of the gs written right before the image, whose fill opacity is 1 (the
  // stroke's, which an image does not use, keeps the value in force); none: no gs.
  std::optional<float> stated_stroke_opacity;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class ImageOpacity : public testing::TestWithParam<ImageCase> {};

TEST_P(ImageOpacity, IsFullWhateverCameBefore) {
  const ImageCase& c = GetParam();
  ResourceTable resources;
  ContentStream out(resources, c.start);
  c.before(out);
  const std::string before(out.text());
  out.draw_image("X0");
  const std::string added = std::string(out.text()).substr(before.size());
  std::string expected = "/X0 Do\n";
  if (c.stated_stroke_opacity) {
    expected = "/" + resources.ext_gstate(1, *c.stated_stroke_opacity) + " gs\n" + expected;
  }
  EXPECT_EQ(added, expected);
}

const ImageCase kImageCases[] = {
    // The page, or a transparency group.
    {"FirstInAFreshStream", StreamStart::Initial, [](ContentStream&) {}, std::nullopt},
    {"FirstInAForm", StreamStart::Inherited, [](ContentStream&) {}, 1.0f},
    {"AfterTranslucentFill", StreamStart::Initial,
     [](ContentStream& out) { out.set_paint(&kTranslucentFill, nullptr); }, 1.0f},
    {"AfterTranslucentFillInForm", StreamStart::Inherited,
     [](ContentStream& out) { out.set_paint(&kTranslucentFill, nullptr); }, 1.0f},
    {"InsideASaveAfterTranslucentFill", StreamStart::Initial,
     [](ContentStream& out) {
       out.set_paint(&kTranslucentFill, nullptr);
       out.save();
     },
     1.0f},
    {"AfterTranslucentFillAndStroke", StreamStart::Initial,
     [](ContentStream& out) {
       const Stroke stroke = translucent_stroke();
       out.set_paint(&kTranslucentFill, &stroke);
     },
     0.5f},
    {"AfterTranslucentFillThenOpaqueFill", StreamStart::Initial,
     [](ContentStream& out) {
       out.set_paint(&kTranslucentFill, nullptr);
       out.set_paint(&kOpaqueFill, nullptr);
     },
     std::nullopt},
    {"AfterTranslucentFillConfinedBySaveAndRestore", StreamStart::Initial,
     [](ContentStream& out) {
       out.save();
       out.set_paint(&kTranslucentFill, nullptr);
       out.restore();
     },
     std::nullopt},
    {"AfterTranslucentStroke", StreamStart::Initial,
     [](ContentStream& out) {
       const Stroke stroke = translucent_stroke();
       out.set_paint(nullptr, &stroke);
     },
     std::nullopt},
    {"AfterOpaqueFillInForm", StreamStart::Inherited,
     [](ContentStream& out) { out.set_paint(&kOpaqueFill, nullptr); }, std::nullopt},
    {"AfterBothOpacitiesSet", StreamStart::Initial,
     [](ContentStream& out) { out.set_alphas(0.5f, 0.5f); }, 0.5f},
};

INSTANTIATE_TEST_SUITE_P(PdfContentStream, ImageOpacity, testing::ValuesIn(kImageCases),
                         [](const testing::TestParamInfo<ImageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarnwick::pdf
