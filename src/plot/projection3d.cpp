#include "plot/projection3d.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::plot {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

double dot(const Vec3& p, const Vec3& r) { return (p.x * r.x + p.y * r.y) + p.z * r.z; }

// v / |v|, or zero for a vector too short to have a direction. The squares are summed z first.
Vec3 normalised(const Vec3& v) {
  const double length = std::sqrt(v.z * v.z + (v.x * v.x + v.y * v.y));
  if (length < 1e-12) return {0, 0, 0};
  return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

CameraBasis camera_basis(double elev, double azim) {
  const double e = elev * kDegreesToRadians;
  const double a = azim * kDegreesToRadians;
  const Vec3 view = normalised({std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)});
  // up-axis (0, 0, 1) x view, with its zero terms kept so that NaN and the signs of zeros
  // come out as the full product would give them.
  Vec3 c{0 * view.z - view.y, view.x - 0 * view.z, 0 * view.y - 0 * view.x};
  if ((c.x * c.x + c.y * c.y) + c.z * c.z < 1e-12) c = {1, 0, 0};  // looking straight down or up
  const Vec3 right = normalised(c);
  const Vec3 up{view.y * right.z - view.z * right.y, view.z * right.x - view.x * right.z,
                view.x * right.y - view.y * right.x};
  return {view, right, up};
}

std::array<double, 4> cube_screen_bbox(double elev, double azim) {
  const CameraBasis basis = camera_basis(elev, azim);
  double min_x = HUGE_VAL, max_x = -HUGE_VAL, min_y = HUGE_VAL, max_y = -HUGE_VAL;
  for (const double sx : {-0.5, 0.5}) {
    for (const double sy : {-0.5, 0.5}) {
      for (const double sz : {-0.5, 0.5}) {
        // Each coordinate product formed as component x +-0.5.
        const auto project = [&](const Vec3& r) { return (r.x * sx + r.y * sy) + r.z * sz; };
        const double x = project(basis.right), y = project(basis.up);
        min_x = std::fmin(min_x, x);
        max_x = std::fmax(max_x, x);
        min_y = std::fmin(min_y, y);
        max_y = std::fmax(max_y, y);
      }
    }
  }
  return {min_x, max_x, min_y, max_y};
}

ProjectedVertices project_vertices(std::span<const double> xs, std::span<const double> ys,
                                   std::span<const double> zs, const ProjectionFrame& f) {
  const std::size_t n = std::min({xs.size(), ys.size(), zs.size()});
  const CameraBasis basis = camera_basis(f.elev, f.azim);
  ProjectedVertices out;
  out.x.reserve(n);
  out.y.reserve(n);
  out.depth.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 p{(xs[i] - f.xmin) / f.xspan - 0.5, (ys[i] - f.ymin) / f.yspan - 0.5,
                 (zs[i] - f.zmin) / f.zspan - 0.5};
    out.x.push_back(f.ccx + (dot(p, basis.right) - f.scx) * f.scale);
    out.y.push_back(f.ccy - f.scale * (dot(p, basis.up) - f.scy));
    out.depth.push_back(dot(p, basis.view));
  }
  return out;
}

}  // namespace tarnwick::plot
