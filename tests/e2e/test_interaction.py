"""Interaction with real input: the unlock code and the debug page, the idle
drift, the wheel zoom, and a screen saver's end on input."""

import math
import os
import re
import shutil
import subprocess
import time
import unittest

from harness import (BUILD, DEADLINE, GREY, PACK, VIEWER, Display, TempDir, finish, main, near, stop,
                     wait_for, wait_for_pixel, wait_for_screen, wait_for_still_screen)
import content

READ_TEXT = os.path.join(BUILD, "tests", "vorit-xreadtext")

FACE_COLOURS = ["rgb(200,80,40)", "rgb(40,160,200)", "rgb(90,200,60)", "rgb(200,190,40)",
                "rgb(170,60,200)", "rgb(60,90,210)"]


def make_faces(folder):
    faces = []
    for i, colour in enumerate(FACE_COLOURS):
        path = os.path.join(folder, "face%d.jpg" % i)
        subprocess.run(["convert", "-size", "256x256", "pattern:checkerboard", "-fill", colour,
                        "-colorize", "45%", "-quality", "92", path], check=True)
        faces.append(path)
    return faces


def make_panorama(folder, name="360_Checks.360"):
    """A cube panorama of six checkered faces."""
    out = os.path.join(folder, name)
    subprocess.run([PACK, "panorama", "--faces"] + make_faces(folder) + ["--out", out], check=True)
    return out


def dark_pixels(shot, left, top, right, bottom, limit=60):
    count = 0
    for y in range(top, bottom):
        for x in range(left, right):
            if max(shot.pixel(x, y)) < limit:
                count += 1
    return count


def changed_pixels(a, b, y):
    return sum(1 for x in range(a.width) if not near(a.pixel(x, y), b.pixel(x, y), 12))


def transitions(shot, y):
    """Changes between light and dark checks along a row: more when the
    view shows more checks."""
    levels = [sum(shot.pixel(x, y)) for x in range(shot.width)]
    middle = (min(levels) + max(levels)) / 2
    light = [level > middle for level in levels]
    return sum(1 for a, b in zip(light, light[1:]) if a != b)


class Viewer:
    """The viewer showing a checkered panorama in loose mode."""

    def __init__(self, display, folder):
        self.display = display
        self.process = display.start([VIEWER, make_panorama(folder)])
        w, h = display.width, display.height
        wait_for(lambda: not near(display.screenshot().pixel(w // 2, h // 2), GREY, 3), DEADLINE,
                 "the panorama")
        # A tile still missing shows black; the checks are tinted.
        wait_for_screen(display, lambda s: all(s.pixel(x, y) != (0, 0, 0) for x in range(0, w, 16)
                                               for y in range(0, h, 16)), "the rest of the tiles")

    def keys(self, *names):
        for name in names:
            self.display.xdotool("key", name)
            time.sleep(0.05)

    def close(self):
        stop(self.process)


class DebugPage(unittest.TestCase):
    def check_page(self, width, height):
        with TempDir() as folder, Display(width, height) as display:
            viewer = Viewer(display, folder)
            try:
                cx, cy = width // 2, height // 2
                # The pointer stays where the viewer put it: the window is
                # under it, so keys reach the viewer.
                viewer.keys("KP_7", "KP_0", "KP_2", "KP_9", "F2")
                time.sleep(0.5)
                shot = display.screenshot()
                self.assertEqual(dark_pixels(shot, 20, 20, 400, 160), 0,
                                 "the keypad's digits unlocked the debug page")
                # Every key counts, so a key between the digits breaks the code.
                viewer.keys("7", "0", "slash", "2", "9", "F2")
                time.sleep(0.5)
                self.assertEqual(dark_pixels(display.screenshot(), 20, 20, 400, 160), 0,
                                 "the code unlocked with a key between its digits")
                viewer.keys("7", "0", "2", "9", "F2")
                # The zoom indicator of the first frame stands in the bottom right
                # corner for two seconds; the veil is read there after it has gone.
                # Status lines at the top left, key definitions below them.
                shot = wait_for_screen(
                    display, lambda s: dark_pixels(s, 20, 20, 400, 36) > 50 and
                    dark_pixels(s, width - 100, height - 60, width, height) == 0,
                    "the debug page", "debug-page-%dx%d.png" % (width, height))
                self.assertGreater(dark_pixels(shot, 20, 180, 500, 260), 200)
                # The cross at the centre and the number under it.
                self.assertGreater(dark_pixels(shot, cx - 8, cy - 12, cx + 8, cy + 2), 5)
                self.assertGreater(dark_pixels(shot, cx - 8, cy + 2, cx + 40, cy + 18), 10)
                # The veil lightens the panorama around the text (see above).
                viewer.keys("F2")
                wait_for_screen(display, lambda s: dark_pixels(s, 20, 20, 400, 160) == 0,
                                "the debug page to close")
                self.assertIsNone(viewer.process.poll())
            finally:
                viewer.close()

    def test_main_row_code_and_f2_show_the_page_at_640x480(self):
        self.check_page(640, 480)

    def test_main_row_code_and_f2_show_the_page_at_1920x1080(self):
        self.check_page(1920, 1080)


class DisplayChanges(unittest.TestCase):
    def test_a_refused_screen_size_leaves_the_viewer_running_as_it_was(self):
        # Xvfb has one mode: at 1000 x 700 the S key asks for 1280 x 1024 and
        # every smaller standard size, which it refuses.
        with TempDir() as folder, Display(1000, 700) as display:
            viewer = Viewer(display, folder)
            try:
                viewer.keys("7", "0", "2", "9", "s")
                time.sleep(1)
                self.assertIsNone(viewer.process.poll(), "the viewer ended after S")
                before = display.screenshot()
                viewer.keys("Left")
                wait_for(lambda: changed_pixels(before, display.screenshot(), 350) > 20, DEADLINE,
                         "the view to turn after S")
                viewer.keys("F2")
                text = lambda: display.run([READ_TEXT, "20", "80", "70"]).stdout
                wait_for(lambda: text().startswith("Refused: full screen 1280 x 1024"), DEADLINE,
                         "the refusal on the debug page")
                display.screenshot("refused-screen-size.png")
                self.assertIsNone(viewer.process.poll())
            finally:
                viewer.close()


class Navigation(unittest.TestCase):
    def test_wheel_zooms_in_and_out(self):
        with TempDir() as folder, Display(800, 600) as display:
            viewer = Viewer(display, folder)
            try:
                # Steps set by the wheel only, so that a drift that began
                # before Ctrl+A turned it off (on a slow machine) cannot
                # stand in for a zoom step: from step 1 in to step 3, and out
                # again.
                viewer.keys("ctrl+a")
                row = 300
                display.xdotool("click", "5")  # a notch toward the user: zoom out
                wide = transitions(wait_for_still_screen(display, "the view at rest, zoomed out"), row)
                display.xdotool("click", "4")  # away from the user: zoom in
                display.xdotool("click", "4")
                wait_for_screen(display, lambda s: transitions(s, row) < wide, "the view to zoom in")
                narrow = transitions(wait_for_still_screen(display, "the view at rest, zoomed in"), row)
                display.xdotool("click", "5")
                display.xdotool("click", "5")
                wait_for_screen(display, lambda s: transitions(s, row) > narrow, "the view to zoom out")
            finally:
                viewer.close()

    def test_sideways_scroll_changes_nothing(self):
        with TempDir() as folder, Display(800, 600) as display:
            viewer = Viewer(display, folder)
            try:
                viewer.keys("Prior")  # zoom in a little: a scroll read as a wheel undoes it
                time.sleep(0.5)
                before = wait_for_still_screen(display, "the zoom to end")
                for button in ("6", "7", "6", "6"):
                    display.xdotool("click", button)
                time.sleep(1.5)
                after = display.screenshot()
                for row in (150, 300, 450):
                    self.assertEqual(changed_pixels(before, after, row), 0, row)
            finally:
                viewer.close()

    def test_idle_view_starts_to_drift_after_five_seconds(self):
        with TempDir() as folder, Display(640, 480) as display:
            viewer = Viewer(display, folder)
            try:
                # Pause centres the pointer, where it already is: an input
                # that changes nothing but starts the idle time afresh, which
                # the load's end started at a moment the test cannot know.
                # Where the wait for the panorama took longer than five
                # seconds (the sanitizer build on a busy machine) the drift
                # has begun: after a Pause (keys do not end it), C twice ends
                # it (Game Style again) without moving the view, and the view
                # comes to rest first.
                viewer.keys("Pause", "c", "c")
                wait_for_still_screen(display, "the view at rest")
                started = time.time()
                viewer.keys("Pause")
                first = display.screenshot()
                time.sleep(1.5)
                second = display.screenshot()
                self.assertLess(time.time() - started, 4.5, "too slow to see the resting view")
                self.assertEqual(changed_pixels(first, second, 240), 0, "the view moved at rest")
                third = wait_for_screen(display, lambda s: changed_pixels(second, s, 240) > 20,
                                        "the idle drift")
                self.assertGreater(time.time() - started, 5, "the drift started early")
                time.sleep(1)
                fourth = display.screenshot()
                self.assertGreater(changed_pixels(third, fourth, 240), 20)
            finally:
                viewer.close()


def mouse_x(x, width):
    """The horizontal steering value of a pointer at client x."""
    half = width // 2
    return (x / (half - 1) - 1) * 180 if x < half else (2 * x / (width - 1) - 1) * 180


def mouse_y(y, height):
    half = height // 2
    return (1 - y / (half - 1)) * 90 if y < half else (1 - 2 * y / (height - 1)) * 90


class MouseSteering(unittest.TestCase):
    """The view turns by what the pointer's positions give, read back from
    the debug page."""

    def text(self, display, y, line=0):
        """The line as two readings in a row agree on it: a grab can catch a
        frame half drawn."""
        last = None
        for _ in range(10):
            text = display.run([READ_TEXT, "20", str(y), "40", str(line)]).stdout
            if text == last:
                break
            last = text
        return text

    def read(self, display, y, pattern):
        line = self.text(display, y)
        found = re.search(pattern, line)
        self.assertIsNotNone(found, "debug page line %r" % line)
        return [float(v) for v in found.groups()]

    def view(self, display):
        (fov,) = self.read(display, 120, r"Field of View = (-?[\d.]+)")
        yaw, pitch = self.read(display, 100, r"Coordinate = (-?[\d.]+), (-?[\d.]+)")
        yaw_rate, pitch_rate = self.read(display, 140, r"Rotate = +(-?[\d.]+), +(-?[\d.]+)")
        return fov, yaw, pitch, yaw_rate, pitch_rate

    def jump(self, display, x, y, reading, centre):
        """Puts the pointer at (x, y) for the viewer to steer by, and returns
        reading() once the view has taken it. The viewer centres the pointer
        every frame; a move that lands between its reading of the pointer
        and the centring is swallowed (on Windows too), so such a move,
        which changes nothing at all, is made again."""
        before = reading()
        for _ in range(3):
            display.xdotool("mousemove", x, y)  # absolute: the server accelerates relative motion
            time.sleep(0.4)
            wait_for(lambda: display.run(["xdotool", "getmouselocation"]).stdout.split()[:2] ==
                     ["x:%d" % centre[0], "y:%d" % centre[1]], DEADLINE, "the pointer to be centred")
            after = reading()
            if after != before:
                return after
        return after

    def test_pointer_path_turns_the_view_by_the_formula(self):
        width, height = 800, 600
        centre = cx, cy = (width - 1) // 2, (height - 1) // 2  # where the viewer centres the pointer
        with TempDir() as folder, Display(width, height) as display:
            light = (200, 200, 200)  # plain, so that the debug text reads cleanly
            viewer = display.start([VIEWER, content.cube(folder, colours=[light] * 6)])
            try:
                wait_for_pixel(display, width // 2, height // 2, light, tolerance=8)
                for key in ("7", "0", "2", "9", "F2"):
                    display.xdotool("key", key)
                    time.sleep(0.05)
                # Ctrl+A: no idle drift, which starts five seconds after the last
                # input and would add its own turn to a reading taken late on a
                # slow machine.
                display.xdotool("keydown", "ctrl")
                time.sleep(0.1)
                display.xdotool("key", "a")
                time.sleep(0.1)
                display.xdotool("keyup", "ctrl")
                # The mouse steers once the panorama has loaded (line 17 of
                # the key definitions names the mode).
                wait_for(lambda: "(Game Style)" in self.text(display, 180, 17), DEADLINE, "Game Style")
                fov, yaw, _, _, _ = self.view(display)

                # Game Style at the default inertia 0.5: one jump adds a speed
                # that decays by 0.001 a second; the view turns by the speed
                # times 4.5 * 0.025 / ln(1000) (more by up to 18 % for frames
                # as long as the 0.05 s the step is clamped to).
                def settled_yaw():
                    time.sleep(2)
                    return self.view(display)[1]
                turned_yaw = self.jump(display, cx + 300, cy, settled_yaw, centre)
                speed = mouse_x(cx + 300, width) * fov * 2 / 9
                expected = speed * 4.5 * 0.025 / math.log(1000)
                turn = (turned_yaw - yaw + 180) % 360 - 180
                self.assertGreater(turn, expected * 0.97, "turned %.2f for %.2f" % (turn, expected))
                self.assertLess(turn, expected * 1.19, "turned %.2f for %.2f" % (turn, expected))

                # At inertia 1 (Ctrl+X twice) the speeds no longer decay: each
                # position of the path adds what the formula gives for it.
                display.xdotool("keydown", "ctrl")
                time.sleep(0.1)
                display.xdotool("key", "x")
                display.xdotool("key", "x")
                time.sleep(0.1)
                display.xdotool("keyup", "ctrl")
                time.sleep(0.3)

                def rates():
                    return self.view(display)[3:]
                yaw_rate, pitch_rate = rates()
                for dx, dy in [(300, 0), (-100, 40), (50, -120), (-250, 10)]:
                    shown_yaw_rate, shown_pitch_rate = self.jump(display, cx + dx, cy + dy, rates,
                                                                 centre)
                    added_yaw = mouse_x(cx + dx, width) * fov * 2 / 9
                    added_pitch = mouse_y(cy + dy, height) * fov * 4 / 9
                    self.assertAlmostEqual(shown_yaw_rate - yaw_rate, added_yaw,
                                           delta=abs(added_yaw) * 0.03 + 0.01, msg=(dx, dy))
                    self.assertAlmostEqual(shown_pitch_rate - pitch_rate, added_pitch,
                                           delta=abs(added_pitch) * 0.03 + 0.01, msg=(dx, dy))
                    yaw_rate, pitch_rate = shown_yaw_rate, shown_pitch_rate
                display.screenshot("mouse-steering.png")
            finally:
                stop(viewer)


class ScreenSaver(unittest.TestCase):
    def start_saver(self, folder, display):
        saver = os.path.join(folder, "x.scr")
        shutil.copy(VIEWER, saver)
        process = display.start([saver, "/s"])
        wait_for(lambda: near(display.screenshot().pixel(160, 120), GREY, 3), DEADLINE, "the screen saver")
        time.sleep(0.5)
        return process

    def test_ends_on_the_second_mouse_move_not_the_first(self):
        with TempDir() as folder, Display(320, 240) as display:
            # The window appears under the pointer, away from (0, 0): that
            # first mouse-move message must not end the screen saver.
            display.xdotool("mousemove", "10", "10")
            process = self.start_saver(folder, display)
            try:
                time.sleep(1.5)
                self.assertIsNone(process.poll(), "the first mouse move ended the screen saver")
                display.xdotool("mousemove", "150", "120")
                status, _, err = finish(process)
                self.assertEqual(status, 0, err)
            finally:
                stop(process)

    def test_a_sideways_scroll_does_not_end_it(self):
        with TempDir() as folder, Display(320, 240) as display:
            process = self.start_saver(folder, display)
            try:
                display.xdotool("click", "6")
                display.xdotool("click", "7")
                time.sleep(1)
                self.assertIsNone(process.poll())
                display.xdotool("click", "4")  # an ordinary wheel notch does
                status, _, err = finish(process)
                self.assertEqual(status, 0, err)
            finally:
                stop(process)

    def test_ends_on_any_key(self):
        for key in ("space", "slash", "Caps_Lock", "Super_L"):
            with self.subTest(key=key), TempDir() as folder, Display(320, 240) as display:
                process = self.start_saver(folder, display)
                try:
                    display.xdotool("key", key)
                    status, _, err = finish(process)
                    self.assertEqual(status, 0, err)
                finally:
                    stop(process)


if __name__ == "__main__":
    main()
