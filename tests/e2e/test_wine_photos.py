"""The Windows programs under Wine with a camera photo: vorit-pack.exe makes
a viewer of it and vorit.exe opens it directly, and both show what the Linux
build shows of the same photo, also for file names beyond ASCII (under a
Turkish user's code page). Every command of vorit-pack.exe, given Windows
paths, writes what the Linux vorit-pack writes. Every program imports only
Windows' own DLLs and carries the project's version and its manifest."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import DEADLINE, PACK, VIEWER, Display, stop, wait_for  # noqa: E402
from test_photos import HEIGHT, WIDTH, complete, photo, read  # noqa: E402
from test_interaction import make_faces  # noqa: E402
from test_wine import TITLE, WIN_EXE, WINE_DIR, WineCase, settled_shot  # noqa: E402


def programs_folder():
    """The programs as Windows users get them: the download's zip unpacked
    when test.sh names it (VORIT_WIN_ZIP), else the Windows build folder."""
    archive = os.environ.get("VORIT_WIN_ZIP", "")
    if not archive:
        return os.path.dirname(WIN_EXE)
    folder = tempfile.mkdtemp(prefix="vorit-zip-", dir=os.environ.get("TEST_TMPDIR") or None)
    with zipfile.ZipFile(archive) as z:
        z.extractall(folder)
    return os.path.join(folder, os.path.splitext(os.path.basename(archive))[0])


WIN_DIR = programs_folder()
PROGRAMS = ["vorit.exe", "vorit-pack.exe"]
SOURCE = os.environ.get("VORIT_SOURCE", os.path.join(os.path.dirname(__file__), "../.."))
# What every Windows has; the C runtime is the system's msvcrt.
SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "comdlg32.dll", "ddraw.dll", "gdi32.dll",
               "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll",
               "shlwapi.dll", "user32.dll", "winmm.dll"}
NAMES = ["camera.jpg", "\u00c7\u0131naralt\u0131.jpg", "\u03a9mega \u6771.jpg"]


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(Vorit VERSION ([0-9.]+)", f.read()).group(1)


def turkish_locale():
    """A UTF-8 Turkish locale of our own: Wine then runs with code page 1254."""
    folder = os.path.join(WINE_DIR, "locale")
    if not os.path.isdir(os.path.join(folder, "tr_TR.UTF-8")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["localedef", "-i", "tr_TR", "-f", "UTF-8", os.path.join(folder, "tr_TR.UTF-8")],
                       check=True, capture_output=True)
    return {"LOCPATH": folder, "LC_ALL": "tr_TR.UTF-8"}


WINDOWS_BUILD = unittest.skipUnless(
    WIN_EXE and all(os.path.isfile(os.path.join(WIN_DIR, p)) for p in PROGRAMS),
    "VORIT_WIN_EXE does not name a Windows build with vorit.exe and vorit-pack.exe")


@WINDOWS_BUILD
@unittest.skipUnless(shutil.which("x86_64-w64-mingw32-objdump"), "mingw's objdump is not installed")
class Programs(unittest.TestCase):
    def test_each_imports_only_windows_dlls_and_carries_version_and_manifest(self):
        version = project_version().encode("utf-16-le")
        for program in PROGRAMS:
            with self.subTest(program):
                path = os.path.join(WIN_DIR, program)
                dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True,
                                      capture_output=True, text=True).stdout
                dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
                self.assertTrue(dlls)
                self.assertLessEqual(dlls, SYSTEM_DLLS)
                with open(path, "rb") as f:
                    data = f.read()
                # The version resource's strings: UTF-16, the value after its
                # key's terminator and up to one unit of padding.
                for key in ("FileVersion", "ProductVersion"):
                    pattern = re.escape(key.encode("utf-16-le")) + b"\0\0(\0\0)?" + re.escape(version)
                    self.assertRegex(data, pattern, key)
                for setting in (b'level="asInvoker"', b">true</dpiAware>", b">UTF-8</activeCodePage>"):
                    self.assertIn(setting, data)


def block_means(shot, block=4, rows=range(60, HEIGHT - 110)):
    """Each channel's mean over squares of block pixels, across the
    panorama below the corner plate and above the bottom corner's sprites."""
    means = []
    for top in range(rows.start, rows.stop - block + 1, block):
        for left in range(0, WIDTH - block + 1, block):
            sums = [0, 0, 0]
            for y in range(top, top + block):
                i = (y * shot.width + left) * 3
                row = shot.raw[i:i + block * 3]
                for c in range(3):
                    sums[c] += sum(row[c::3])
            means += [s / (block * block) for s in sums]
    return means


def still_view(display, process, ended, name):
    """The viewer's settled picture once every tile is in, with idle rotation
    turned off (Ctrl+A) as soon as its window shows, long before the five
    seconds after which it would start turning."""
    display.xdotool("mousemove", display.width // 2, display.height // 2)

    def window():
        if ended():
            raise AssertionError("the viewer ended early")
        return display.shown_windows_titled(TITLE)
    wait_for(window, DEADLINE, "the viewer's window")
    display.xdotool("key", "ctrl+a")

    def loaded():
        return not ended() and complete(display.screenshot())
    wait_for(loaded, 60, "the whole panorama")
    settled_shot(display, process)
    return display.screenshot(save_as=name)


def persistent_server(case):
    """Every Windows program of a test ended, and a fresh Wine server that
    stays up between the test's programs until its tear-down ends it: one
    that ends by itself a moment after its last program can be met half gone
    by the next ("recvmsg: connection reset"), and these tests run many
    programs one after the other."""
    case.end_server()
    subprocess.run(["wineserver", "-p"], env=case.env, timeout=DEADLINE)
    case.start_desktop()


@WINDOWS_BUILD
class Photos(WineCase):
    def setUp(self):
        super().setUp()
        self.env.update(turkish_locale())
        shutil.copyfile(os.path.join(WIN_DIR, "vorit.exe"), self.viewer)
        self.pack = os.path.join(self.run_dir, "vorit-pack.exe")
        shutil.copyfile(os.path.join(WIN_DIR, "vorit-pack.exe"), self.pack)
        os.makedirs(os.path.join(self.run_dir, "photos"))
        self.camera = photo(os.path.join(self.run_dir, "photos", NAMES[0]))
        self.end_wine()

    def linux_view(self, picture, name):
        with Display(self.WIDTH, self.HEIGHT) as display:
            process = display.start([VIEWER, picture])
            try:
                return still_view(display, process, lambda: process.poll() is not None, name)
            finally:
                stop(process)

    def wine_view(self, *args, name):
        process = self.start(*args)

        def ended():
            self.alive(process)
            return False
        return still_view(self.display, process, ended, name)

    def assert_same_picture(self, expected, shown, what):
        # Compared over squares of 4 x 4 pixels: the Windows viewer shows a
        # 16-bit frame, whose dithering and steps of 8 in red and blue differ
        # from the Linux frame pixel by pixel but not over a square, where a
        # shifted or discoloured picture still shows.
        d = sorted(abs(p - q) for p, q in zip(block_means(expected), block_means(shown)))
        figures = "%s: mean difference %.2f, 99th percentile %.1f (%s against %s)" % (
            what, sum(d) / len(d), d[len(d) * 99 // 100], shown.path, expected.path)
        self.assertLess(sum(d) / len(d), 3.0, figures)
        self.assertLess(d[len(d) * 99 // 100], 12, figures)

    def end_wine(self):
        """Every Windows program ended, and a fresh server."""
        persistent_server(self)

    def run_pack(self, *args):
        process = self.start(self.pack, *args)
        self.assert_ended(process, 0, timeout=120)
        return self.output(process)

    def test_viewer_made_by_vorit_pack_and_photo_opened_directly_show_the_linux_picture(self):
        # The Linux build's pictures of the photo, packed by its vorit-pack
        # with the same options and opened directly.
        packed_360 = os.path.join(self.run_dir, "linux.360")
        subprocess.run([PACK, "panorama", "--equirect", self.camera, "--layout", "26", "--out",
                        packed_360], check=True, capture_output=True)
        linux_packed = self.linux_view(packed_360, "wine-photo-linux-packed.png")
        linux_direct = self.linux_view(self.camera, "wine-photo-linux-direct.png")
        for index, name in enumerate(NAMES):
            with self.subTest(name):
                if index:
                    shutil.copyfile(self.camera, os.path.join(self.run_dir, "photos", name))
                stem = os.path.splitext(name)[0]
                # Windows paths with backslashes, relative to the working folder.
                self.run_pack("panorama", "--equirect", "photos\\" + name, "--layout", "26",
                              "--out", "photos\\" + stem + ".360")
                viewer = "360_" + stem + ".exe"
                self.run_pack("build", "--viewer", "vorit.exe", "--out", viewer,
                              "photos\\" + stem + ".360")
                self.assertIn(stem + ".360", self.run_pack("list", viewer))
                packed = self.wine_view(viewer, name="wine-photo-packed-%d.png" % index)
                self.assert_same_picture(linux_packed, packed, "the viewer made by vorit-pack.exe")
                self.end_wine()
                direct = self.wine_view(self.viewer, "photos\\" + name,
                                        name="wine-photo-direct-%d.png" % index)
                self.assert_same_picture(linux_direct, direct, "the photo opened by vorit.exe")
                self.end_wine()


@WINDOWS_BUILD
class PackCommands(WineCase):
    def setUp(self):
        super().setUp()
        persistent_server(self)

    def test_every_command_writes_what_the_linux_one_writes(self):
        shutil.copyfile(os.path.join(WIN_DIR, "vorit-pack.exe"),
                        os.path.join(self.run_dir, "vorit-pack.exe"))
        faces = [os.path.basename(f) for f in make_faces(self.run_dir)]
        photo(os.path.join(self.run_dir, "camera.jpg"), 1024, 512)
        area = "\u00c7\u0131naralt\u0131"
        with open(os.path.join(self.run_dir, "tour.pan"), "w", encoding="utf-8") as f:
            f.write('"%s" 10 0 30 "B" 0 0 80\n"B" 0 0 30 "%s" 0 0 80\n' % (area, area))
        directions = ["front", "right", "back", "left", "top", "bottom"]
        commands = [
            ["panorama", "--faces"] + faces + ["--out", "{d}B.360"],
            ["panorama", "--cube-faces"] + ["%s=%s" % p for p in zip(directions, faces)]
            + ["--layout", "cube", "--out", "{d}faces.360"],
            ["panorama", "--equirect", "camera.jpg", "--layout", "26", "--out", "{d}%s.360" % area],
            ["panorama", "--repack", "{d}%s.360" % area, "--layout", "cube", "--out", "{d}repacked.360"],
            ["build", "--viewer", "vorit.exe", "--out", "{d}360_%s.exe" % area, "{d}%s.360" % area],
            ["list", "{d}360_%s.exe" % area],
            ["extract", "{d}360_%s.exe" % area, "%s.360" % area, "{d}extracted"],
            ["tiles", "{d}B.360", "{d}tiles"],
            ["tour", "--viewer", "vorit.exe", "--out", "{d}tour", "tour.pan", "{d}%s.360" % area, "{d}B.360"],
            ["info", "{d}tour"],
            ["info", "camera.jpg"],
            ["link", "{d}%s.360" % area, "{d}B.360", "--spot", "10", "0", "30"],
        ]
        for folder in ("linux", "windows"):
            os.makedirs(os.path.join(self.run_dir, folder))
        for command in commands:
            with self.subTest(command[0]):
                linux = subprocess.run([PACK] + [a.replace("{d}", "linux/") for a in command],
                                       cwd=self.run_dir, capture_output=True, text=True)
                self.assertEqual(linux.returncode, 0, linux.stderr)
                process = self.start("vorit-pack.exe", *[a.replace("{d}", "windows\\") for a in command])
                self.assert_ended(process, 0, timeout=120)
                # The same report, but for the folders' names and separators.
                shown = self.output(process).replace("windows\\", "linux/").replace("\\", "/")
                self.assertEqual(shown, linux.stdout)
        # The same sources and library versions: the same files, byte for byte.
        written = {}
        for folder in ("linux", "windows"):
            top = os.path.join(self.run_dir, folder)
            written[folder] = {os.path.relpath(os.path.join(d, n), top): read(os.path.join(d, n))
                               for d, _, names in os.walk(top) for n in names}
        self.assertEqual(sorted(written["windows"]), sorted(written["linux"]))
        for name, data in written["linux"].items():
            self.assertTrue(written["windows"][name] == data, "%s differs" % name)


if __name__ == "__main__":
    unittest.main()
