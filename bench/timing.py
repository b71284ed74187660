"""Timing shared by the benchmark scripts."""

import os
import subprocess
import sys
import timeit


def best(fn, number=1, repeat=5):
    """The best of `repeat` rounds, per call; a round calls `fn` `number` times."""
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def on_one_core(script):
    """The words `script --one-core` prints when run in a child process confined to core 0."""
    return subprocess.run(["taskset", "-c", "0", sys.executable, os.path.abspath(script), "--one-core"],
                          capture_output=True, text=True, check=True).stdout.split()
