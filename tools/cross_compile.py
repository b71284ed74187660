#!/usr/bin/python3
"""Compiles every source of a configured build again with a cross compiler.

    cross_compile.py BUILD_DIR [--triplet aarch64-linux-gnu] [--include DIR] [-j N]

The build's compile database lists each source with its exact flags (the language standard, the
warning set, include folders, definitions); each command runs again with the cross compiler in
place of the native one and the object is thrown away. A construct that only the native
architecture accepts (an x86 target attribute, intrinsic or assembly without an architecture
check) fails the run, and so does a warning: every compile must print nothing.

Target attributes and assembly are checked when code is generated, which -fsyntax-only skips, so
the sources are compiled to objects, unoptimised: optimising checks nothing more of the target
and would take most of the time.

Folders of the native multiarch triplet in the include flags (/usr/lib/x86_64-linux-gnu/...)
are switched to the cross triplet's, so that no native configuration header is used by mistake;
--include adds, after every other folder, one holding the cross architecture's copies of the
configuration headers that differ by architecture.
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys

INCLUDE_FLAGS = ("-I", "-isystem", "-idirafter", "-iquote")
C_SOURCE_SUFFIXES = (".c", ".S", ".s")


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", help="a configured build with compile_commands.json")
    parser.add_argument("--triplet", default="aarch64-linux-gnu",
                        help="the cross compiler's prefix and multiarch triplet")
    parser.add_argument("--include", action="append", default=[],
                        help="a header folder searched after all others")
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    return parser.parse_args()


def native_triplet(compiler):
    result = subprocess.run([compiler, "-print-multiarch"], capture_output=True, text=True)
    return result.stdout.strip()


def switch_triplet(path, native, cross):
    parts = path.split("/")
    return "/".join(cross if part == native else part for part in parts)


def command_arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def cross_command(entry, triplet, native, extra_includes):
    """The entry's compile with the cross compiler, to an object that is thrown away."""
    native_arguments = command_arguments(entry)
    is_c = entry["file"].endswith(C_SOURCE_SUFFIXES)
    command = [f"{triplet}-gcc" if is_c else f"{triplet}-g++"]
    arguments = iter(native_arguments[1:])
    for argument in arguments:
        if argument == "-o":
            next(arguments, None)
        elif argument == "-c":
            continue
        elif argument in INCLUDE_FLAGS:
            command += [argument, switch_triplet(next(arguments, ""), native, triplet)]
        elif argument.startswith("-I"):
            command.append("-I" + switch_triplet(argument[2:], native, triplet))
        else:
            command.append(argument)
    for folder in extra_includes:
        command += ["-idirafter", folder]
    command += ["-O0", "-c", "-o", os.devnull]
    return command


def compile_one(directory, command):
    result = subprocess.run(command, cwd=directory, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def load_database(build_dir):
    path = os.path.join(build_dir, "compile_commands.json")
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file)
    except OSError as error:
        sys.exit(f"{path}: {error.strerror} (configure the build first)")


def main():
    options = parse_arguments()
    for tool in (f"{options.triplet}-gcc", f"{options.triplet}-g++"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed")
    database = load_database(options.build_dir)
    if not database:
        sys.exit("the compile database lists no source")
    extra_includes = [os.path.abspath(folder) for folder in options.include]

    triplets = {}
    jobs = {}  # one compile per distinct command: a source built twice alike is checked once
    for entry in database:
        compiler = command_arguments(entry)[0]
        if compiler not in triplets:
            triplets[compiler] = native_triplet(compiler)
        command = cross_command(entry, options.triplet, triplets[compiler], extra_includes)
        jobs.setdefault((entry["directory"], tuple(command)), entry["file"])

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(options.jobs, 1)) as pool:
        futures = {pool.submit(compile_one, directory, list(command)): source
                   for (directory, command), source in jobs.items()}
        for future in concurrent.futures.as_completed(futures):
            returncode, output = future.result()
            if returncode != 0 or output:
                source = futures[future]
                failed.append(source)
                print(f"--- {source} (exit status {returncode})\n{output}", flush=True)

    print(f"{options.triplet}: compiled {len(jobs)} sources, {len(failed)} with errors or warnings")
    for source in sorted(failed):
        print(f"  {source}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
