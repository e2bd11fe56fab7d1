"""The viewer's window under a real window manager (openbox, on an Xvfb of
its own): full screen is the manager's own full-screen state, Alt-Tab brings
another window over it and back, and the windowed mode (F11) is a decorated
window whose panorama follows a resize by the manager."""

import subprocess
import sys
import tempfile
import unittest

from content import cube
from harness import (DEADLINE, VIEWER, Display, TempDir, close_window, main, near, open_window, stop,
                     wait_for, wait_until)

WIDTH, HEIGHT = 1280, 800
RED, BLACK = (255, 0, 0), (0, 0, 0)


class Desktop:
    """Xvfb with openbox running on it."""

    def __init__(self):
        self.display = Display(WIDTH, HEIGHT)
        # Ready once it manages a window, not only once it has announced
        # itself. A manager that does not within the time (seen right after
        # the minimal-root test's debootstrap, in two runs side by side) is
        # started again, and what it said is shown.
        for _ in range(3):
            self.start_manager()
            if self.manages_a_window(20):
                return
            print("openbox managed no window (exit status %s; %s): %s" % (
                self.manager.poll(), self.root("_NET_CLIENT_LIST_STACKING").strip(), self.stop_manager()),
                file=sys.stderr)
        self.display.close()
        raise AssertionError("openbox never managed a window")

    def start_manager(self):
        self.log = tempfile.TemporaryFile("w+")
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.display.env,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def stop_manager(self):
        stop(self.manager)
        self.log.seek(0)
        said = self.log.read().strip()
        self.log.close()
        return said

    def manages_a_window(self, timeout):
        probe, probe_id = open_window(self.display, 0, 0, 10, 10)
        try:
            return wait_until(lambda: probe_id in self.stacking(), timeout)
        finally:
            close_window(probe)

    def close(self):
        self.stop_manager()
        self.display.close()

    def root(self, prop):
        return self.display.run(["xprop", "-root", prop]).stdout

    def stacking(self):
        """Client windows from the bottom to the top, as hex ids."""
        text = self.root("_NET_CLIENT_LIST_STACKING")
        if "#" not in text:
            return []
        return [int(w, 16) for w in text.split("#", 1)[1].replace(" ", "").strip().split(",") if w]

    def prop(self, window, name):
        return self.display.run(["xprop", "-id", str(window), name]).stdout

    def viewer_window(self):
        for w in self.stacking():
            if "_VORIT_WINDOW_CLASS(STRING)" in self.prop(w, "_VORIT_WINDOW_CLASS"):
                return w
        return None

    def geometry(self, window):
        """(x, y, width, height, override redirect) of a client window."""
        info = self.display.run(["xwininfo", "-id", str(window)]).stdout
        fields = {}
        for line in info.splitlines():
            if ":" in line:
                key, value = line.split(":", 1)
                fields[key.strip()] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]),
                fields["Override Redirect State"] == "yes")

    def full_screen(self, window):
        return "_NET_WM_STATE_FULLSCREEN" in self.prop(window, "_NET_WM_STATE")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()


class WindowManager(unittest.TestCase):
    def start_viewer(self, desktop, folder):
        viewer = desktop.display.start([VIEWER, cube(folder, edge=64)])
        wait_for(lambda: desktop.viewer_window() is not None, DEADLINE, "the viewer's window")
        wait_for(lambda: near(desktop.display.screenshot().centre(), RED, 10), DEADLINE, "the panorama")
        return viewer, desktop.viewer_window()

    def test_full_screen_is_the_managers_state_and_alt_tab_goes_to_another_window_and_back(self):
        with TempDir() as folder, Desktop() as desktop:
            other, other_id = open_window(desktop.display, 100, 100, 300, 200)
            viewer = None
            try:
                wait_for(lambda: other_id in desktop.stacking(), DEADLINE, "the other window")
                viewer, window = self.start_viewer(desktop, folder)
                wait_for(lambda: desktop.full_screen(window), DEADLINE, "_NET_WM_STATE_FULLSCREEN")
                wait_for(lambda: desktop.geometry(window)[:4] == (0, 0, WIDTH, HEIGHT), DEADLINE,
                         "the window to cover the screen")
                self.assertFalse(desktop.geometry(window)[4], "override-redirect")
                self.assertEqual(desktop.stacking()[-1], window, "the viewer starts on top")
                desktop.display.screenshot("window-manager-full-screen.png")

                desktop.display.xdotool("key", "alt+Tab")
                wait_for(lambda: desktop.stacking()[-1] == other_id, DEADLINE, "the other window on top")
                # The other window is black; openbox places it where it likes.
                ox, oy, ow, oh, _ = desktop.geometry(other_id)
                inside = (ox + ow // 2, oy + oh // 2)
                try:
                    wait_for(lambda: near(desktop.display.screenshot().pixel(*inside), BLACK, 10),
                             10, "the other window to show over the viewer")
                finally:
                    desktop.display.screenshot("window-manager-alt-tab.png")

                # Back again, the viewer is full screen as before.
                desktop.display.xdotool("key", "alt+Tab")
                wait_for(lambda: desktop.stacking()[-1] == window, DEADLINE, "the viewer on top again")
                self.assertTrue(desktop.full_screen(window))
                self.assertEqual(desktop.geometry(window)[:4], (0, 0, WIDTH, HEIGHT))
                wait_for(lambda: not near(desktop.display.screenshot().pixel(*inside), BLACK, 10),
                         10, "the viewer over the other window")
                self.assertIsNone(viewer.poll())
            finally:
                if viewer:
                    stop(viewer)
                close_window(other)

    def test_windowed_mode_is_a_decorated_window_whose_panorama_follows_a_resize(self):
        with TempDir() as folder, Desktop() as desktop:
            viewer, window = self.start_viewer(desktop, folder)
            try:
                wait_for(lambda: desktop.full_screen(window), DEADLINE, "_NET_WM_STATE_FULLSCREEN")
                desktop.display.xdotool("key", "F11")
                wait_for(lambda: not desktop.full_screen(window), DEADLINE, "the window to leave full screen")
                # Two thirds of the screen, centred (its frame around it), once
                # the manager has placed it.
                def placed():
                    x, y, width, height, _ = desktop.geometry(window)
                    return ((width, height) == (WIDTH * 2 // 3, HEIGHT * 2 // 3) and
                            x >= WIDTH // 6 and y >= HEIGHT // 6)
                wait_for(placed, DEADLINE, "the window's place")
                frame = desktop.prop(window, "_NET_FRAME_EXTENTS").split("=")[-1]
                self.assertGreater(int(frame.split(",")[2]), 5, "a title bar: %s" % frame)

                # The window manager resizes it; a wheel notch shows the zoom
                # indicator, which stands at the bottom right of the new size
                # (of the old picture stretched it would stand elsewhere).
                # Asked again while the size is not there yet: a request that
                # meets the manager still settling the window after leaving full
                # screen can be dropped (seen once on a clean CI machine).
                sizes = []

                def resized():
                    sizes.append(desktop.geometry(window)[2:4])
                    if sizes[-1] == (500, 700):
                        return True
                    if len(sizes) % 20 == 1:
                        desktop.display.xdotool("windowsize", window, 500, 700)
                    return False
                if not wait_until(resized, DEADLINE):
                    self.fail("the window never took the new size; sizes seen: %s" % sorted(set(sizes)))
                x, y, _, _, _ = desktop.geometry(window)
                desktop.display.xdotool("mousemove", x + 250, y + 350)
                desktop.display.xdotool("click", "4")
                zoom_box = (x + 500 - 76, y + 700 - 63, x + 500 - 5, y + 700 - 33)

                def zoom_box_shown():
                    shot = desktop.display.screenshot()
                    left, top, right, bottom = zoom_box
                    return sum(1 for py in range(top, bottom) for px in range(left, right)
                               if sum(shot.pixel(px, py)) < 180) > 1500
                try:
                    wait_for(zoom_box_shown, DEADLINE, "the zoom indicator at the window's new size")
                finally:
                    desktop.display.screenshot("window-manager-resized.png")

                desktop.display.xdotool("key", "F11")
                wait_for(lambda: desktop.full_screen(window), DEADLINE, "full screen again")
                wait_for(lambda: desktop.geometry(window)[:4] == (0, 0, WIDTH, HEIGHT), DEADLINE,
                         "the window to cover the screen again")
                self.assertIsNone(viewer.poll())
            finally:
                stop(viewer)


if __name__ == "__main__":
    main()
