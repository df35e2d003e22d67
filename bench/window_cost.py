#!/usr/bin/env python3
"""What the window costs: vespera's whole show in a real X server (Xvfb), side by side with
a PC emulator running a busy mode-13h program on the same server.

For each run it prints the whole process's CPU as a share of one core, the main thread's
share, the peak resident memory, the time to its window and to its first frame (vespera:
the moment its first present is reported; the emulator: its window appearing), the frames
presented per second, and for vespera the time from an Escape key press to the end of the
process.

    bench/window_cost.py [--vespera build/vespera] [--paths auto,surface,software,accelerated]
                         [--seconds N] [--no-emulator]

--paths runs the show once per way to the window (VESPERA_VIDEO; auto is the program's
own choice). vespera runs with VESPERA_DEBUG=1, whose lines on standard error give the
first frame and the frame count; they cost nothing measurable.

Needs Xvfb, xdotool and (for the comparison) dosbox: Debian packages xvfb, xdotool, dosbox.
With no sound card the programs play on SDL's dummy audio driver.
"""
import argparse
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")

# mov ax,13h; int 10h; mov ax,0A000h; mov es,ax; xor di,di; l: inc byte [es:di]; inc di; jmp l
MODE13_PROGRAM = bytes.fromhex("B81300CD10B800A08EC031FF26FE0547EBFA")


def start_xvfb():
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_fd, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read_fd)
    return server, ":" + number.decode().strip()


def thread_ticks(pid, tid):
    try:
        with open(f"/proc/{pid}/task/{tid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    except OSError:
        return None


def window_exists(display, name):
    env = dict(os.environ, DISPLAY=display)
    return subprocess.run(["xdotool", "search", "--name", name], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0


FIRST_FRAME = re.compile(rb"vespera: video: first frame presented")
FRAME_COUNT = re.compile(rb"vespera: video: (\d+) frames presented")
VIDEO_PATH = re.compile(rb"vespera: video: (\w+) path")


def run_measured(argv, env, seconds, display, window_name, escape_at=None, use_pty=True):
    """Runs argv for `seconds` (or until it ends); returns the figures."""
    start = time.monotonic()
    output = b""
    first_frame = None
    if use_pty:
        # A terminal on standard input, as when started from one: keys come from the window.
        pid, master = pty.fork()
        if pid == 0:
            os.execvpe(argv[0], argv, env)
    else:
        master = None
        pid = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL).pid
    first_window = None
    main_ticks = 0
    escape_sent = None
    status = None
    rusage = None
    while True:
        if master is not None:
            while select.select([master], [], [], 0)[0]:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                output += chunk
                if first_frame is None and FIRST_FRAME.search(output):
                    first_frame = time.monotonic() - start
        done, st, ru = os.wait4(pid, os.WNOHANG)
        if done:
            status, rusage = st, ru
            break
        now = time.monotonic() - start
        ticks = thread_ticks(pid, pid)
        if ticks is not None:
            main_ticks = ticks
        if first_window is None and window_exists(display, window_name):
            first_window = now
        if escape_at is not None and escape_sent is None and now >= escape_at:
            subprocess.run(["xdotool", "search", "--name", window_name, "windowfocus", "--sync", "key", "Escape"],
                           env=dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            escape_sent = time.monotonic()
        if seconds is not None and now >= seconds:
            os.kill(pid, signal.SIGTERM)
        waiting = first_window is None or (master is not None and first_frame is None) or escape_sent is not None
        if master is not None:
            # Wake as soon as the program says something (its first frame), else poll.
            select.select([master], [], [], 0.002 if waiting else 0.2)
        else:
            time.sleep(0.005 if waiting else 0.2)
    end = time.monotonic()
    if master is not None:
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        os.close(master)
    wall = end - start
    cpu = rusage.ru_utime + rusage.ru_stime
    frames = FRAME_COUNT.search(output)
    path = VIDEO_PATH.search(output)
    return {
        "first_frame_ms": None if first_frame is None else first_frame * 1000,
        "frames_per_s": None if frames is None else int(frames.group(1)) / wall,
        "video_path": None if path is None else path.group(1).decode(),
        "wall_s": wall,
        "cpu_share": cpu / wall,
        "main_thread_share": main_ticks / CLK_TCK / wall,
        "peak_rss_mb": rusage.ru_maxrss / 1024,
        "first_window_ms": None if first_window is None else first_window * 1000,
        "escape_to_exit_ms": None if escape_sent is None else (end - escape_sent) * 1000,
        "status": os.waitstatus_to_exitcode(status),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vespera", default=os.path.join(os.path.dirname(__file__), "..", "build", "vespera"))
    parser.add_argument("--paths", default="auto",
                        help="comma-separated ways to the window to measure: auto, surface, software, accelerated")
    parser.add_argument("--seconds", type=float, default=None,
                        help="how long each program runs (default: vespera's whole show, the emulator as long)")
    parser.add_argument("--escape-at", type=float, default=3.0,
                        help="seconds into a second, short vespera run at which Escape is pressed")
    parser.add_argument("--no-emulator", action="store_true")
    parser.add_argument("vespera_args", nargs="*", help="more arguments for vespera")
    args = parser.parse_args()
    paths = [p.strip() for p in args.paths.split(",") if p.strip()]
    for p in paths:
        if p not in ("auto", "surface", "software", "accelerated"):
            parser.error(f"unknown path {p!r}")

    server, display = start_xvfb()
    try:
        base_env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER=os.environ.get("SDL_AUDIODRIVER", "dummy"),
                        VESPERA_DEBUG="1")
        argv = [os.path.abspath(args.vespera)] + args.vespera_args
        rows = []
        show_wall = None
        for p in paths:
            env = dict(base_env)
            env.pop("VESPERA_VIDEO", None)
            if p != "auto":
                env["VESPERA_VIDEO"] = p
            show = run_measured(argv, env, args.seconds, display, "vespera")
            show_wall = show["wall_s"] if show_wall is None else show_wall
            quit_run = run_measured(argv, env, None, display, "vespera", escape_at=args.escape_at)
            label = p if p != "auto" else f"auto: {show['video_path'] or '?'}"
            rows.append((f"vespera {label}, " + ("whole show" if args.seconds is None else f"{args.seconds:.0f} s"),
                         show))
            rows.append((f"vespera {label}, Escape at {args.escape_at:.1f} s", quit_run))
        if not args.no_emulator and shutil.which("dosbox"):
            with tempfile.TemporaryDirectory() as d:
                with open(os.path.join(d, "px.com"), "wb") as f:
                    f.write(MODE13_PROGRAM)
                conf = os.path.join(d, "bench.conf")
                with open(conf, "w") as f:
                    f.write("[cpu]\ncore=normal\ncycles=fixed 30000\n[sdl]\nfullscreen=false\n"
                            "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[autoexec]\n"
                            f"mount c {d}\nc:\npx.com\n")
                emu = run_measured(["dosbox", "-conf", conf, "-noconsole"], base_env, show_wall or args.seconds,
                                   display, "DOSBox", use_pty=False)
                emu["first_frame_ms"] = emu["first_window_ms"]  # its window shows its first frame
                rows.append(("emulator, mode 13h loop", emu))

        def figure(value, layout):
            return "-" if value is None else format(value, layout)

        print(f"{'run':40} {'wall s':>7} {'cpu %':>6} {'main %':>7} {'peak MB':>8} {'window ms':>10} "
              f"{'frame ms':>9} {'frames/s':>9} {'esc ms':>7}")
        for name, r in rows:
            print(f"{name:40} {r['wall_s']:7.1f} {100 * r['cpu_share']:6.1f} {100 * r['main_thread_share']:7.1f} "
                  f"{r['peak_rss_mb']:8.1f} {figure(r['first_window_ms'], '.0f'):>10} "
                  f"{figure(r['first_frame_ms'], '.0f'):>9} {figure(r['frames_per_s'], '.1f'):>9} "
                  f"{figure(r['escape_to_exit_ms'], '.0f'):>7}")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
