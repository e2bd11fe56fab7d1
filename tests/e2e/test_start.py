"""Start-up: the empty scene, earlier instances, run modes and the size check."""

import os
import shutil
import subprocess
import time
import unittest

from content import CUBE_COLOURS, cube, viewer_with
from harness import (DEADLINE, GREY, PACK, VIEWER, Display, TempDir, answer_message_box, close_window, finish,
                     main, near, open_window, stop, wait_for, wait_for_pixel)


class EmptyScene(unittest.TestCase):
    def test_without_arguments_the_whole_screen_is_light_grey(self):
        with Display(800, 600) as display:
            viewer = display.start([VIEWER])
            try:
                wait_for_pixel(display, 400, 300, GREY)
                shot = display.screenshot("empty-scene.png")
                for x, y in [(0, 0), (799, 0), (0, 599), (799, 599), (400, 300), (123, 456)]:
                    self.assertEqual(shot.pixel(x, y), GREY, (x, y))
            finally:
                viewer.terminate()
            status, _, err = finish(viewer)
            self.assertEqual(status, 0, err)

    def test_the_title_reads_right_in_both_properties(self):
        # WM_NAME is Latin-1 text (STRING), _NET_WM_NAME UTF-8: xprop shows
        # both in the terminal's UTF-8.
        with Display(640, 480) as display:
            viewer = display.start([VIEWER])
            try:
                wait_for_pixel(display, 320, 240, GREY)
                window = display.windows_titled("Vorit")[0]
                names = subprocess.run(["xprop", "-id", window, "WM_NAME", "_NET_WM_NAME"],
                                       env=dict(display.env, LC_ALL="C.UTF-8"), capture_output=True,
                                       text=True).stdout
                self.assertEqual(names, 'WM_NAME(STRING) = "360x180\u00b0 Vorit"\n'
                                        '_NET_WM_NAME(UTF8_STRING) = "360x180\u00b0 Vorit"\n')
            finally:
                stop(viewer)

    def test_alt_f4_closes_the_viewer(self):
        with Display(640, 480) as display:
            viewer = display.start([VIEWER])
            try:
                wait_for_pixel(display, 320, 240, GREY)
                display.xdotool("key", "alt+F4")
                status, _, err = finish(viewer)
                self.assertEqual(status, 0, err)
            finally:
                stop(viewer)

    def test_a_second_start_closes_the_first(self):
        with Display(640, 480) as display:
            first = display.start([VIEWER])
            wait_for_pixel(display, 320, 240, GREY)
            second = display.start([VIEWER])
            try:
                status, _, err = finish(first)
                self.assertEqual(status, 0, err)
                wait_for_pixel(display, 320, 240, GREY)
                self.assertIsNone(second.poll())
            finally:
                stop(second)


class NoDisplay(unittest.TestCase):
    def test_says_so_and_exits_with_1_at_once(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        for extra in ({}, {"DISPLAY": ":999"}):
            result = subprocess.run([VIEWER], env=dict(env, **extra), capture_output=True, text=True,
                                    timeout=DEADLINE)
            self.assertEqual(result.returncode, 1, extra)
            self.assertIn("no display found", result.stderr, extra)


class ScreenSaverCommands(unittest.TestCase):
    def test_configuration_request_ends_at_once(self):
        with TempDir() as folder, Display(320, 240) as display:
            saver = os.path.join(folder, "PANO.SCR")
            shutil.copy(VIEWER, saver)
            for line in (["-c"], ["/c"], ["C"]):
                result = display.run([saver] + line, timeout=DEADLINE)
                self.assertEqual(result.returncode, 0, line)



class ForeignWindows(unittest.TestCase):
    """The viewer drawing into a window it did not create."""

    @staticmethod
    def window_pixel(window, x, y):
        """The window's own pixel value (alpha in the top byte at depth 32)."""
        window.stdin.write("pixel %d %d\n" % (x, y))
        window.stdin.flush()
        return int(window.stdout.readline(), 16)

    def test_preview_draws_into_its_window_and_ends_when_it_is_hidden(self):
        for depth in (24, 32):
            with self.subTest(depth=depth), TempDir() as folder, Display(640, 480) as display:
                saver = os.path.join(folder, "x.scr")
                shutil.copy(VIEWER, saver)
                pane, xid = open_window(display, 100, 100, 200, 150, depth)
                viewer = display.start([saver, "--root", "--window-id", hex(xid)])
                try:
                    wait_for_pixel(display, 200, 175, GREY)
                    shot = display.screenshot("preview-%d.png" % depth)
                    self.assertEqual(shot.pixel(101, 101), GREY)
                    self.assertEqual(shot.pixel(298, 248), GREY)
                    self.assertEqual(shot.pixel(50, 50), (0, 0, 0))  # nothing outside the pane
                    self.assertEqual(display.shown_windows_titled("Vorit"), [])  # its own stays hidden
                    if depth == 32:
                        self.assertEqual(self.window_pixel(pane, 100, 75), 0xFFE5E5E5)
                    pane.stdin.write("unmap\n")
                    pane.stdin.flush()
                    status, _, err = finish(viewer)
                    self.assertEqual(status, 0, err)
                finally:
                    stop(viewer)
                    close_window(pane)

    def test_a_later_start_closes_an_adopted_viewer(self):
        for args, env in ((["--root"], "XSCREENSAVER_WINDOW"), (["--root", "--window-id"], None)):
            with self.subTest(args=args), TempDir() as folder, Display(640, 480) as display:
                saver = os.path.join(folder, "x.scr")
                shutil.copy(VIEWER, saver)
                pane, xid = open_window(display, 0, 0, 320, 240)
                if env:
                    adopted = display.start([saver] + args, env={env: hex(xid)})
                else:
                    adopted = display.start([saver] + args + [hex(xid)])
                later = None
                try:
                    wait_for_pixel(display, 160, 120, GREY)
                    later = display.start([VIEWER])
                    status, _, err = finish(adopted)
                    self.assertEqual(status, 0, err)
                    wait_for_pixel(display, 500, 400, GREY)  # the later viewer, full screen
                finally:
                    stop(adopted)
                    if later:
                        stop(later)
                    close_window(pane)

    def test_xscreensaver_window_is_drawn_into_full_screen(self):
        # xscreensaver gives OpenGL programs a 32-bit window with alpha: the
        # picture must be drawn into that visual, and be opaque there.
        for depth in (24, 32):
            with self.subTest(depth=depth), TempDir() as folder, Display(640, 480) as display:
                saver = os.path.join(folder, "x.scr")
                shutil.copy(VIEWER, saver)
                screen, xid = open_window(display, 0, 0, 640, 480, depth)
                viewer = display.start([saver, "--root"], env={"XSCREENSAVER_WINDOW": hex(xid)})
                try:
                    wait_for_pixel(display, 320, 240, GREY)
                    shot = display.screenshot("xscreensaver-window-%d.png" % depth)
                    self.assertEqual(shot.pixel(0, 0), GREY)
                    self.assertEqual(shot.pixel(639, 479), GREY)
                    if depth == 32:
                        self.assertEqual(self.window_pixel(screen, 320, 240), 0xFFE5E5E5)
                    self.assertEqual(display.shown_windows_titled("Vorit"), [])
                    viewer.terminate()  # how xscreensaver ends a hack
                    status, _, err = finish(viewer)
                    self.assertEqual(status, 0, err)
                finally:
                    stop(viewer)
                    close_window(screen)

    def test_a_window_id_that_names_no_window_is_refused_with_1(self):
        # 123456 and 0 name no window; "", "abc" and "-5" are no window ids.
        starts = [(["--root", "--window-id", value], {}) for value in ("123456", "", "abc", "0", "-5")]
        starts += [(["--root"], {"XSCREENSAVER_WINDOW": value}) for value in ("123456", "0", "abc")]
        starts += [(["/p", "123456"], {})]
        with TempDir() as folder, Display(320, 240) as display:
            saver = os.path.join(folder, "x.scr")
            shutil.copy(VIEWER, saver)
            for args, env in starts:
                with self.subTest(args=args, env=env):
                    result = subprocess.run([saver] + args, env=dict(display.env, **env),
                                            capture_output=True, text=True, timeout=DEADLINE)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertRegex(result.stderr, r"^Vorit: .*(window id|names no window|"
                                     r"does not exist)\n$")
                    self.assertEqual(display.windows_titled("Vorit"), [])

    def test_a_host_window_destroyed_while_the_viewer_draws_ends_it_with_0(self):
        # xscreensaver destroys its window when it deactivates, sometimes
        # before it ends the program; the settings destroy their preview pane.
        with TempDir() as folder, Display(640, 480) as display:
            saver = viewer_with(folder, cube(folder, edge=1024), "x.scr")
            for args, env, moment in (
                    (["--root"], "XSCREENSAVER_WINDOW", "first frame"),
                    (["--root"], "XSCREENSAVER_WINDOW", "panorama shown"),
                    (["--root", "--window-id"], None, "first frame"),
                    (["--root", "--window-id"], None, "panorama shown")):
                with self.subTest(args=args, moment=moment):
                    pane, xid = open_window(display, 0, 0, 320, 240, 32)
                    if env:
                        viewer = display.start([saver] + args, env={env: hex(xid)})
                    else:
                        viewer = display.start([saver] + args + [hex(xid)])
                    try:
                        if moment == "first frame":
                            wait_for(lambda: display.screenshot().pixel(160, 120) != (0, 0, 0), DEADLINE,
                                     "the viewer's first frame")
                        else:
                            wait_for(lambda: any(near(display.screenshot().pixel(160, 120), c, 10)
                                                 for c in CUBE_COLOURS[:5]), DEADLINE, "the panorama")
                        close_window(pane)
                        status, _, err = finish(viewer)
                        self.assertEqual(status, 0, err)
                        self.assertEqual(processes_running(saver), [])
                    finally:
                        stop(viewer)


def processes_running(path):
    """Processes whose command line names path."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if path.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def pack_viewer(folder, name):
    body = os.path.join(folder, "360.pan")
    with open(body, "w") as f:
        f.write('"A" 0 0 30 "B" 0 0 80\n')
    out = os.path.join(folder, name)
    subprocess.run([PACK, "build", "--viewer", VIEWER, "--out", out, body], check=True)
    return out


class SizeCheck(unittest.TestCase):
    def check(self, change, text):
        with TempDir() as folder, Display(640, 480) as display:
            viewer = pack_viewer(folder, "viewer.exe")
            change(viewer)
            process = display.start([viewer])
            status, err = answer_message_box(display, process)
            self.assertEqual(status, 1)
            self.assertIn(text, err)

    def test_one_byte_short_is_an_incomplete_download(self):
        def cut(path):
            with open(path, "r+b") as f:
                f.truncate(os.path.getsize(path) - 1)
        self.check(cut, "Incomplete download.")

    def test_one_byte_long_is_bigger_than_expected(self):
        def grow(path):
            with open(path, "ab") as f:
                f.write(b"x")
        self.check(grow, "Bigger file than expected.")

    def test_sigterm_during_the_message_box_ends_the_viewer_and_its_box(self):
        with TempDir() as folder, Display(640, 480) as display:
            viewer = pack_viewer(folder, "viewer.exe")
            with open(viewer, "r+b") as f:
                f.truncate(os.path.getsize(viewer) - 1)
            process = display.start([viewer])
            try:
                wait_for(lambda: display.windows_titled("Vorit"), DEADLINE, "the message box")
                time.sleep(0.5)
                process.terminate()  # as xscreensaver ends its programs
                status, _, err = finish(process)
                self.assertEqual(status, 0, err)
                wait_for(lambda: not display.windows_titled("Vorit"), DEADLINE, "the box to go")
            finally:
                stop(process)

    def test_exact_length_starts(self):
        with TempDir() as folder, Display(640, 480) as display:
            viewer = display.start([pack_viewer(folder, "viewer.exe")])
            try:
                wait_for_pixel(display, 320, 240, GREY)
            finally:
                stop(viewer)


if __name__ == "__main__":
    main()
