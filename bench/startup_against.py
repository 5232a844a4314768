#!/usr/bin/env python3
"""run-all's start-up row for several door binaries at once: each binary and the C floor
started in turn, run after run, so that two builds (an older one beside this one, say) are
measured under the same load.

Owns: the interleaving and the table of medians (ms, and the ratio to the floor).
Does not own: how one start is timed, the drop file, the terminals (run-all's own routines,
loaded from it, so the figures are run-all's).

Usage: bench/startup_against.py [--runs N] [--rounds R] [--floor C_FLOOR] DOOR [DOOR...]
"""

import argparse
import importlib.machinery
import importlib.util
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load_run_all():
    loader = importlib.machinery.SourceFileLoader("run_all", os.path.join(HERE, "run-all"))
    spec = importlib.util.spec_from_loader("run_all", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=30, help="starts of each program in a round")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--floor", default=os.path.join(os.path.dirname(HERE), "build-bench", "bench", "c_floor"))
    parser.add_argument("doors", nargs="+")
    args = parser.parse_args()
    run_all = load_run_all()
    folder = run_all.remote_folder()
    console_master, console_slave, console_path = run_all.open_pty()
    drainer = run_all.Drainer(console_master)
    env = run_all.clean_env(TOCSINET_LINE="stdio", TOCSINET_SOUND="none", TOCSINET_CONSOLE_TERM="xterm-256color")
    doors = [os.path.abspath(door) for door in args.doors]
    names = dict(zip(doors, args.doors))
    try:
        for round_number in range(1, args.rounds + 1):
            load = os.getloadavg()[0]
            taken = {door: [] for door in doors}
            floor = []
            for _ in range(args.runs):
                for door in doors:
                    took = run_all.first_byte_once([door, "DOOR.SYS"], env, folder, console_path)
                    if took is not None:
                        taken[door].append(took)
                took = run_all.first_byte_once([args.floor], env, folder, None)
                if took is not None:
                    floor.append(took)
            floor_ms = statistics.median(floor) * 1000
            cells = [f"{statistics.median(taken[door]) * 1000:.3f} ms ({statistics.median(taken[door]) * 1000 / floor_ms:.2f}x)"
                     if taken[door] else "-" for door in doors]
            print(f"round {round_number}, load {load:.2f}: " +
                  "  ".join(f"{names[door]} {cell}" for door, cell in zip(doors, cells)) + f"  floor {floor_ms:.3f} ms",
                  flush=True)
    finally:
        drainer.close()
        os.close(console_master)
        os.close(console_slave)
    return 0


if __name__ == "__main__":
    sys.exit(main())
