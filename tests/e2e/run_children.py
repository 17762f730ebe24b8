#!/usr/bin/env python3
"""Watches the processes a run starts. PID is the wrapper (timeout) whose child is the runtime
itself: while PID lives, every process the runtime starts (its children and theirs) is looked
at once and printed as "comm secret" when its environment holds a value starting with
"secret-", else "comm clean" (one line each, sorted, when PID has ended). A process still
running the runtime's own program is looked at again later: between fork and exec a child
shows its parent's environment, and the sanitizers' leak check clones a tracer of the runtime
that never execs."""

import os
import sys
import time


def parents():
    out = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                out[int(name)] = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            pass
    return out


def main():
    root = int(sys.argv[1])
    seen = {}
    while os.path.exists("/proc/%d" % root):
        table = parents()
        family = {root}
        for _ in range(8):
            family |= {p for p, pp in table.items() if pp in family}
        runtime = {p for p, pp in table.items() if pp == root}
        own = set()
        for pid in runtime:
            try:
                own.add(os.readlink("/proc/%d/exe" % pid))
            except OSError:
                pass
        for pid in family - {root} - runtime - set(seen):
            try:
                if os.readlink("/proc/%d/exe" % pid) in own:
                    continue
                with open("/proc/%d/comm" % pid) as f:
                    comm = f.read().strip()
                with open("/proc/%d/environ" % pid, "rb") as f:
                    env = f.read()
            except OSError:
                continue
            seen[pid] = comm + (" secret" if b"=secret-" in env or b"#secret-" in env else " clean")
        time.sleep(0.05)
    for line in sorted(seen.values()):
        print(line)


if __name__ == "__main__":
    main()
