#!/usr/bin/python3
"""Runs the scaled script workloads under the project's interpreter and,
when LUA31_REFERENCE names the reference interpreter, under that one too,
and prints for each workload and size the whole-process CPU time (user plus
system, best of the runs), the system time of that run and the peak resident
memory, side by side with the ratio project / reference.

  compare.py [--lua PATH] [--before PATH] [--runs N] [--scales 1,3,10] [workload ...]

--before names a second build of the project's interpreter (an earlier
state of the tree, say), run in the same turns and shown beside the first.

The two interpreters run in turn, run by run, so that a drift in the
machine's speed touches both alike. Each script reads the global SCALE,
set by a one-line chunk run before it.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
WORKLOADS = ["fib", "calls", "methods", "strings", "tables", "bigtable"]
# workloads of one size whatever --scales asks: one table of 10 million
# fields asked for is already seconds of work
FIXED_SCALES = {"bigtable": [1]}


def run_once(interp, scale_file, script, out):
    """(user + system seconds, system seconds, peak KiB) of one run. GNU time
    gives the peak (a process forked from this one would count the Python
    interpreter's own memory in it); the times come from the kernel's account
    of the finished process tree, finer than time's hundredths."""
    with open(os.devnull, "w") as devnull:
        proc = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", out,
                                 interp, scale_file, script.name],
                                cwd=script.parent, stdout=devnull)
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = 0
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit(f"{interp} {script.name} failed (status {status})")
    with open(out) as f:
        peak = int(f.read().split()[-1])
    return usage.ru_utime + usage.ru_stime, usage.ru_stime, peak


def best(runs):
    cpu, sys_, _ = min(runs)
    return cpu, sys_, max(r[2] for r in runs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    default_lua = HERE.parent.parent / "build" / "rel" / "lua" / "lua31"
    ap.add_argument("--lua", default=str(default_lua), help="the project's interpreter")
    ap.add_argument("--before", help="an earlier build of the interpreter, run beside it")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--scales", default="1,3,10")
    ap.add_argument("workloads", nargs="*", default=WORKLOADS)
    args = ap.parse_args()
    reference = os.environ.get("LUA31_REFERENCE")
    interps = [os.path.abspath(args.lua)] + ([os.path.abspath(reference)] if reference else [])
    if args.before:
        interps.append(os.path.abspath(args.before))
    scales = [int(s) for s in args.scales.split(",")]

    head = f"{'workload':<9} {'scale':>5} {'cpu s':>7} {'sys s':>6} {'peak KiB':>9}"
    if reference:
        head += f" | {'ref cpu':>7} {'ref sys':>7} {'ref KiB':>8} | {'cpu ratio':>9} {'mem ratio':>9}"
    if args.before:
        head += f" | {'before':>7} {'ratio':>6}"
    print(head)
    worst = 0.0
    with tempfile.TemporaryDirectory() as tmp:
        for name in args.workloads:
            script = HERE / "scaled" / f"{name}.lua"
            for scale in FIXED_SCALES.get(name, scales):
                scale_file = os.path.join(tmp, f"scale{scale}.lua")
                with open(scale_file, "w") as f:
                    f.write(f"SCALE = {scale}\n")
                runs = [[] for _ in interps]
                for _ in range(args.runs):
                    for i, interp in enumerate(interps):
                        runs[i].append(run_once(interp, scale_file, script, os.path.join(tmp, "time")))
                mine = best(runs[0])
                line = f"{name:<9} {scale:>5} {mine[0]:>7.3f} {mine[1]:>6.3f} {mine[2]:>9}"
                if reference:
                    ref = best(runs[1])
                    ratio = mine[0] / ref[0] if ref[0] > 0 else float("inf")
                    worst = max(worst, ratio)
                    line += (f" | {ref[0]:>7.3f} {ref[1]:>7.3f} {ref[2]:>8} |"
                             f" {ratio:>9.2f} {mine[2] / ref[2]:>9.2f}")
                if args.before:
                    before = best(runs[-1])
                    line += f" | {before[0]:>7.3f}"
                    if reference:
                        line += f" {before[0] / ref[0]:>6.2f}"
                print(line, flush=True)
    if reference:
        print(f"worst cpu ratio {worst:.2f}")


if __name__ == "__main__":
    main()
