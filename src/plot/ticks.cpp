#include "plot/ticks.h"

#include <algorithm>
#include <cmath>

#include "common/number_text.h"
#include "plot/size_guards.h"

namespace tarnwick::plot {

namespace {

// Removes the residue that multiplying a step leaves (0.2 * 3 = 0.6000000000000001).
double round_to_12_digits(double v) {
  if (v == 0) return 0.0;  // also turns -0.0 into +0.0
  if (!std::isfinite(v)) return v;
  const double e = std::floor(std::log10(std::fabs(v)));
  const double p = std::pow(10.0, 11 - e);
  if (!std::isfinite(p) || p == 0) return v;
  return std::round(v * p) / p;
}

std::string tick_label(double value, int decimals) {
  std::string label = format_fixed(value == 0 ? 0.0 : value, decimals);
  // A negative value that rounds to zero is labelled without its sign.
  if (label.size() > 1 && label.compare(0, 2, "-0") == 0 &&
      label.find_first_not_of("0.", 1) == std::string::npos) {
    label.erase(0, 1);
  }
  return label;
}

}  // namespace

double nice_step(double span, std::uint64_t count) {
  if (span == 0 || !std::isfinite(span)) return 1.0;
  const double mag = std::pow(10.0, std::floor(std::log10(span / static_cast<double>(count))));
  const double limit = static_cast<double>(count - 1) + 1e-9;
  for (const double step : {mag, mag + mag, mag * 2.5, mag * 5}) {
    if (span / step <= limit) return step;
  }
  return mag * 10;
}

int tick_label_decimals(double step) {
  if (step == 0 || !std::isfinite(step)) return 0;
  for (int d = 0; d <= 17; ++d) {
    const double s = std::fabs(step) * std::pow(10.0, d);
    if (s >= 0.999999999 && std::fabs(s - std::round(s)) < s * 1e-6) return d;
  }
  return 17;
}

Result<std::vector<Tick>> nice_ticks(double vmin, double vmax, std::uint64_t max_ticks) {
  const std::uint64_t n = std::max<std::uint64_t>(max_ticks, 2);
  const double lo = vmin > vmax ? vmax : vmin;
  const double hi = vmin > vmax ? vmin : vmax;

  std::vector<double> values;
  // A span so small that its step underflows to zero (a few subnormals wide) has no multiples to
  // place: it is treated as the degenerate range it nearly is.
  const double step = nice_step(std::fabs(hi - lo), n);
  if (!std::isfinite(lo) || !std::isfinite(hi) || vmin == vmax || !(step > 0)) {
    values = {lo};
  } else {
    const double kmin = std::ceil((lo - step * 1e-9) / step);
    const double kmax = std::floor((hi + step * 1e-9) / step);
    const double gap = kmax - kmin;
    if (gap <= -1) {
      values = {lo, hi};  // no multiple of the step inside the interval
    } else {
      // The ticks are kmin, kmin + 1, ... up to kmax. Counting them up front (rather than
      // stepping a float until it passes kmax) bounds the loop where k + 1 == k and lets the
      // size be checked before anything is allocated.
      double count = 0;
      if (kmin <= kmax + 0.5) count = std::isfinite(gap) ? std::floor(gap) + 1 : HUGE_VAL;
      const std::string size = format_shortest(count) + " ticks";
      if (Status fits = check_allocation("nice_ticks", size, count * sizeof(Tick)); !fits) {
        return std::move(fits).error();
      }
      const auto total = static_cast<std::uint64_t>(count);
      values.reserve(total);
      for (std::uint64_t i = 0; i < total; ++i) {
        values.push_back(round_to_12_digits(step * (kmin + static_cast<double>(i))));
      }
    }
  }

  // Labels take their decimals from the step of the raw interval, a NaN end being ignored.
  const double a = std::fmin(vmin, vmax);
  const double b = std::fmax(vmin, vmax);
  const double width = b - a;
  const double label_step =
      (width == 0 || !std::isfinite(width)) ? 1.0 : nice_step(std::fabs(width), n);
  const int decimals = tick_label_decimals(label_step);

  std::vector<Tick> ticks;
  ticks.reserve(values.size());
  for (const double v : values) ticks.push_back({v, tick_label(v, decimals)});
  return ticks;
}

}  // namespace tarnwick::plot
