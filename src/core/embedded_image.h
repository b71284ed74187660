#pragma once
// What a vector document (SVG, PDF) embeds for an image node: the rectangle it is drawn into and
// the image at the embedded-raster size.

#include <optional>

#include "core/geometry.h"
#include "core/scene.h"

namespace tarnwick {

// The node's destination in points: left and top are the smaller of its corners, width and
// height the spans (a NaN corner is ignored by the smaller and larger, so a NaN size collapses).
struct ImageDestination {
  double left = 0, top = 0, width = 0, height = 0;
};
ImageDestination image_destination(const ImageNode& node);

// The node's own image when the embedded-raster size rule keeps its size, else a copy resampled
// to the rule's size; none when resampling is refused (past the allocation limit). `ctm` is the
// transform the destination is drawn under.
std::optional<ImageData> embedded_image(const ImageNode& node, const ImageDestination& destination,
                                        const Affine& ctm, double dpi);

}  // namespace tarnwick
