#!/usr/bin/env python3
"""The plain build against the profile-guided one (VELKAN_PGO), side by side.

Checks that both search benches give the signature of bench/signature, then
runs the search bench (nodes per second) and the engine's perft command
(perft_command_bench) of the two builds in turn, the order swapped every
round so that a change of the machine's load falls on both alike, and
prints every run, the medians and the gain, as the ratio of the medians and
as the median of the rounds' own ratios. The machine may
be busy with other work, so the rates are taken from the programs' CPU
time (nodes per CPU second), not from the wall time they print.

    bench/pgo_compare.py PLAIN_DIR PGO_DIR [--rounds N] [--depth D] [--perft-depth P]

Each directory is a build holding search_bench and perft_command_bench, e.g.

    cmake --preset release -B build/plain -DVELKAN_PGO=OFF
    cmake --build build/plain --target search_bench perft_command_bench
    cmake --build --preset release --target search_bench perft_command_bench
    bench/pgo_compare.py build/plain build/release
"""

import argparse
import os
import re
import resource
import statistics
import subprocess
import sys

SIGNATURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "signature")


def run(program, *args):
    """The program's output and the CPU seconds it used."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([program, *map(str, args)], capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit(f"{program} {' '.join(map(str, args))} failed:\n{done.stdout}{done.stderr}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return done.stdout, cpu


def search_nps(build, depth):
    output, cpu = run(os.path.join(build, "search_bench"), depth)
    return int(re.search(r"^nodes (\d+)", output, re.M).group(1)) / cpu


def perft_nps(build, depth):
    output, cpu = run(os.path.join(build, "perft_command_bench"), depth)
    return int(re.search(r": (\d+) nodes,", output).group(1)) / cpu


def signature_of(build):
    """The node total of the signature depth and whether it is the expected one."""
    done = subprocess.run([os.path.join(build, "search_bench"), "check", SIGNATURE],
                          capture_output=True, text=True)
    nodes = re.search(r"^nodes (\d+)", done.stdout, re.M)
    return (nodes.group(1) if nodes else "?"), done.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("plain", help="build directory of the plain build")
    parser.add_argument("pgo", help="build directory of the profile-guided build")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--depth", type=int, default=11, help="search bench depth")
    parser.add_argument("--perft-depth", type=int, default=6)
    options = parser.parse_args()
    builds = {"plain": options.plain, "pgo": options.pgo}

    with open(SIGNATURE) as file:
        expected = file.read().split()
    print(f"signature (depth {expected[0]}, expected {expected[1]}):", end="")
    matched = True
    for name, build in builds.items():
        nodes, ok = signature_of(build)
        matched &= ok
        print(f"  {name} {nodes} {'ok' if ok else 'MISMATCH'}", end="")
    print()

    figures = {(name, kind): [] for name in builds for kind in ("search", "perft")}
    print(f"\nnodes per CPU second: search bench depth {options.depth}, perft {options.perft_depth}")
    print(f"{'round':>5} {'search plain':>13} {'search pgo':>13} {'perft plain':>13} {'perft pgo':>13}")
    for round_number in range(options.rounds):
        order = list(builds) if round_number % 2 == 0 else list(reversed(builds))
        for name in order:
            figures[name, "search"].append(search_nps(builds[name], options.depth))
        for name in order:
            figures[name, "perft"].append(perft_nps(builds[name], options.perft_depth))
        row = [figures[name, kind][-1] for kind in ("search", "perft") for name in builds]
        print(f"{round_number + 1:>5}" + "".join(f" {value:>13.0f}" for value in row))

    medians = {key: statistics.median(values) for key, values in figures.items()}
    row = [medians[name, kind] for kind in ("search", "perft") for name in builds]
    print(f"{'median':>5}" + "".join(f" {value:>13.0f}" for value in row))
    # Runs next to each other meet the same load: the median of the rounds'
    # own ratios is the steadier figure on a busy machine.
    for kind in ("search", "perft"):
        gain = medians["pgo", kind] / medians["plain", kind] - 1
        paired = statistics.median(pgo / plain for plain, pgo in
                                   zip(figures["plain", kind], figures["pgo", kind])) - 1
        print(f"{kind}: profile-guided against plain {gain * 100:+.1f} % "
              f"(median of the rounds' ratios {paired * 100:+.1f} %)")
    return 0 if matched else 1


if __name__ == "__main__":
    sys.exit(main())
