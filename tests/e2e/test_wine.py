"""The Windows viewer (cross-built, VORIT_WIN_EXE) under Wine on its own Xvfb:
the empty light-grey scene full screen, the window's class and title, the
hand-over between instances through WM_CLOSE to the viewer's window class,
a packed panorama with its overlay, and F5: the places folder, the screen
saver, the browser, the registry, "System.ini" and the shortcut."""

import glob
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from content import RED, cube, viewer_with  # noqa: E402
from harness import BUILD, GREY, Display, near, wait_for  # noqa: E402

WIN_EXE = os.environ.get("VORIT_WIN_EXE", "")
WINE_DIR = os.path.join(BUILD, "wine")
TITLE = "360x180\u00b0 Vorit"
# The viewer starts in a 16-bit display mode, which Wine emulates: the grey
# comes back through 5-6-5 (229 -> 230 or 231).
GREY_TOLERANCE = 3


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


@unittest.skipUnless(WIN_EXE and os.path.isfile(WIN_EXE),
                     "VORIT_WIN_EXE is not set to the cross-built vorit.exe: Windows viewer not tested")
@unittest.skipUnless(shutil.which("wine") and shutil.which("wineserver"), "wine is not installed")
class WineViewer(unittest.TestCase):
    def setUp(self):
        self.display = Display(800, 600)
        self.env = wine_env(self.display)
        ensure_prefix(self.env)
        self.run_dir = os.path.join(WINE_DIR, "run")
        os.makedirs(self.run_dir, exist_ok=True)
        self.viewer = os.path.join(self.run_dir, "vorit.exe")
        shutil.copyfile(WIN_EXE, self.viewer)
        self.processes = []

    def tearDown(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=30)
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
            process.log.close()
        self.display.close()

    # Output goes to a file, not a pipe: the wineserver that the first
    # program starts inherits the pipe and would keep it open.
    def start(self, *args):
        log = open(os.path.join(self.run_dir, "output-%d.txt" % len(self.processes)), "w+",
                   errors="replace")  # the viewer writes its own code page
        process = subprocess.Popen(["wine"] + list(args), env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT, cwd=self.run_dir)
        process.log = log
        self.processes.append(process)
        return process

    @staticmethod
    def output(process):
        process.log.seek(0)
        return process.log.read()

    def wait_for_grey(self, process):
        def grey():
            if process.poll() is not None:
                self.fail("viewer ended early (%d): %s" % (process.returncode, self.output(process)))
            return near(self.display.screenshot().centre(), GREY, GREY_TOLERANCE)
        wait_for(grey, 30, "the empty light-grey scene")

    def wait_for_front(self, process):
        def front():
            if process.poll() is not None:
                self.fail("viewer ended early (%d): %s" % (process.returncode, self.output(process)))
            return near(self.display.screenshot().centre(), RED, 40)
        wait_for(front, 30, "the cube's red front at the centre")

    def assert_ended(self, process, code, timeout=20):
        process.wait(timeout=timeout)
        self.assertEqual(process.returncode, code, self.output(process))

    def test_empty_scene_and_instances_replacing_each_other(self):
        first = self.start(self.viewer)
        self.wait_for_grey(first)
        shot = self.display.screenshot(save_as="wine-empty.png")
        for x, y in [(5, 5), (794, 594), (400, 300)]:
            self.assertTrue(near(shot.pixel(x, y), GREY, GREY_TOLERANCE), (x, y, shot.pixel(x, y)))
        # Class and title arrive in the ANSI code page and must be one window.
        self.assertEqual(len(viewer_windows(self.display)), 1)

        # A second viewer closes the first (WM_CLOSE, exit 0) and takes over.
        second = self.start(self.viewer)
        self.assert_ended(first, 0)
        self.wait_for_grey(second)
        self.assertEqual(len(viewer_windows(self.display)), 1)

        # A configuration request of the screen saver closes every viewer
        # first and then ends at once with 0.
        saver = os.path.join(self.run_dir, "closer.scr")
        shutil.copyfile(WIN_EXE, saver)
        self.assert_ended(self.start(saver, "/c"), 0)
        self.assert_ended(second, 0)
        wait_for(lambda: not viewer_windows(self.display), 10, "the viewer's window to go")

    def test_packed_panorama_shows_its_front(self):
        panorama = cube(self.run_dir, edge=256)
        viewer = viewer_with(self.run_dir, panorama, "360_Cube.exe", viewer=self.viewer)
        process = self.start(viewer)

        self.wait_for_front(process)

        # The overlay through Direct3D 7's masked drawing: the dark product
        # plate at the top right.
        def plate():
            shot = self.display.screenshot()
            return sum(1 for y in range(14, 32) for x in range(660, 780)
                       if max(shot.pixel(x, y)) < 60) > 1000
        wait_for(plate, 10, "the corner plate")
        self.display.screenshot(save_as="wine-cube.png")

    def test_f5_saves_registers_and_makes_the_shortcut(self):
        system = os.path.join(self.env["WINEPREFIX"], "drive_c", "windows", "system32")
        shutil.rmtree(os.path.join(system, "voritler"), ignore_errors=True)
        saver = os.path.join(system, TITLE + ".scr")
        if os.path.exists(saver):
            os.remove(saver)
        panorama = cube(self.run_dir, edge=128)
        viewer = viewer_with(self.run_dir, panorama, "360_Cube.exe", viewer=self.viewer)
        process = self.start(viewer)

        self.wait_for_front(process)
        self.display.xdotool("mousemove", 400, 300)
        self.display.xdotool("key", "F5")
        # CONTROL.EXE takes over; the viewer ends as soon as it has started it.
        self.assert_ended(process, 0, timeout=30)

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
        self.assertTrue(target.encode("cp1254") in link or target.encode("utf-16-le") in link)

    def reg_query(self, key):
        result = subprocess.run(["wine", "reg", "query", key], env=self.env, capture_output=True,
                                text=True, timeout=60)
        return result.stdout

    def test_photo_gets_a_message_and_exit_status_1(self):
        photo = os.path.join(self.run_dir, "camera.jpg")
        subprocess.run(["convert", "-size", "512x256", "xc:red", photo], check=True)
        process = self.start(self.viewer, "camera.jpg")

        def box():
            if process.poll() is not None:
                self.fail("viewer ended early (%d): %s" % (process.returncode, self.output(process)))
            return self.display.windows_titled("Vorit")
        wait_for(box, 30, "the message box")
        self.display.screenshot(save_as="wine-photo.png")
        for window in self.display.windows_titled("Vorit"):
            self.display.xdotool("key", "--window", window, "Return")
        self.assert_ended(process, 1)
        self.assertFalse(viewer_windows(self.display))


if __name__ == "__main__":
    unittest.main()
