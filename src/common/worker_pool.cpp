/*
 * Gives the number of threads a step may use: the library's default, but never less than one.
 */
#include "common/worker_pool.h"

#include <tbb/info.h>

namespace tarnwick::pool {

std::size_t concurrency() {
  const int n = tbb::info::default_concurrency();
  return n > 0 ? static_cast<std::size_t>(n) : 1;
}

}  // namespace tarnwick::pool
