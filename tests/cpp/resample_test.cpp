#include "core/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/fault.h"

namespace tarnwick {
namespace {

using Entries = std::vector<std::pair<std::uint32_t, float>>;

std::vector<Entries> outputs_of(const ResampleWeights& weights) {
  std::vector<Entries> outputs;
  for (std::size_t i = 0; i + 1 < weights.offsets.size(); ++i) {
    Entries entries;
    for (auto k = weights.offsets[i]; k < weights.offsets[i + 1]; ++k) {
      entries.emplace_back(weights.entries[k].source, weights.entries[k].weight);
    }
    outputs.push_back(entries);
  }
  return outputs;
}

TEST(ResampleWeights, BoxOverlapsNormalisedPerOutput) {
  struct Case {
    std::uint32_t src, dst;
    std::vector<Entries> expected;
  };
  const std::vector<Case> cases = {
      {4, 2, {{{0, 0.5f}, {1, 0.5f}}, {{2, 0.5f}, {3, 0.5f}}}},
      {2, 4, {{{0, 1.0f}}, {{0, 1.0f}}, {{1, 1.0f}}, {{1, 1.0f}}}},
      {3, 2, {{{0, 2.0f / 3}, {1, 1.0f / 3}}, {{1, 1.0f / 3}, {2, 2.0f / 3}}}},
      {5, 1, {{{0, 0.2f}, {1, 0.2f}, {2, 0.2f}, {3, 0.2f}, {4, 0.2f}}}},
      {3, 0, {}},
  };
  for (const auto& c : cases) {
    const ResampleWeights weights = build_resample_weights(c.src, c.dst);
    EXPECT_EQ(weights.offsets.front(), 0u);
    EXPECT_EQ(outputs_of(weights), c.expected) << c.src << " -> " << c.dst;
  }
}

TEST(ResampleWeights, EmptySourceIsAnInternalFault) {
  EXPECT_THROW(build_resample_weights(0, 2), Fault);
}

ImageData rgba_image(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> pixels) {
  ImageData image;
  image.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels));
  image.width = w;
  image.height = h;
  return image;
}

// A lookup table whose entry i is (i, 255 - i, 7, 200): every colour names its entry.
std::shared_ptr<const std::vector<std::uint8_t>> ramp_lut(std::size_t bytes = 1024) {
  std::vector<std::uint8_t> lut(bytes);
  for (std::size_t i = 0; i < bytes / 4; ++i) {
    lut[4 * i] = static_cast<std::uint8_t>(i);
    lut[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
    lut[4 * i + 2] = 7;
    lut[4 * i + 3] = 200;
  }
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(lut));
}

ImageData colormapped_image(std::uint32_t w, std::uint32_t h, std::vector<float> values,
                            std::size_t lut_bytes = 1024) {
  ImageData image = rgba_image(w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 9));
  attach_value_grid(image, std::make_shared<const std::vector<float>>(std::move(values)),
                    ramp_lut(lut_bytes));
  return image;
}

std::vector<std::uint8_t> pixels_of(const Result<ImageData>& result) {
  EXPECT_TRUE(result.ok());
  return *result->pixels;
}

TEST(ResampleImage, RgbaAveragesInPremultipliedForm) {
  // Opaque red beside a transparent pixel: the colour stays red, the coverage halves.
  const auto half = resample_image(rgba_image(2, 1, {255, 0, 0, 255, 0, 255, 0, 0}), 1, 1);
  EXPECT_EQ(pixels_of(half), (std::vector<std::uint8_t>{255, 0, 0, 128}));
  EXPECT_FALSE(half->values);

  // 4 × 2 to 2 × 1: each output is the premultiplied mean of a 2 × 2 block.
  const std::vector<std::uint8_t> block = {
      100, 0, 0, 255, 0, 100, 0, 255, 10, 10, 10, 0,   10, 10, 10, 0,
      100, 0, 0, 255, 0, 100, 0, 255, 200, 0, 0, 255,  0, 0, 200, 255};
  EXPECT_EQ(pixels_of(resample_image(rgba_image(4, 2, block), 2, 1)),
            (std::vector<std::uint8_t>{50, 50, 0, 255, 100, 0, 100, 128}));
}

TEST(ResampleImage, BothPassOrdersGiveTheSameImage) {
  // A wide target runs the vertical pass first, a tall one the horizontal pass first; enlarging a
  // single pixel must give that pixel everywhere either way.
  const ImageData pixel = rgba_image(1, 1, {30, 60, 90, 255});
  for (const auto& [tw, th] : {std::pair{7u, 2u}, std::pair{2u, 7u}}) {
    const auto out = resample_image(pixel, tw, th);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->width, tw);
    EXPECT_EQ(out->height, th);
    for (std::size_t i = 0; i < std::size_t{tw} * th; ++i) {
      EXPECT_EQ((*out->pixels)[4 * i], 30);
      EXPECT_EQ((*out->pixels)[4 * i + 2], 90);
      EXPECT_EQ((*out->pixels)[4 * i + 3], 255);
    }
  }
}

TEST(ResampleImage, ColormappedAveragesValuesAndRecolours) {
  // (0, NaN) to one pixel: the finite value keeps its colour, the missing half lowers alpha.
  const ImageData source = colormapped_image(2, 1, {0.0f, NAN});
  const auto merged = resample_image(source, 1, 1);
  ASSERT_TRUE(merged.ok());
  EXPECT_EQ(*merged->pixels, (std::vector<std::uint8_t>{0, 255, 7, 100}));
  ASSERT_TRUE(merged->values);
  EXPECT_EQ(*merged->values, std::vector<float>{0.0f});
  EXPECT_EQ(*merged->lut, *source.lut);
  EXPECT_NE(merged->lut.get(), source.lut.get()) << "the result carries its own copy";

  // Averaging happens in value space: 0 and 1 give the middle entry, not a blend of the ends.
  const auto middle = resample_image(colormapped_image(2, 1, {0.0f, 1.0f}), 1, 1);
  EXPECT_EQ(pixels_of(middle), (std::vector<std::uint8_t>{128, 127, 7, 200}));
  EXPECT_EQ(*middle->values, std::vector<float>{0.5f});

  // Enlarging: every output takes the value under it; all-NaN cells stay empty.
  const auto wide = resample_image(colormapped_image(2, 1, {0.25f, NAN}), 4, 1);
  EXPECT_EQ(pixels_of(wide), (std::vector<std::uint8_t>{64, 191, 7, 200, 64, 191, 7, 200,
                                                          0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(wide->values->size(), 4u);
  EXPECT_EQ((*wide->values)[1], 0.25f);
  EXPECT_TRUE(std::isnan((*wide->values)[2]));
}

TEST(ResampleImage, ColormappedNeedsAFullTableAndGrid) {
  // A table of another length sends the image through the RGBA path, which drops the values.
  const auto short_lut = resample_image(colormapped_image(2, 1, {0.0f, 1.0f}, 1020), 1, 1);
  EXPECT_EQ(pixels_of(short_lut), (std::vector<std::uint8_t>{9, 9, 9, 9}));
  EXPECT_FALSE(short_lut->values);
  const auto short_grid = resample_image(colormapped_image(2, 1, {0.0f}), 1, 1);
  EXPECT_FALSE(short_grid->values);
}

TEST(ResampleImage, UnusableSizesCopyThePixels) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7};
  struct Case {
    std::uint32_t w, h, tw, th;
  };
  for (const Case c : {Case{2, 1, 0, 3}, Case{2, 1, 3, 0}, Case{0, 1, 2, 2}, Case{1, 1, 2, 2}}) {
    const ImageData source = rgba_image(c.w, c.h, bytes);
    const auto out = resample_image(source, c.tw, c.th);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(*out->pixels, bytes);
    EXPECT_NE(out->pixels.get(), source.pixels.get()) << "the result is always a new buffer";
    EXPECT_EQ(out->width, c.tw);
    EXPECT_EQ(out->height, c.th);
  }
}

TEST(ResampleImage, RefusesTargetsPastTheAllocationLimit) {
  const auto huge = resample_image(rgba_image(1, 1, {1, 2, 3, 4}), 100000, 100000);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().kind, ErrorKind::Memory);
  EXPECT_EQ(huge.error().message,
            "resample_image would allocate 100000 x 100000 px (200.0 GB, limit 4 GB); reduce the "
            "image size");
  // A colormapped column stretched into a long row would need tw × sh intermediate cells.
  std::vector<float> column(100000, 0.5f);
  const auto row = resample_image(colormapped_image(1, 100000, column), 100000, 1);
  ASSERT_FALSE(row.ok());
  EXPECT_EQ(row.error().kind, ErrorKind::Memory);
}

}  // namespace
}  // namespace tarnwick
