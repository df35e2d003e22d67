#!/usr/bin/env python3
"""What a jump costs in the window: a real key press in a real X server (Xvfb) to the
target scene's first frame presented, for every scene; and what --start SCENE costs.

For a key, two figures: vespera's own (VESPERA_DEBUG=1: "travel: the first frame N ms
after the key", from the moment its event loop took the key to the present after the
travel), and the outside one, from the key press made through XTEST (a real press, as
from a keyboard, into the focused window) and synced with the X server, to that line read
from vespera's standard error, which adds the wait for the event loop. PageUp in a scene's first 2 s
goes to the scene before; the last scene is reached by PageDown from the one before it,
the first by Home from the last. For --start: from the process's start to its first
frame presented ("video: first frame presented"), the window's opening included; the
first scene's figure is that opening alone.

Prints one line per scene: the scene, then each figure as its median, lowest, highest.

    bench/travel_window.py [--vespera build/vespera] [--runs 5]

Needs Xvfb and xdotool (Debian packages xvfb, xdotool). Runs silent (--mute).
"""
import argparse
import ctypes
import os
import re
import select
import statistics
import subprocess
import time

from window_cost import start_xvfb

SCENES = ["start", "opening_frame", "presenter_and_title", "story_one", "party_screen", "story_two",
          "color_sweeps", "first_tune", "between_parts", "lucky_star", "logo_and_credits",
          "greetings_and_farewell"]
TRAVEL = re.compile(r"vespera: travel: the first frame ([0-9.]+) ms after the key")


def title_pattern(scene):
    # As the window counts the scenes: start, its first 20 ms, counted with the opening frame.
    number = max(scene, 1)
    return "^vespera . %d/%d %s$" % (number, len(SCENES) - 1, SCENES[number].replace("_", " "))


FIRST_FRAME = re.compile(r"vespera: video: first frame presented")


def start_vespera(vespera, display, scene):
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", VESPERA_DEBUG="1")
    return subprocess.Popen([vespera, "--start", SCENES[scene], "--mute", "--keys", "window"], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def wait_for_line(program, pattern, seen=b""):
    """Reads vespera's standard error until a line matches; returns the match, the moment
    it was read and what was read."""
    fd = program.stderr.fileno()
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        found = pattern.search(seen.decode(errors="replace"))
        if found:
            return found, time.monotonic(), seen
        if select.select([fd], [], [], 0.5)[0]:
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            seen += chunk
    raise SystemExit("vespera said no %r" % pattern.pattern)


def stop(program):
    program.terminate()
    program.wait()
    program.stderr.close()


class Keyboard:
    """Real key presses through the X server's XTEST extension (libXtst, as xdotool uses)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise SystemExit("no X display " + display)

    def press(self, key):
        """Presses and releases key; returns the moment the X server had the press."""
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(key.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XSync(self.display, 0)
        pressed = time.monotonic()
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return pressed

    def close(self):
        self.x11.XCloseDisplay(self.display)


def focus(display, source):
    """Focuses vespera's window once it is titled with the source scene."""
    env = dict(os.environ, DISPLAY=display)
    deadline = time.monotonic() + 20
    while subprocess.run(["xdotool", "search", "--sync", "--name", title_pattern(source), "windowfocus", "--sync"],
                         env=env, timeout=20, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        if time.monotonic() > deadline:
            raise SystemExit("no window titled " + title_pattern(source))
        time.sleep(0.05)


def one_jump(vespera, display, keyboard, source, key):
    """vespera's own figure and the outside one, in ms."""
    program = start_vespera(vespera, display, source)
    try:
        focus(display, source)
        _, _, seen = wait_for_line(program, FIRST_FRAME)
        sent = keyboard.press(key)
        found, read, _ = wait_for_line(program, TRAVEL, seen)
        return float(found.group(1)), (read - sent) * 1000
    finally:
        stop(program)


def one_start(vespera, display, scene):
    began = time.monotonic()
    program = start_vespera(vespera, display, scene)
    try:
        _, read, _ = wait_for_line(program, FIRST_FRAME)
        return (read - began) * 1000
    finally:
        stop(program)


def figure(times):
    times = sorted(times)
    return "%.1f ms (%.1f to %.1f)" % (statistics.median(times), times[0], times[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("--vespera", default=os.path.join(os.path.dirname(__file__), "..", "build", "vespera"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    server, display = start_xvfb()
    keyboard = None
    try:
        keyboard = Keyboard(display)
        print("scene\tkey\tvespera's figure\toutside\t--start, process start to first frame (median of %d)" %
              args.runs, flush=True)
        last = len(SCENES) - 1
        for target in range(len(SCENES)):
            if target == 0:
                source, key = last, "Home"
            elif target == last:
                source, key = target - 1, "Next"
            else:
                source, key = target + 1, "Prior"
            jumps = [one_jump(args.vespera, display, keyboard, source, key) for _ in range(args.runs)]
            starts = [one_start(args.vespera, display, target) for _ in range(args.runs)]
            print("%s\t%s from %s\t%s\t%s\t%s" % (SCENES[target], key, SCENES[source], figure(j[0] for j in jumps),
                                                figure(j[1] for j in jumps), figure(starts)), flush=True)
    finally:
        if keyboard is not None:
            keyboard.close()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
