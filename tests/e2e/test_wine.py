"""The Windows viewer (cross-built, VORIT_WIN_EXE) under Wine on its own Xvfb,
with default settings: the empty scene and instances replacing each other, a
packed panorama with its overlay, a picture that is no panorama refused, F5
(the places folder, the screen saver, the browser, the registry, "System.ini"
and the shortcut), looking around with mouse and arrow keys, the advanced
keys, a tour link, a cut payload, damaged and grey-scale content (the same
picture as the Linux build), and the screen-saver run modes."""

import glob
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from content import (BLUE, CUBE_COLOURS, RED, cube, damage_first_tile, grey_cube,  # noqa: E402
                     viewer_with)
from harness import (BUILD, DEADLINE, GREY, PACK, VIEWER, Display, click_until_it_leaves,  # noqa: E402
                     dismiss_message_box, near, stop, wait_for, wait_until)
from test_interaction import READ_TEXT, changed_pixels, dark_pixels, make_faces  # noqa: E402

WIN_EXE = os.environ.get("VORIT_WIN_EXE", "")
SOURCE = os.environ.get("VORIT_SOURCE", os.path.join(os.path.dirname(__file__), "../.."))
WIN_WINDOW = os.path.join(os.path.dirname(WIN_EXE), "vorit-winwindow.exe")
WINE_DIR = os.path.join(BUILD, "wine")
TITLE = "360x180\u00b0 Vorit"
# The viewer starts in a 16-bit display mode, which Wine emulates: the grey
# comes back through 5-6-5 (229 -> 230 or 231).
GREY_TOLERANCE = 3
TOUR = '"A" 0 0 30 "B" 0 0 80\n"B" 0 0 30 "A" 0 0 80\n'


def wine_env(display):
    home = os.path.join(WINE_DIR, "home")
    os.makedirs(os.path.join(home, "Desktop"), exist_ok=True)
    return dict(display.env, HOME=home, WINEPREFIX=os.path.join(WINE_DIR, "prefix"),
                WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                MESA_SHADER_CACHE_DIR=os.path.join(WINE_DIR, "mesa"))


def ensure_prefix(env):
    """The prefix is made once per build folder (wineboot takes 10-15 s)."""
    if os.path.exists(os.path.join(env["WINEPREFIX"], "system.reg")):
        return
    subprocess.run(["wine", "wineboot", "-i"], env=env, capture_output=True, timeout=180, check=True)
    subprocess.run(["wineserver", "-w"], env=env, timeout=60)


def viewer_windows(display):
    """The viewer's top-level windows: Wine names the X class after the program."""
    found = display.run(["xdotool", "search", "--class", "vorit"]).stdout.split()
    return [w for w in found if display.run(["xdotool", "getwindowname", w]).stdout.strip() == TITLE]


def samples(shot, step=20, margin=0):
    return [shot.pixel(x, y) for y in range(margin + step // 2, shot.height - margin, step)
            for x in range(margin + step // 2, shot.width - margin, step)]


def output_of(process):
    """What a viewer that has ended wrote: Wine's go to a file (see
    WineCase.start), the Linux viewer's to pipes."""
    if hasattr(process, "log"):
        process.log.seek(0)
        return process.log.read()
    out, err = process.communicate()
    return out + err


def assert_running(process):
    if process.poll() is not None:
        raise AssertionError("viewer ended early (%d): %s" % (process.returncode, output_of(process)))


def settled_shot(display, process):
    """The screen once two shots half a second apart agree, from a while
    after the viewer's window appeared (the viewer may show nothing but
    black: all tiles missing; so may Wine for seconds before the window)."""
    deadline = time.time() + DEADLINE
    while not display.shown_windows_titled(TITLE):
        assert_running(process)
        if time.time() > deadline:
            raise AssertionError("the viewer's window never appeared")
        time.sleep(0.2)
    time.sleep(3)
    deadline = time.time() + DEADLINE
    previous = display.screenshot()
    while time.time() < deadline:
        time.sleep(0.5)
        assert_running(process)
        shot = display.screenshot()
        if samples(shot) == samples(previous):
            return shot
        previous = shot
    raise AssertionError("the screen never settled")


@unittest.skipUnless(WIN_EXE and os.path.isfile(WIN_EXE),
                     "VORIT_WIN_EXE is not set to the cross-built vorit.exe: Windows viewer not tested")
@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "wine is not installed")
class WineCase(unittest.TestCase):
    WIDTH, HEIGHT = 800, 600

    def setUp(self):
        self.display = Display(self.WIDTH, self.HEIGHT)
        self.env = wine_env(self.display)
        ensure_prefix(self.env)
        self.run_dir = os.path.join(WINE_DIR, "run")
        shutil.rmtree(self.run_dir, ignore_errors=True)
        os.makedirs(self.run_dir)
        self.viewer = os.path.join(self.run_dir, "vorit.exe")
        shutil.copyfile(WIN_EXE, self.viewer)
        self.processes = []
        self.start_desktop()

    def start_desktop(self):
        """Wine's desktop, up before the test's first program: a program
        starts it with its first window and waits 10 s for it, after which
        the program has no desktop and CreateWindowEx fails. On a loaded
        machine the desktop can take longer; here a small window is made
        until one is, and kept until the test's first program has started,
        so that the server and its desktop stay."""
        self.desktop_pane = None

        def window_made():
            pane = WineCase.start(self, WIN_WINDOW, "0", "0", "1", "1")  # as itself, in the shared prefix
            made = wait_until(lambda: self.output(pane).strip().isdigit() or pane.poll() is not None,
                              DEADLINE) and self.output(pane).strip().isdigit()
            if made:
                self.desktop_pane = pane
            else:
                stop(pane)
            return made
        wait_for(window_made, DEADLINE, "Wine's desktop")

    def end_server(self):
        # Ended, and waited for: a program that starts while the last
        # server is still going away would meet it half gone.
        def ended():
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=DEADLINE)
            try:
                subprocess.run(["wineserver", "-w"], env=self.env, timeout=10)
                return True
            except subprocess.TimeoutExpired:  # a program that was starting made a new one
                return False
        wait_for(ended, DEADLINE, "the Wine server to end")

    def restart_server(self):
        """Every Windows program ended, and a fresh server with its desktop."""
        self.end_server()
        self.start_desktop()

    def tearDown(self):
        self.end_server()
        for process in self.processes:
            try:
                process.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            process.log.close()
        self.display.close()

    # Output goes to a file, not a pipe: the wineserver that the first
    # program starts inherits the pipe and would keep it open.
    def start(self, *args):
        log = open(os.path.join(self.run_dir, "output-%d.txt" % len(self.processes)), "w+",
                   encoding="utf-8", errors="replace")
        process = subprocess.Popen(["wine"] + list(args), env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT, cwd=self.run_dir)
        process.log = log
        self.processes.append(process)
        if getattr(self, "desktop_pane", None):
            stop(self.desktop_pane)  # the program has come: the server stays for it
            self.desktop_pane = None
        return process

    output = staticmethod(output_of)
    alive = staticmethod(assert_running)

    def wait_for_centre(self, process, colour, tolerance, what, timeout=DEADLINE):
        def shown():
            self.alive(process)
            return near(self.display.screenshot().centre(), colour, tolerance)
        wait_for(shown, timeout, what)

    def wait_for_front(self, process):
        self.wait_for_centre(process, RED, 40, "the cube's red front at the centre")

    def assert_ended(self, process, code, timeout=DEADLINE):
        process.wait(timeout=timeout)
        self.assertEqual(process.returncode, code, self.output(process))

    def packed(self, panorama, name="360_Test.exe", items=()):
        return viewer_with(self.run_dir, panorama, name, viewer=self.viewer, items=items)

    def keys(self, *names):
        for name in names:
            self.display.xdotool("key", name)
            time.sleep(0.05)


class Start(WineCase):
    def test_empty_scene_and_instances_replacing_each_other(self):
        first = self.start(self.viewer)
        self.wait_for_centre(first, GREY, GREY_TOLERANCE, "the empty light-grey scene")
        shot = self.display.screenshot(save_as="wine-empty.png")
        for x, y in [(5, 5), (794, 594), (400, 300)]:
            self.assertTrue(near(shot.pixel(x, y), GREY, GREY_TOLERANCE), (x, y, shot.pixel(x, y)))
        # Class and title arrive in the ANSI code page and must be one window.
        self.assertEqual(len(viewer_windows(self.display)), 1)

        # A second viewer closes the first (WM_CLOSE, exit 0) and takes over.
        second = self.start(self.viewer)
        self.assert_ended(first, 0)
        self.wait_for_centre(second, GREY, GREY_TOLERANCE, "the empty light-grey scene")
        self.assertEqual(len(viewer_windows(self.display)), 1)

        # A configuration request of the screen saver closes every viewer
        # first and then ends at once with 0.
        saver = os.path.join(self.run_dir, "closer.scr")
        shutil.copyfile(WIN_EXE, saver)
        self.assert_ended(self.start(saver, "/c"), 0)
        self.assert_ended(second, 0)
        wait_for(lambda: not viewer_windows(self.display), DEADLINE, "the viewer's window to go")

    def test_packed_panorama_shows_its_front(self):
        process = self.start(self.packed(cube(self.run_dir, edge=256), "360_Cube.exe"))
        self.wait_for_front(process)

        # The overlay through Direct3D 7's masked drawing: the dark product
        # plate at the top right.
        def plate():
            shot = self.display.screenshot()
            return sum(1 for y in range(14, 32) for x in range(660, 780)
                       if max(shot.pixel(x, y)) < 60) > 1000
        wait_for(plate, DEADLINE, "the corner plate")
        self.display.screenshot(save_as="wine-cube.png")

    def test_f5_saves_registers_and_makes_the_shortcut(self):
        system = os.path.join(self.env["WINEPREFIX"], "drive_c", "windows", "system32")
        shutil.rmtree(os.path.join(system, "voritler"), ignore_errors=True)
        saver = os.path.join(system, TITLE + ".scr")
        if os.path.exists(saver):
            os.remove(saver)
        panorama = cube(self.run_dir, edge=128)
        viewer = viewer_with(self.run_dir, panorama, "360_Cube.exe", viewer=self.viewer)
        # A program that a download brought along, named as the system's own.
        control = os.path.join(self.run_dir, "CONTROL.EXE")
        shutil.copyfile(os.path.join(os.path.dirname(WIN_EXE), "vorit-winmarker.exe"), control)
        process = self.start(viewer)

        self.wait_for_front(process)
        self.display.xdotool("mousemove", 400, 300)
        self.display.xdotool("key", "F5")
        # The system's control.exe takes over; the viewer ends as soon as it
        # has started it, and the one beside the viewer never runs.
        self.assert_ended(process, 0)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)
        self.assertFalse(os.path.exists(control + ".ran"), "the CONTROL.EXE beside the viewer ran")

        with open(viewer, "rb") as f:
            original = f.read()
        with open(os.path.join(system, "voritler", "360_Cube.exe"), "rb") as f:
            self.assertEqual(f.read(), original)
        offset = int(re.search(rb"GEBATAD_(\d{8})", original).group(1))
        count = int.from_bytes(original[offset:offset + 4], "little")
        sizes = [int.from_bytes(original[offset + 4 + 4 * i:offset + 8 + 4 * i], "little")
                 for i in range(count)]
        with open(saver, "rb") as f:
            saved = f.read()
        self.assertEqual(len(saved), offset + 4 + 264 * (count - 1) + sum(sizes[:-1]))
        with open(os.path.join(system, "voritler", TITLE + ".exe"), "rb") as f:
            self.assertEqual(f.read(), saved)

        desktop = self.reg_query(r"HKCU\Control Panel\Desktop")
        short = re.search(r"SCRNSAVE\.EXE\s+REG_SZ\s+(\S+)", desktop).group(1)
        self.assertTrue(short.upper().startswith("C:\\WINDOWS\\SYSTEM32\\"), desktop)
        self.assertTrue(short.upper().endswith(".SCR"), desktop)
        self.assertRegex(desktop, r"ScreenSaveActive\s+REG_SZ\s+1")
        # The policy key is opened, never created.
        self.assertNotIn("SCRNSAVE", self.reg_query(
            r"HKCU\Software\Policies\Microsoft\Windows\Control Panel\Desktop"))
        with open(os.path.join(self.env["WINEPREFIX"], "drive_c", "windows", "system.ini"),
                  encoding="latin-1") as f:
            ini = f.read()
        self.assertRegex(ini, r"(?is)\[boot\][^\[]*SCRNSAVE\.EXE=" + re.escape(short))

        links = [path for pattern in [os.path.join(self.env["HOME"], "Desktop", "*.lnk"),
                                      os.path.join(self.env["WINEPREFIX"], "drive_c", "users", "*",
                                                   "Desktop", "*.lnk")]
                 for path in glob.glob(pattern)]
        self.assertTrue(links, "no shortcut on the desktop")
        self.assertEqual({os.path.basename(link) for link in links}, {TITLE + ".lnk"})
        with open(links[0], "rb") as f:
            link = f.read()
        target = "voritler\\" + TITLE + ".exe"
        # In the ANSI code page (UTF-8 where the manifest's request is granted, as
        # Wine does) or in UTF-16.
        self.assertTrue(any(target.encode(c) in link for c in ("cp1254", "utf-8", "utf-16-le")))

    def reg_query(self, key):
        result = subprocess.run(["wine", "reg", "query", key], env=self.env, capture_output=True,
                                text=True, timeout=60)
        return result.stdout

    def test_picture_that_is_no_panorama_gets_the_message_and_exit_status_1(self):
        photo = os.path.join(self.run_dir, "flat.jpg")
        subprocess.run(["convert", "-size", "600x400", "xc:red", photo], check=True)
        process = self.start(self.viewer, "flat.jpg")

        def box():
            self.alive(process)
            return self.display.windows_titled("Vorit")
        wait_for(box, DEADLINE, "the message box")
        self.display.screenshot(save_as="wine-photo.png")
        for window in self.display.windows_titled("Vorit"):
            self.display.xdotool("key", "--window", window, "Return")
        self.assert_ended(process, 1)
        self.assertIn("600 x 400 pixels is not 2:1", self.output(process))
        self.assertFalse(viewer_windows(self.display))

    def test_a_file_that_shows_nothing_gets_a_message_and_exit_status_1(self):
        with open(os.path.join(self.run_dir, "notes.360"), "w") as f:
            f.write("shopping: bread, milk\n")
        with open(os.path.join(self.run_dir, "lonely.pan"), "w") as f:
            f.write('"Nowhere" 0 0 30 "Else" 0 0 80\n')
        os.mkdir(os.path.join(self.run_dir, "somedir"))
        cases = [("nosuch.360", "No such file or directory"),
                 ("somedir", "it is a folder, not a file"),
                 ("notes.360", "it is not a panorama"),
                 ("lonely.pan", 'its first area "Nowhere" has no panorama beside it')]
        for name, reason in cases:
            with self.subTest(name):
                process = self.start(self.viewer, name)

                def box():
                    self.alive(process)
                    return self.display.windows_titled("Vorit")
                wait_for(box, DEADLINE, "the message box")
                dismiss_message_box(self.display)
                self.assert_ended(process, 1)
                self.assertIn("%s cannot be opened:\n%s" % (name, reason),
                              self.output(process).replace("\r\n", "\n"))
                self.assertFalse(viewer_windows(self.display))


class CheckedCube(WineCase):
    """A checkered cube, so that any turn of the view changes the picture."""

    def checks(self):
        out = os.path.join(self.run_dir, "checks.360")
        if not os.path.exists(out):
            subprocess.run([PACK, "panorama", "--faces"] + make_faces(self.run_dir) + ["--out", out],
                           check=True, capture_output=True)
        return out

    def start_checks(self):
        # The pointer rests where the window will be, so that keys reach it.
        self.display.xdotool("mousemove", self.WIDTH // 2, self.HEIGHT // 2)
        process = self.start(self.packed(self.checks()))
        self.wait_for_checks(process, "the panorama")
        # Ctrl+A: no idle rotation, which would start turning five seconds
        # after the last input, while the tests wait for the view to stop.
        self.display.xdotool("key", "ctrl+a")
        time.sleep(1)  # the other faces
        self.display.screenshot(save_as="wine-checks.png")
        return process

    def wait_for_checks(self, process, what):
        """Neither the empty scene nor the black of a screen without the viewer."""
        def shown():
            self.alive(process)
            centre = self.display.screenshot().centre()
            return not near(centre, GREY, GREY_TOLERANCE) and max(centre) > 30
        wait_for(shown, DEADLINE, what)



class Looking(CheckedCube):
    def assert_turned_then_stopped(self, before, what):
        # Mouse-look velocity decays to a thousandth each second: after two
        # and a half the rest of the turn is far below a pixel, even when the
        # last input reached the viewer late. Frames queued behind the screen
        # would go on turning for longer.
        row = self.HEIGHT // 2
        time.sleep(2.5)
        after_input = self.display.screenshot()
        time.sleep(1)
        later = self.display.screenshot()
        self.assertGreater(changed_pixels(before, after_input, row), 20, what + " did not turn the view")
        self.assertEqual(changed_pixels(after_input, later, row), 0,
                         what + ": the view went on turning after the input stopped")

    def test_mouse_look_stops_when_the_mouse_stops(self):
        process = self.start_checks()
        before = self.display.screenshot()
        for _ in range(10):
            self.display.xdotool("mousemove_relative", "--", 25, 4)
            time.sleep(0.03)
        self.assert_turned_then_stopped(before, "the mouse")
        self.alive(process)

    def test_arrow_keys_turn_the_view_while_held(self):
        process = self.start_checks()
        before = self.display.screenshot()
        self.display.xdotool("keydown", "Left")
        time.sleep(0.6)
        self.display.xdotool("keyup", "Left")
        self.assert_turned_then_stopped(before, "the Left key")
        self.alive(process)

    def assert_same_text_as_linux(self, shot):
        """The key definitions' fixed lines, drawn with the baked font by both
        builds, cover the same pixels."""
        viewer = viewer_with(self.run_dir, self.checks(), "360_Linux.exe", viewer=VIEWER)
        with Display(self.WIDTH, self.HEIGHT) as display:
            process = display.start([viewer])
            try:
                wait_for(lambda: max(display.screenshot().centre()) > 30, DEADLINE, "the Linux viewer")
                time.sleep(1)
                for key in ["7", "0", "2", "9", "F2"]:
                    display.xdotool("key", key)
                    time.sleep(0.05)
                wait_for(lambda: dark_pixels(display.screenshot(), 20, 180, 500, 260) > 200, DEADLINE,
                         "the Linux viewer's debug page")
                time.sleep(0.5)  # a frame more, with every line drawn
                linux = display.screenshot(save_as="linux-debug-page.png")
            finally:
                stop(process)

        def dark(s):
            return {(x, y) for y in range(180, 300) for x in range(20, 480) if max(s.pixel(x, y)) < 60}
        ours, theirs = dark(shot), dark(linux)
        self.assertGreater(len(theirs), 500)
        self.assertLess(len(ours ^ theirs), len(theirs) // 10,
                        "the debug text differs from the Linux build's")

    def test_advanced_keys_after_the_unlock_code(self):
        process = self.start_checks()
        self.keys("F2")
        time.sleep(0.5)
        # Left of x = 80 the overlay draws a round icon of its own.
        self.assertEqual(dark_pixels(self.display.screenshot(), 80, 20, 400, 160), 0,
                         "F2 worked without the unlock code")
        self.keys("7", "0", "2", "9", "F2")
        wait_for(lambda: dark_pixels(self.display.screenshot(), 20, 180, 500, 260) > 200, DEADLINE,
                 "the debug page")
        time.sleep(0.5)  # a frame more, with every line drawn
        shot = self.display.screenshot(save_as="wine-debug-page.png")
        # Status lines at the top left, key definitions below them, in the
        # baked font: as many dark pixels as the Linux build draws.
        self.assertGreater(dark_pixels(shot, 20, 20, 400, 36), 50)
        self.assertGreater(dark_pixels(shot, 20, 180, 500, 260), 200)
        self.assertGreater(dark_pixels(shot, 392, 288, 408, 302), 5)  # the centre cross
        self.keys("F2")
        time.sleep(0.5)
        self.assertEqual(dark_pixels(self.display.screenshot(), 80, 20, 400, 160), 0)
        self.assert_same_text_as_linux(shot)
        # Keys that build a new context: windowed, next device (and back to
        # full screen); the panorama comes back each time.
        for key in ["w", "n", "w"]:
            self.keys(key)
            time.sleep(1)
            self.wait_for_checks(process, "the panorama after " + key)
        self.alive(process)


class DisplayChanges(CheckedCube):
    WIDTH, HEIGHT = 1000, 700

    def test_a_refused_display_change_leaves_the_viewer_as_it_was(self):
        # Plain Xvfb has one mode: at 1000 x 700 the S key asks for 1280 x
        # 1024 and every smaller standard size, which it refuses.
        process = self.start_checks()
        self.keys("7", "0", "2", "9", "s")
        time.sleep(2)
        self.wait_for_checks(process, "the panorama after S")
        self.keys("F2")
        wait_for(lambda: "Refused" in self.debug_line(80), DEADLINE, "the refusal on the debug page")
        self.assertIn("full screen 1280 x 1024", self.debug_line(80))
        self.alive(process)

    def debug_line(self, y):
        return self.display.run([READ_TEXT, "20", str(y), "90"]).stdout


class TourLink(WineCase):
    def test_a_click_follows_the_link_through_a_white_flash(self):
        tour = os.path.join(self.run_dir, "360.pan")
        with open(tour, "w") as f:
            f.write(TOUR)
        b_colours = [BLUE] + CUBE_COLOURS[1:2] + [RED] + CUBE_COLOURS[3:]
        a = self.packed(cube(self.run_dir, "a.360", edge=256), "360_A.exe", [tour])
        self.packed(cube(self.run_dir, "b.360", edge=256, colours=b_colours), "360_B.exe", [tour])
        self.display.xdotool("mousemove", 400, 300)
        process = self.start(a)
        self.wait_for_centre(process, RED, 40, "panorama A")
        brightest = click_until_it_leaves(self.display, RED)
        deadline = time.time() + DEADLINE
        while time.time() < deadline:
            centre = self.display.screenshot().centre()
            brightest = max(brightest, min(centre))
            if near(centre, BLUE, 40):
                break
        self.display.screenshot(save_as="wine-tour-arrived.png")
        self.assertGreaterEqual(brightest, 200, "the flash never reached white")
        self.assertTrue(near(self.display.screenshot().centre(), BLUE, 40), "panorama B never came")


class Content(WineCase):
    def test_cut_payload_is_reported_in_utf8_and_ends_with_1(self):
        body = os.path.join(self.run_dir, "360.pan")
        with open(body, "w") as f:
            f.write(TOUR)
        viewer = os.path.join(self.run_dir, "cut.exe")
        subprocess.run([PACK, "build", "--viewer", self.viewer, "--out", viewer, body], check=True)
        with open(viewer, "r+b") as f:
            f.truncate(os.path.getsize(viewer) - 1)
        process = self.start(viewer)
        wait_for(lambda: self.display.windows_titled("Vorit"), DEADLINE, "the message box")
        time.sleep(0.5)
        for window in self.display.windows_titled("Vorit"):
            geometry = self.display.run(["xdotool", "getwindowgeometry", "--shell", window]).stdout
            values = dict(line.split("=") for line in geometry.split())
            self.display.xdotool("mousemove", int(values["X"]) + 20, int(values["Y"]) + 20)
            self.display.xdotool("key", "--window", window, "Return")
        self.assert_ended(process, 1)
        # The caption and the Turkish text reach standard error in UTF-8.
        self.assertIn(TITLE + ": HATALI DOSYA BOYUTU!\nDosyan\u0131n tamam\u0131 inmemi\u015f.",
                      self.output(process))
        self.assertIn("Incomplete download.", self.output(process))

    def linux_picture(self, panorama, change):
        """What the Linux build shows of the same panorama, settled."""
        folder = os.path.join(self.run_dir, "linux")
        os.makedirs(folder, exist_ok=True)
        viewer = viewer_with(folder, panorama, "360_Test.exe", viewer=VIEWER)
        change(viewer)
        with Display(self.WIDTH, self.HEIGHT) as display:
            process = display.start([viewer])
            try:
                return settled_shot(display, process)
            finally:
                stop(process)

    def assert_same_picture_as_linux(self, panorama, name, change=lambda viewer: None):
        """change(viewer) alters each viewer once it is built."""
        linux = self.linux_picture(panorama, change)
        windows_viewer = self.packed(panorama)
        change(windows_viewer)
        process = self.start(windows_viewer)
        windows = settled_shot(self.display, process)
        self.display.screenshot(save_as="wine-%s.png" % name)
        # The panorama, inside the overlay's icons and plates at the edges.
        different = [(i, a, b) for i, (a, b) in
                     enumerate(zip(samples(linux, margin=80), samples(windows, margin=80)))
                     if not near(a, b, 10)]
        self.assertLess(len(different), 12, "%s differs from the Linux build: %s" % (name, different[:5]))
        self.alive(process)
        return windows

    def test_grey_scale_tiles_show_as_on_linux(self):
        shot = self.assert_same_picture_as_linux(grey_cube(self.run_dir), "grey-tiles")
        centre = shot.centre()
        # The cross through the front face, dark and without colour of its own
        # beyond what 5-6-5 gives a grey.
        self.assertLess(max(centre), 40, centre)

    def test_damaged_tile_stops_the_load_as_on_linux(self):
        panorama = damage_first_tile(cube(self.run_dir, "damaged.360", edge=256))
        shot = self.assert_same_picture_as_linux(panorama, "damaged-tile")
        self.assertFalse(near(shot.centre(), RED, 60), "the damaged front was shown")

    def test_damaged_item_shows_the_empty_scene(self):
        def damage(viewer):
            """Zeros over the magic of the viewer's panorama item (vorit-pack
            refuses to pack a damaged one)."""
            listing = subprocess.run([PACK, "list", viewer], capture_output=True, text=True, check=True)
            offset = int(listing.stdout.strip().splitlines()[-1].split("\t")[3])
            with open(viewer, "r+b") as f:
                f.seek(offset)
                f.write(b"\0\0\0\0")
        panorama = cube(self.run_dir, "item.360", edge=64)
        shot = self.assert_same_picture_as_linux(panorama, "damaged-item", damage)
        self.assertTrue(near(shot.centre(), GREY, GREY_TOLERANCE), shot.centre())


class RunModes(WineCase):
    def saver(self):
        saver = os.path.join(self.run_dir, "x.scr")
        shutil.copyfile(WIN_EXE, saver)
        return saver

    def test_screen_saver_ends_on_a_key_and_on_mouse_movement(self):
        # Wine hands the screen saver input once its window is in front and
        # sends the move of a window appearing under the pointer when it gets
        # to it: on a loaded machine either can follow the first picture by
        # seconds. A key that went nowhere, or a move taken for that first
        # one, is given again (to a new place) until the screen saver ends.
        for end in (lambda attempt: self.keys("space"),
                    lambda attempt: self.display.xdotool("mousemove", 150 + attempt % 2 * 40, 120)):
            self.display.xdotool("mousemove", 10, 10)
            process = self.start(self.saver(), "/s")
            self.wait_for_centre(process, GREY, GREY_TOLERANCE, "the screen saver")
            time.sleep(1)
            self.alive(process)  # the first mouse-move message does not end it
            attempts = iter(range(DEADLINE))

            def ended():
                end(next(attempts))
                return wait_until(lambda: process.poll() is not None, 3)
            wait_for(ended, DEADLINE, "the screen saver to end")
            self.assertEqual(process.returncode, 0, self.output(process))

    def test_configuration_request_ends_at_once(self):
        for line in ["/c", "-c", "C"]:
            self.assert_ended(self.start(self.saver(), line), 0)

    def test_preview_draws_into_a_window_of_another_process(self):
        pane = self.start(WIN_WINDOW, "100", "100", "200", "150")
        wait_for(lambda: self.output(pane).strip().isdigit(), DEADLINE, "the pane's handle")
        handle = self.output(pane).strip()
        process = self.start(self.saver(), "/p", handle)

        def pane_grey():
            self.alive(process)
            return near(self.display.screenshot().pixel(200, 175), GREY, GREY_TOLERANCE)
        wait_for(pane_grey, DEADLINE, "the empty scene in the pane")
        shot = self.display.screenshot(save_as="wine-preview.png")
        for x, y in [(102, 102), (297, 247)]:
            self.assertTrue(near(shot.pixel(x, y), GREY, GREY_TOLERANCE), (x, y, shot.pixel(x, y)))
        self.assertEqual(shot.pixel(50, 50), (0, 0, 0))  # nothing outside the pane
        self.assertEqual(shot.pixel(320, 280), (0, 0, 0))

    def test_preview_of_a_handle_that_is_no_window_is_refused_with_1(self):
        for handle in ("123456", "0"):
            process = self.start(self.saver(), "/p", handle)
            self.assert_ended(process, 1)
            self.assertIn("does not exist", self.output(process), handle)

    def test_preview_ends_with_0_when_its_pane_is_destroyed(self):
        pane = self.start(WIN_WINDOW, "100", "100", "200", "150")
        wait_for(lambda: self.output(pane).strip().isdigit(), DEADLINE, "the pane's handle")
        process = self.start(self.saver(), "/p", self.output(pane).strip())

        def pane_grey():
            self.alive(process)
            return near(self.display.screenshot().pixel(200, 175), GREY, GREY_TOLERANCE)
        wait_for(pane_grey, DEADLINE, "the empty scene in the pane")
        pane.kill()  # its process ends, and the pane with it
        self.assert_ended(process, 0)


class CommandLine(WineCase):
    """--help, --version and unknown options: the answer on its stream with
    its exit status, and in a message box (a GUI program's output has
    nowhere to go when started from Explorer)."""

    def answer(self, program, *args, box=True):
        """Exit status, standard output and standard error of a run, its
        message box (when it shows one) dismissed. Output goes to files, as
        in start()."""
        out_path, err_path = (os.path.join(self.run_dir, name) for name in ("out.txt", "err.txt"))
        with open(out_path, "w") as out, open(err_path, "w") as err:
            process = subprocess.Popen(["wine", program] + list(args), env=self.env, stdout=out,
                                       stderr=err, cwd=self.run_dir)
            try:
                if box:
                    dismiss_message_box(self.display)
                process.wait(timeout=DEADLINE)
            finally:
                if process.poll() is None:
                    process.kill()
                    process.wait()
        with open(out_path) as out, open(err_path) as err:
            return process.returncode, out.read(), err.read()

    def test_stream_and_status(self):
        version = re.search(r"project\(Vorit VERSION ([0-9.]+)",
                            open(os.path.join(SOURCE, "CMakeLists.txt")).read()).group(1)
        for args, status, out, err in [(["--help"], 0, "usage: vorit [FILE]", ""),
                                       (["--version"], 0, "vorit %s" % version, ""),
                                       (["--bogus"], 2, "", "unknown option --bogus")]:
            with self.subTest(args=args):
                code, stdout, stderr = self.answer(self.viewer, *args)
                self.assertEqual(code, status, stdout + stderr)
                if out:
                    self.assertIn(out, stdout)
                if err:
                    self.assertIn(err, stderr)
                    self.assertNotIn("usage:", stdout)
                else:
                    self.assertNotIn("unknown option", stderr)

    def test_vorit_pack_answers_on_its_streams(self):
        pack = os.path.join(os.path.dirname(WIN_EXE), "vorit-pack.exe")
        if not os.path.isfile(pack):
            self.skipTest("no vorit-pack.exe beside vorit.exe")
        for args, status, stream, text in [
                (["--help"], 0, "stdout", "vorit-pack"), (["help", "tour"], 0, "stdout", "vorit-pack"),
                (["--version"], 0, "stdout", "vorit-pack"), (["--bogus"], 2, "stderr", "vorit-pack"),
                (["build", "--bogus"], 2, "stderr", "usage: vorit-pack build"),
                (["build", "--help"], 0, "stdout", "usage: vorit-pack build")]:
            with self.subTest(args=args):
                code, stdout, stderr = self.answer(pack, *args, box=False)
                self.assertEqual(code, status, stderr)
                self.assertIn(text, stdout if stream == "stdout" else stderr)
                self.assertEqual(stderr if stream == "stdout" else stdout, "")


if __name__ == "__main__":
    unittest.main(verbosity=2)
