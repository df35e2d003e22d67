#!/usr/bin/env python3
"""What a jump costs in the window: a real key press in a real X server (Xvfb) to the
target scene's first frame presented, for every scene, as vespera itself measures it
(VESPERA_DEBUG=1: "travel: the first frame N ms after the key", from the moment the
window's event arrived to the present after the travel).

PageUp in a scene's first 2 s goes to the scene before; the last scene is reached by
PageDown from the one before it. Prints one line per scene: the scene, the median time.

    bench/travel_window.py [--vespera build/vespera] [--runs 5]

Needs Xvfb and xdotool (Debian packages xvfb, xdotool). Runs silent (--mute).
"""
import argparse
import os
import re
import statistics
import subprocess
import time

from window_cost import start_xvfb

SCENES = ["start", "opening_frame", "presenter_and_title", "story_one", "party_screen", "story_two",
          "color_sweeps", "first_tune", "between_parts", "lucky_star", "logo_and_credits",
          "greetings_and_farewell"]
TRAVEL = re.compile(r"vespera: travel: the first frame ([0-9.]+) ms after the key")


def title_pattern(scene):
    return "^vespera . %d/%d %s$" % (scene, len(SCENES), SCENES[scene].replace("_", " "))


def one_jump(vespera, display, source, key, err_path):
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", VESPERA_DEBUG="1")
    with open(err_path, "w") as err:
        program = subprocess.Popen([vespera, "--start", SCENES[source], "--mute", "--keys", "window"], env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
    try:
        subprocess.run(["xdotool", "search", "--sync", "--name", title_pattern(source), "windowfocus", "--sync"],
                       env=env, check=True, timeout=20, stdout=subprocess.DEVNULL)
        subprocess.run(["xdotool", "search", "--name", "^vespera", "key", key], env=env, check=True, timeout=10)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with open(err_path) as f:
                found = TRAVEL.search(f.read())
            if found:
                return float(found.group(1))
            time.sleep(0.01)
        raise SystemExit("no travel line from vespera")
    finally:
        program.terminate()
        program.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vespera", default=os.path.join(os.path.dirname(__file__), "..", "build", "vespera"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    server, display = start_xvfb()
    err_path = "/tmp/vespera-travel-bench-%d.err" % os.getpid()
    try:
        for target in range(1, len(SCENES)):
            last = target == len(SCENES) - 1
            source, key = (target - 1, "Next") if last else (target + 1, "Prior")
            times = sorted(one_jump(args.vespera, display, source, key, err_path) for _ in range(args.runs))
            print("%s\t%.1f ms (median of %d, %.1f to %.1f)" %
                  (SCENES[target], statistics.median(times), args.runs, times[0], times[-1]), flush=True)
    finally:
        server.terminate()
        if os.path.exists(err_path):
            os.unlink(err_path)


if __name__ == "__main__":
    main()
