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
XWINDOW = os.path.join(BUILD, "tests", "vorit-xwindow")
GREY = (229, 229, 229)
# How long a test waits for what it checks before it gives up: generous, for
# a loaded machine and for the sanitizer build. A passing test never waits
# it out, so it costs nothing.
DEADLINE = 60


class Display:
    """An Xvfb server of its own, so tests can run side by side."""

    def __init__(self, width=800, height=600):
        self.width, self.height = width, height
        # Xvfb picks a free display itself and reports it: a number chosen here could be
        # taken by a test starting at the same moment, and both would share one server.
        # Without -noreset it resets when its last client leaves, and a viewer that
        # connects just then finds no display.
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"],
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
                 DEADLINE, "Xvfb to start")

    def close(self):
        self.process.terminate()
        self.process.wait(DEADLINE)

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
            grab = [XGRAB]
        else:
            grab = ["import", "-display", self.name, "-window", "root", "-depth", "8", "rgb:-"]
        result = subprocess.run(grab, env=self.env, capture_output=True)
        if result.returncode != 0 or len(result.stdout) != self.width * self.height * 3:
            raise AssertionError("%s could not read the screen (exit status %d, %d bytes): %s" % (
                os.path.basename(grab[0]), result.returncode, len(result.stdout),
                result.stderr.decode(errors="replace").strip()))
        shot = Screenshot(self.width, self.height, result.stdout)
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


def wait_until(predicate, timeout):
    """Whether predicate() became true within timeout seconds."""
    deadline = time.time() + timeout
    while True:
        if predicate():
            return True
        if time.time() >= deadline:
            return False
        time.sleep(0.1)


def wait_for(predicate, timeout, what):
    if not wait_until(predicate, timeout):
        raise AssertionError("timed out after %g s waiting for %s" % (timeout, what))


def wait_for_screen(display, predicate, what, save_as=None):
    """The first screenshot of which predicate holds (saved as save_as too)."""
    found = []

    def shown():
        shot = display.screenshot()
        if predicate(shot):
            found.append(shot)
        return found
    wait_for(shown, DEADLINE, what)
    if save_as:
        display.screenshot(save_as)
    return found[0]


def wait_for_still_screen(display, what):
    """The screen once two shots half a second apart agree."""
    last = [display.screenshot()]

    def still():
        time.sleep(0.5)
        shot = display.screenshot()
        same = shot.raw == last[0].raw
        last[0] = shot
        return same
    wait_for(still, DEADLINE, what)
    return last[0]


def near(a, b, tolerance=6):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def wait_for_pixel(display, x, y, colour, timeout=DEADLINE, tolerance=6):
    wait_for(lambda: near(display.screenshot().pixel(x, y), colour, tolerance), timeout,
             "pixel %d,%d to become %s" % (x, y, colour))


def click_until_it_leaves(display, colour):
    """Clicks at the pointer until the centre of the screen is no longer
    colour: a viewer takes no clicks while it still loads, and how long that
    takes depends on the machine. Returns the brightest centre seen (min of
    its channels), for a white flash that may have passed already."""
    brightest = 0

    def left():
        nonlocal brightest
        display.xdotool("click", 1)
        deadline = time.time() + 10  # longer than any turn and zoom before the flash
        while time.time() < deadline:
            centre = display.screenshot().centre()
            brightest = max(brightest, min(centre))
            if not near(centre, colour, 40):
                return True
        return False
    wait_for(left, DEADLINE, "a click to change the view")
    return brightest


def dismiss_message_box(display):
    """Waits for the viewer's message box, which waits for its OK, and gives
    it: again while the box stays, since a box that has only just appeared
    may not take keys yet."""
    wait_for(lambda: display.windows_titled("Vorit"), DEADLINE, "the message box")

    def answered():
        # The viewer's own window, if open, has Vorit in its title too: the
        # box has taken its OK when one of the windows has gone.
        windows = set(display.windows_titled("Vorit"))
        for window in windows:
            display.xdotool("key", "--window", window, "Return")
        return not windows or wait_until(lambda: not windows <= set(display.windows_titled("Vorit")), 5)
    wait_for(answered, DEADLINE, "the message box to take its OK")


def open_window(display, x, y, width, height, depth=24):
    """A plain X window of the helper's (which obeys lines on its standard
    input), and its id."""
    window = subprocess.Popen([XWINDOW, str(x), str(y), str(width), str(height), str(depth)],
                              env=display.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
    return window, int(window.stdout.readline())


def close_window(window):
    """The helper ends at the end of its input, and its window with it."""
    window.stdin.close()
    window.wait(DEADLINE)
    window.stdout.close()


def finish(process, timeout=DEADLINE):
    """Waits for a viewer to end; returns (exit status, stdout, stderr)."""
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out, err


def answer_message_box(display, process):
    """Gives the viewer's message box its OK and waits for the viewer to end;
    returns (exit status, stderr). The viewer is stopped whatever happens."""
    try:
        dismiss_message_box(display)
        status, _, err = finish(process)
    finally:
        stop(process)
    return status, err


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.communicate(timeout=DEADLINE)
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
