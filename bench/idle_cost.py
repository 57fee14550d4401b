#!/usr/bin/env python3
"""The Standalone's cost at rest, beside an empty JUCE window.

Starts an X server of its own (Xvfb), the built Standalone with a private home and
the factory library, and the empty JUCE window of bench/empty_window, both at the
same size and side by side on that server, with the pointer in a corner away from
both. Once they settled, it reads the CPU time each process used over the same
seconds (all its threads, from /proc) and the wake-ups of each thread, and reports
both figures and their ratio. The goal: the Standalone within 1.5x of the empty window.

    bench/idle_cost.py [--build build] [--sizes 550x550,1500x1200] [--seconds 20]
                       [--settle 6] [--no-factory]

Run it beside the rest of the machine's work as it is (both processes see the same
load); prefix it with taskset to keep it off reserved cores.
"""

import argparse
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def start_x_server(width, height):
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.time() + 30
    while time.time() < deadline:
        ready, _, _ = select.select([read_fd], [], [], 1.0)
        if not ready:
            continue
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
        if b"\n" in number:
            break
    os.close(read_fd)
    if not number.strip():
        server.kill()
        sys.exit("idle_cost: Xvfb gave no display number")
    return server, ":" + number.decode().strip()


def x_tool(env, *args):
    result = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else ""


def window_of(pid, env, timeout=60):
    """The largest visible top-level window of a process, once it has one."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = x_tool(env, "search", "--onlyvisible", "--pid", str(pid)).split()
        best, best_area = None, 0
        for wid in ids:
            size = geometry(wid, env)
            if size and size[2] * size[3] > best_area:
                best, best_area = wid, size[2] * size[3]
        if best is not None and best_area >= 300 * 300:
            return best
        time.sleep(0.2)
    return None


def geometry(wid, env):
    out = x_tool(env, "getwindowgeometry", "--shell", wid)
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    try:
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
    except (KeyError, ValueError):
        return None


def wait_for_size(wid, env, width, height, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        size = geometry(wid, env)
        if size and size[2] == width and size[3] == height:
            return True
        time.sleep(0.2)
    return False


def threads_of(pid):
    """{thread id: (name, cpu ticks, voluntary switches)} of a process now."""
    result = {}
    task_dir = f"/proc/{pid}/task"
    for tid in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{tid}/stat") as f:
                stat = f.read()
            with open(f"{task_dir}/{tid}/status") as f:
                status = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        ticks = int(fields[11]) + int(fields[12])
        switches = next((int(line.split()[1]) for line in status.splitlines()
                         if line.startswith("voluntary_ctxt_switches")), 0)
        result[tid] = (name, ticks, switches)
    return result


def process_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def measure(pids, seconds):
    """CPU per cent of one core per process, and each thread's figures, over the same seconds."""
    start_ticks = {pid: process_ticks(pid) for pid in pids}
    start_threads = {pid: threads_of(pid) for pid in pids}
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    end_ticks = {pid: process_ticks(pid) for pid in pids}
    end_threads = {pid: threads_of(pid) for pid in pids}
    results = {}
    for pid in pids:
        cpu = 100.0 * (end_ticks[pid] - start_ticks[pid]) / CLOCK_TICKS / elapsed
        threads = []
        for tid, (name, ticks, switches) in end_threads[pid].items():
            before = start_threads[pid].get(tid, (name, 0, 0))
            threads.append((name, 100.0 * (ticks - before[1]) / CLOCK_TICKS / elapsed,
                            (switches - before[2]) / elapsed))
        threads.sort(key=lambda t: (-t[1], -t[2]))
        results[pid] = (cpu, threads)
    return results


def describe_threads(threads):
    busy = [t for t in threads if t[1] > 0.05 or t[2] >= 1.0]
    return ", ".join(f"{name} {cpu:.1f} % {wakes:.0f}/s" for name, cpu, wakes in busy) or "none"


def run_size(args, env, empty_binary, standalone_binary, width, height):
    standalone = subprocess.Popen([standalone_binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    empty = subprocess.Popen([empty_binary, "--size", f"{width}x{height}"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    try:
        app_window = window_of(standalone.pid, env)
        empty_window = window_of(empty.pid, env)
        if app_window is None or empty_window is None:
            sys.exit("idle_cost: a window did not appear")
        # Both windows have JUCE's own title bar: the empty one's frame is the size to give the app's.
        if not wait_for_size(empty_window, env, *geometry(empty_window, env)[2:]):
            sys.exit("idle_cost: the empty window did not settle")
        frame = geometry(empty_window, env)
        x_tool(env, "windowsize", app_window, str(frame[2]), str(frame[3]))
        x_tool(env, "windowmove", empty_window, "0", "0")
        x_tool(env, "windowmove", app_window, str(frame[2] + 20), "0")
        if not wait_for_size(app_window, env, frame[2], frame[3]):
            size = geometry(app_window, env)
            sys.exit(f"idle_cost: the app's window stayed at {size[2]}x{size[3]}, not {frame[2]}x{frame[3]}")
        screen = x_tool(env, "getdisplaygeometry").split()
        x_tool(env, "mousemove", str(int(screen[0]) - 2), str(int(screen[1]) - 2))
        time.sleep(args.settle)
        results = measure([standalone.pid, empty.pid], args.seconds)
    finally:
        for process in (standalone, empty):
            process.terminate()
        for process in (standalone, empty):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    app_cpu, app_threads = results[standalone.pid]
    empty_cpu, empty_threads = results[empty.pid]
    ratio = app_cpu / empty_cpu if empty_cpu > 0 else float("inf")
    print(f"{width}x{height}: Standalone {app_cpu:.2f} % of a core, empty JUCE window {empty_cpu:.2f} %, "
          f"ratio {ratio:.2f} (goal 1.5)")
    print(f"  Standalone threads: {describe_threads(app_threads)}")
    print(f"  empty window threads: {describe_threads(empty_threads)}")
    return ratio


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(root, "build"))
    parser.add_argument("--sizes", default="550x550,1500x1200")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--settle", type=float, default=6.0)
    parser.add_argument("--no-factory", action="store_true", help="start without the factory library")
    args = parser.parse_args()

    build_type = os.environ.get("QVX_BUILD_TYPE", "Release")
    standalone_binary = os.path.join(args.build, "Quorvex_artefacts", build_type, "Standalone", "Quorvex")
    empty_binary = os.path.join(args.build, "bench", "empty_window", "quorvex_empty_window")
    factory_tool = os.path.join(args.build, "tools", "factory_library", "factory_library")
    for needed in (standalone_binary, empty_binary) + (() if args.no_factory else (factory_tool,)):
        if not os.access(needed, os.X_OK):
            sys.exit(f"idle_cost: {needed} is not built (targets Quorvex_Standalone, quorvex_empty_window, "
                     "factory_library)")
    for tool in ("Xvfb", "xdotool"):
        if shutil.which(tool) is None:
            sys.exit(f"idle_cost: {tool} is not installed")

    sizes = []
    for size in args.sizes.split(","):
        width, height = (int(v) for v in size.lower().split("x"))
        sizes.append((width, height))

    work = tempfile.mkdtemp(prefix="qvx-idle-cost-")
    server = None
    try:
        env = dict(os.environ)
        home = os.path.join(work, "home")
        os.makedirs(home)
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, ".config")
        if not args.no_factory:
            subprocess.run([factory_tool, work], check=True, stdout=subprocess.DEVNULL)
            env["QVX_FACTORY_ROOT"] = work
        screen_width = max(2 * w for w, _ in sizes) + 200
        screen_height = max(h for _, h in sizes) + 200
        server, display = start_x_server(screen_width, screen_height)
        env["DISPLAY"] = display
        ratios = [run_size(args, env, empty_binary, standalone_binary, w, h) for w, h in sizes]
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
    return 0 if all(r <= 1.5 for r in ratios) else 1


if __name__ == "__main__":
    sys.exit(main())
