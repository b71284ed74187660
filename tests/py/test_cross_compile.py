"""The aarch64 compile of every source (tools/cross_compile.py, run by `make test`): how it turns
the build's commands into cross compiles, and that it fails on what only x86 accepts and on any
warning."""

import importlib.util
import json
import os
import shutil
import subprocess
import sys

import pytest

ROOT = os.environ.get("TARNWICK_SOURCE_DIR") or os.path.join(os.path.dirname(__file__), "..", "..")
SCRIPT = os.path.join(ROOT, "tools", "cross_compile.py")


def load_script():
    spec = importlib.util.spec_from_file_location("cross_compile", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


cross_compile = load_script()

COMMANDS = [
    pytest.param(
        {"directory": "/b", "file": "/s/a.cpp",
         "command": '/usr/bin/c++ -DDIR=\\"/x\\" -I/s -I/opt/x86_64-linux-gnu-tools/include '
                    "-isystem /usr/lib/x86_64-linux-gnu/glib-2.0/include -O3 -Wall -std=c++20 "
                    "-o CMakeFiles/a.cpp.o -c /s/a.cpp"},
        ["aarch64-linux-gnu-g++", '-DDIR="/x"', "-I/s", "-I/opt/x86_64-linux-gnu-tools/include",
         "-isystem", "/usr/lib/aarch64-linux-gnu/glib-2.0/include", "-O3", "-Wall", "-std=c++20",
         "/s/a.cpp", "-idirafter", "/h", "-O0", "-c", "-o", os.devnull],
        id="c++ command: native triplet folders switched, object thrown away"),
    pytest.param(
        {"directory": "/b", "file": "/s/fonts.S",
         "arguments": ["/usr/bin/cc", "-I/usr/include/x86_64-linux-gnu", "-O3", "-o", "fonts.S.o",
                       "-c", "/s/fonts.S"]},
        ["aarch64-linux-gnu-gcc", "-I/usr/include/aarch64-linux-gnu", "-O3", "/s/fonts.S",
         "-idirafter", "/h", "-O0", "-c", "-o", os.devnull],
        id="assembly arguments: the C driver assembles it"),
]


@pytest.mark.parametrize("entry, expected", COMMANDS)
def test_commands_become_cross_compiles(entry, expected):
    command = cross_compile.cross_command(entry, "aarch64-linux-gnu", "x86_64-linux-gnu", ["/h"])
    assert command == expected


# Each source stands for one kind of x86 assumption; the first is the portable form and passes.
SOURCES = {
    "guarded_clones.cpp": '#include "common/avx2_clones.h"\n'
                          "TARNWICK_AVX2_CLONES int twice(int x) { return 2 * x; }\n",
    "bare_clones.cpp": '__attribute__((target_clones("avx2", "default")))\n'
                       "int twice(int x) { return 2 * x; }\n",
    "intrinsics.cpp": "#include <immintrin.h>\n"
                      "int one() { return _mm_cvtsi128_si32(_mm_set1_epi32(1)); }\n",
    # Plain char is unsigned on aarch64: the test is always false there, and only there a warning.
    "char_sign.cpp": "bool is_high_byte(char c) { return c < 0; }\n",
    "x86_assembly.S": ".text\n  movq %rax, %rbx\n",
}
PORTABLE = {"guarded_clones.cpp"}


def run_check(tmp_path, names):
    database = []
    for name in names:
        path = tmp_path / name
        path.write_text(SOURCES[name])
        driver = "/usr/bin/cc" if name.endswith(".S") else "/usr/bin/c++"
        database.append({"directory": str(tmp_path), "file": str(path),
                         "arguments": [driver, f"-I{ROOT}/src", "-std=c++20", "-Wall", "-Wextra",
                                       "-O3", "-o", f"{name}.o", "-c", str(path)]})
        if name.endswith(".S"):
            database[-1]["arguments"].remove("-std=c++20")
    (tmp_path / "compile_commands.json").write_text(json.dumps(database))
    return subprocess.run([sys.executable, SCRIPT, str(tmp_path), "-j", "4"],
                          capture_output=True, text=True)


needs_cross_compiler = pytest.mark.skipif(
    shutil.which("aarch64-linux-gnu-g++") is None,
    reason="the aarch64 cross compiler is not installed (make cross-deps installs it)")


@needs_cross_compiler
def test_x86_only_code_and_warnings_fail(tmp_path):
    result = run_check(tmp_path, list(SOURCES))
    assert result.returncode == 1, result.stdout + result.stderr
    summary = result.stdout.splitlines()
    at = summary.index(f"aarch64-linux-gnu: compiled {len(SOURCES)} sources, "
                       f"{len(SOURCES) - len(PORTABLE)} with errors or warnings")
    listed = {os.path.basename(line.strip()) for line in summary[at + 1:]}
    assert listed == set(SOURCES) - PORTABLE
    assert "[-Wtype-limits]" in result.stdout


@needs_cross_compiler
def test_portable_code_passes(tmp_path):
    result = run_check(tmp_path, sorted(PORTABLE))
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout == "aarch64-linux-gnu: compiled 1 sources, 0 with errors or warnings\n"
