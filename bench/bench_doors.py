"""What the benchmarks that start doors share: a node's DOOR.SYS as a BBS writes it, and a
process's processor time as the scheduler counts it.

Owns: the drop file of node N's caller (CALLER NUMBER N, security level 10, 60 minutes left,
on COM1 at 38400 baud, graphics on), reading /proc/PID/schedstat (of a process's first
thread, or of all its threads) and ending a program started for a measure.
Does not own: starting the programs or what is measured (each benchmark's own).
"""

import os
import subprocess


def write_door_sys(folder, node):
    """Writes node's DOOR.SYS into folder: 36 lines, each ended by CR LF."""
    lines = [""] * 36
    lines[0], lines[1], lines[3], lines[9] = "COM1:", "38400", str(node), f"CALLER NUMBER {node}"
    lines[14], lines[18], lines[19] = "10", "60", "GR"
    with open(os.path.join(folder, "DOOR.SYS"), "w") as f:
        f.write("\r\n".join(lines) + "\r\n")


def cpu_seconds(pid):
    """Seconds the process has been on a processor."""
    # The scheduler's own count of time on a processor, in nanoseconds: far finer than the
    # clock ticks of /proc/PID/stat, which would show a door at rest as 0.
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def process_cpu_seconds(pid):
    """Seconds all of the process's threads have been on a processor (threads still alive)."""
    # /proc/PID/schedstat counts the first thread alone; a server with a thread of its own
    # for the room would hide that thread's time.
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def end_program(process, fds):
    """Ends the program as a BBS would (SIGTERM, SIGKILL after 5 s), reaps it, and closes the
    benchmark's ends of its terminals or pipes."""
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    for fd in fds:
        os.close(fd)
