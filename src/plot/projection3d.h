#pragma once
// The orthographic camera of 3-D axes: elevation and azimuth in degrees give a view direction
// and the screen's right and up vectors; a point of the normalised data cube ([-0.5, 0.5] on
// each axis) lands at (p . right, p . up) with depth p . view.

#include <array>
#include <span>
#include <vector>

namespace tarnwick::plot {

struct Vec3 {
  double x, y, z;
};

struct CameraBasis {
  Vec3 view, right, up;
};

CameraBasis camera_basis(double elev, double azim);

// (min_x, max_x, min_y, max_y) of the cube's eight corners on screen; NaN corners are ignored.
std::array<double, 4> cube_screen_bbox(double elev, double azim);

// The data box and the device mapping of project_vertices. Each axis is normalised as
// (value - min) / span - 0.5; the screen point (scx, scy) lands on the device point (ccx, ccy),
// `scale` device units per cube unit, device y growing downwards.
struct ProjectionFrame {
  double elev, azim;
  double xmin, xspan, ymin, yspan, zmin, zspan;
  double ccx, ccy, scx, scy, scale;
};

struct ProjectedVertices {
  std::vector<double> x, y, depth;
};

// Up to the shortest of the three arrays; nothing is filtered.
ProjectedVertices project_vertices(std::span<const double> xs, std::span<const double> ys,
                                   std::span<const double> zs, const ProjectionFrame& frame);

}  // namespace tarnwick::plot
