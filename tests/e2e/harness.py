"""End-to-end harness: the real viewer in its own Xvfb, real input through
xdotool, pixels read from the X server."""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.environ.get("VORIT_BUILD", os.path.join(os.path.dirname(__file__), "../../build"))
VIEWER = os.path.join(BUILD, "vorit")
PACK = os.path.join(BUILD, "tools", "vorit-pack")
SHOTS = os.path.join(BUILD, "e2e-shots")
XGRAB = os.path.join(BUILD, "tests", "vorit-xgrab")
GREY = (229, 229, 229)


class Display:
    """An Xvfb server of its own, so tests can run side by side."""

    def __init__(self, width=800, height=600):
        self.width, self.height = width, height
        # Xvfb picks a free display itself and reports it: a number chosen here could be
        # taken by a test starting at the same moment, and both would share one server.
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as reported:
            number = reported.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.number = int(number)
        self.name = ":%d" % self.number
        self.env = dict(os.environ, DISPLAY=self.name)
        wait_for(lambda: subprocess.run(["xdpyinfo"], env=self.env, capture_output=True).returncode == 0,
                 10, "Xvfb to start")

    def close(self):
        self.process.terminate()
        self.process.wait(10)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def run(self, args, **kwargs):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, **kwargs)

    def start(self, args, env=None, cwd=None):
        return subprocess.Popen(args, env=dict(self.env, **(env or {})), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, cwd=cwd)

    def screenshot(self, save_as=None):
        if os.path.exists(XGRAB):
            raw = subprocess.run([XGRAB], env=self.env, capture_output=True, check=True).stdout
        else:
            raw = subprocess.run(["import", "-display", self.name, "-window", "root", "-depth", "8", "rgb:-"],
                                 capture_output=True, check=True).stdout
        shot = Screenshot(self.width, self.height, raw)
        if save_as:
            os.makedirs(SHOTS, exist_ok=True)
            path = os.path.join(SHOTS, save_as)
            subprocess.run(["import", "-display", self.name, "-window", "root", path], check=True)
            shot.path = path
        return shot

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args])

    def windows_titled(self, text):
        """Top-level windows whose title contains text (xdotool's name search
        misses titles with non-ASCII characters)."""
        tree = self.run(["xwininfo", "-root", "-children"]).stdout
        return [line.split()[0] for line in tree.splitlines()
                if line.strip().startswith("0x") and text in line]


    def viewable(self, window):
        return "IsViewable" in self.run(["xwininfo", "-id", window]).stdout

    def shown_windows_titled(self, text):
        return [w for w in self.windows_titled(text) if self.viewable(w)]


class Screenshot:
    def __init__(self, width, height, raw):
        self.width, self.height, self.raw = width, height, raw
        self.path = None

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.raw[i:i + 3])

    def centre(self):
        return self.pixel(self.width // 2, self.height // 2)


def wait_for(predicate, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def near(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def wait_for_pixel(display, x, y, colour, timeout=15, tolerance=6):
    wait_for(lambda: near(display.screenshot().pixel(x, y), colour, tolerance), timeout,
             "pixel %d,%d to become %s" % (x, y, colour))


def dismiss_message_box(display):
    """Waits for the viewer's message box, which waits for its OK, and gives it."""
    wait_for(lambda: display.windows_titled("Vorit"), 15, "the message box")
    time.sleep(0.5)
    for window in display.windows_titled("Vorit"):
        display.xdotool("key", "--window", window, "Return")


def finish(process, timeout=10):
    """Waits for a viewer to end; returns (exit status, stdout, stderr)."""
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out, err


def answer_message_box(display, process):
    """Gives the viewer's message box its OK and waits for the viewer to end;
    returns (exit status, stderr). The viewer is stopped whatever happens."""
    try:
        dismiss_message_box(display)
        status, _, err = finish(process, timeout=15)
    finally:
        stop(process)
    return status, err


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()


class TempDir:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="vorit-e2e-")
        return self.path

    def __exit__(self, *_):
        shutil.rmtree(self.path, ignore_errors=True)


def main():
    unittest.main(verbosity=2)
