"""extract_f64_array: the buffer path against the list path and against numpy's own copy.

Run with the probe module on the path (make bench does this)."""


import numpy as np

import _tarnwick_probe as probe
from timing import best

N = 1_000_000


def main():
    array = np.random.default_rng(1).standard_normal(N)
    as_list = array.tolist()
    # Measured through a probe that runs the converter and returns only the length, so that
    # building a result list does not swamp the copy being measured.
    t_buffer = best(lambda: probe.f64_array_len(array), 20)
    t_list = best(lambda: probe.f64_array_len(as_list), 3)
    t_copy = best(lambda: array.copy(), 20)
    print(f"extract_f64_array, {N} float64 values")
    print(f"  buffer path    {t_buffer * 1e3:8.3f} ms")
    print(f"  list path      {t_list * 1e3:8.3f} ms   ({t_list / t_buffer:6.1f}x the buffer path)")
    print(f"  numpy copy()   {t_copy * 1e3:8.3f} ms   (buffer path is {t_buffer / t_copy:4.2f}x numpy)")


if __name__ == "__main__":
    main()
