#pragma once
// The tick locator of a linear axis: ticks at multiples of 1, 2, 2.5 or 5 times a power of ten
// inside an interval, each with a fixed-decimal label that carries as many decimals as the step
// needs and no more.

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"

namespace tarnwick::plot {

struct Tick {
  double value;
  std::string label;
  bool operator==(const Tick&) const = default;
};

// The step for about `count` intervals over `span`: the first of 1, 2, 2.5, 5 times a power of
// ten that gives at most count - 1 intervals, else 10 times it; 1.0 for a zero or non-finite span.
double nice_step(double span, std::uint64_t count);

// The fewest decimals (0 to 17) that write multiples of `step` exactly.
int tick_label_decimals(double step);

// At most about `max_ticks` (at least 2) ticks for [vmin, vmax], ends in either order. A single
// tick for equal or non-finite ends, the two ends when no multiple of the step lies between them.
// Fails only with a MemoryError when the tick count would pass the allocation ceiling (a huge
// budget, or an interval too wide for its own step).
Result<std::vector<Tick>> nice_ticks(double vmin, double vmax, std::uint64_t max_ticks);

}  // namespace tarnwick::plot
