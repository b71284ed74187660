"""Runs every benchmark script in bench/ (bench_*.py) and the C++ benchmarks, one after another,
so that ratios are measured side by side in one run. Usage: run.py BUILD_DIR [name-filter]"""

import glob
import os
import subprocess
import sys


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    pattern = sys.argv[2] if len(sys.argv) > 2 else ""
    here = os.path.dirname(os.path.abspath(__file__))
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([os.path.join(build, "python"), os.path.join(build, "probe")])
    failures = 0
    for script in sorted(glob.glob(os.path.join(here, "bench_*.py"))):
        if pattern not in os.path.basename(script):
            continue
        print(f"== {os.path.basename(script)}", flush=True)
        failures += subprocess.call([sys.executable, script], env=env) != 0
    native = os.path.join(build, "bench", "tarnwick_benchmarks")
    if os.path.exists(native) and pattern in "tarnwick_benchmarks":
        print("== tarnwick_benchmarks", flush=True)
        failures += subprocess.call([native]) != 0
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
