"""Timing shared by the benchmark scripts."""

import timeit


def best(fn, number=1, repeat=5):
    """The best of `repeat` rounds, per call; a round calls `fn` `number` times."""
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number
