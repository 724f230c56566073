#!/usr/bin/env python3
"""The start with the game in a Wine prefix, measured: a fresh win64 prefix
gets Aurivex through dist/linux/aurivex; a tracker on 127.0.0.1 sends
opentrack's UDP; the x64 FreeTrackGame.exe is started with plain wine in the
prefix, whose session is not running yet, and says how long its first
FTGetData waited for the first frame with a pose. Beside it, the CPU of the
publisher (the prefix's service process) and of the prefix's wineserver,
with the pose changing 250 times a second and at rest.

  bench_prefix.py [STARTS]     (scripts/bench.sh runs it; default 5 starts)
"""

import math
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "linux"))
import aurivex  # noqa: E402

COMMAND = os.path.join(TOP, "dist", "linux", "aurivex")
GAME = os.path.join(TOP, "build", "win64", "bin", "FreeTrackGame.exe")
WORK = os.path.join(TOP, "build", "win64", "bench-linux")
TICKS = os.sysconf("SC_CLK_TCK")


class Tracker(threading.Thread):
    """opentrack's UDP at 250 a second: a yaw sweep while moving is set."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.port, self.moving, self.done = port, True, False

    def run(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        n = 0
        due = time.monotonic()
        while not self.done:
            yaw = 20.0 * math.sin(n / 100.0) if self.moving else 5.0
            s.sendto(struct.pack("<6d", 1.0, 2.0, 3.0, yaw, 0.0, 0.0), ("127.0.0.1", self.port))
            n += 1
            due += 0.004
            time.sleep(max(0.0, due - time.monotonic()))
        s.close()


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def session_pids(prefix):
    publisher = server = None
    for pid, name, line in aurivex.prefix_processes(prefix):
        if name.lower() == "aurxconf.exe" and " service" in line.lower():
            publisher = pid
        elif name.startswith("wineserver"):
            server = pid
    return publisher, server


def shares(prefix, seconds):
    """Per cent of one core over the given time: publisher, wineserver."""
    publisher, server = session_pids(prefix)
    if not publisher or not server:
        return None
    a = (cpu_ticks(publisher), cpu_ticks(server))
    t0 = time.monotonic()
    time.sleep(seconds)
    b = (cpu_ticks(publisher), cpu_ticks(server))
    wall = time.monotonic() - t0
    return tuple(100.0 * (y - x) / TICKS / wall for x, y in zip(a, b))


def main():
    starts = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    prefix = os.path.join(WORK, "win64")
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=300)
    aurivex.wait_session_end(prefix, 120)
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    subprocess.run([COMMAND, "install", prefix, "--port", str(port)], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True, timeout=600)
    tracker = Tracker(port)
    tracker.start()

    def start_game():
        """(first FTGetData to first pose in ms or -1, wine's start to the first FTGetData in ms)"""
        if not aurivex.wait_session_end(prefix, 60):
            sys.exit("the prefix's session did not end")
        t0 = time.monotonic()
        game = subprocess.Popen(["wine", GAME, "1500"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        polling = game.stdout.readline()
        started = (time.monotonic() - t0) * 1000.0 if polling.startswith(b"polling") else -1.0
        out = game.stdout.read().decode()
        game.wait(60)
        m = re.search(r"first_pose_ms=(-?[\d.]+)", out)
        return float(m.group(1)) if m else -1.0, started

    def median(values):
        values = sorted(values)
        return values[len(values) // 2] if values else float("nan")

    served = [start_game() for _ in range(starts)]
    def service_start(mode):  # 2 auto, 3 on demand
        subprocess.run(["wine", "reg", "add", "HKLM\\" + aurivex.SERVICE_KEY, "/v", "Start", "/t", "REG_DWORD", "/d",
                        str(mode), "/f"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True,
                       timeout=120)

    service_start(3)
    bare = [start_game() for _ in range(starts)]
    service_start(2)
    posed = [w for w, _ in served if w >= 0]
    print("start with the game, %d starts of a game in a prefix whose session was not running:" % starts)
    print("  first FTGetData to first frame with a pose: median %.1f ms, max %.1f ms; pose at the first "
          "FTGetData in %d of %d starts, none in %d" % (median(posed), max(posed or [float("nan")]),
                                                        sum(1 for w in posed if w == 0.0), starts,
                                                        starts - len(posed)))
    print("  wine's start to the game's first FTGetData: median %.0f ms with the publisher's service, %.0f ms "
          "without it (started on demand only)" % (median([t for _, t in served]), median([t for _, t in bare])))

    aurivex.wait_session_end(prefix, 60)
    game = subprocess.Popen(["wine", GAME, "14000"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        time.sleep(2.0)  # the session's start-up is not the steady state
        tracker.moving = True
        moving = shares(prefix, 4.0)
        tracker.moving = False
        time.sleep(1.5)  # the publisher slows down after a second at rest
        resting = shares(prefix, 4.0)
    finally:
        game.wait(60)
        tracker.done = True
    print("CPU in the prefix, per cent of one core (publisher = the prefix's service, beside the game):")
    for label, figure in (("pose changing 250/s", moving), ("pose at rest", resting)):
        if figure:
            print("  %-20s publisher %5.2f %%   wineserver %5.2f %%" % (label, figure[0], figure[1]))
        else:
            print("  %-20s (the publisher or wineserver was not found)" % label)
    aurivex.wait_session_end(prefix, 60)
    shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    main()
