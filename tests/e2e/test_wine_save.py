"""F5 in the Windows viewer under Wine as users have it: a standard user
who may not write System32 (the places, the screen saver and the browser go
to %LOCALAPPDATA%\\Vorit, where the screen saver finds the places again),
a CONTROL.EXE beside the downloaded viewer that must not be started, and a
Chinese code page (936), in which the degree sign of "360x180° Vorit" is no
character of the ANSI code page."""

import glob
import os
import pwd
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from content import RED, cube, viewer_with  # noqa: E402
from harness import wait_for  # noqa: E402
from test_wine import TITLE, WIN_EXE, WINE_DIR, WineCase  # noqa: E402

MARKER = os.path.join(os.path.dirname(WIN_EXE), "vorit-winmarker.exe")
STANDARD_USER = "vorit-standard"
COPY_FAILED = " - Error - Unable to copy.\n\nHata - kopyalanamad\u0131."


def registry_value(prefix, name):
    """A value of HKCU\\Control Panel\\Desktop as Wine keeps it in user.reg
    (written once the prefix's wineserver has ended)."""
    with open(os.path.join(prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
        text = f.read()
    group = re.search(r"(?ms)^\[Control Panel\\\\Desktop\][^\n]*\n(.*?)(?:^\[|\Z)", text).group(1)
    found = re.search(r'(?m)^"%s"="(.*)"$' % re.escape(name), group)
    return found.group(1).replace("\\\\", "\\") if found else None


def wine_text(text):
    """Wine's registry files write characters beyond ASCII as \\xNNNN."""
    return re.sub(r"\\x([0-9a-fA-F]{1,4})", lambda m: chr(int(m.group(1), 16)), text)


def shortcuts(env):
    return [path for pattern in [os.path.join(env["HOME"], "Desktop", "*.lnk"),
                                 os.path.join(env["WINEPREFIX"], "drive_c", "users", "*", "Desktop", "*.lnk")]
            for path in glob.glob(pattern)]


class SaveCase(WineCase):
    def save_with_f5(self, viewer, check_before=None):
        process = self.start(viewer)
        self.wait_for_front(process)
        if check_before:
            check_before()
        self.display.xdotool("mousemove", 400, 300)
        self.display.xdotool("key", "F5")
        return process

    def end_wine(self):
        """Waits until every program of the prefix has ended (control.exe
        ends at once under Wine) and the registry is on disk."""
        subprocess.run(self.as_user(["wineserver", "-w"]), env=self.env, timeout=120)


@unittest.skipUnless(WIN_EXE and os.path.isfile(MARKER), "vorit-winmarker.exe is not built")
@unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv") and shutil.which("useradd"),
                     "a standard user needs root, setpriv and useradd")
class StandardUser(SaveCase):
    """A prefix of its own, given to a user of its own, whose C:\\windows and
    system32 stay root's: the user may not write them, as a Windows user
    who is not elevated may not."""

    def setUp(self):
        super().setUp()
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=30)  # the shared prefix's
        if subprocess.run(["id", STANDARD_USER], capture_output=True).returncode != 0:
            subprocess.run(["useradd", "-M", "-s", "/bin/sh", STANDARD_USER], check=True)
        self.uid = pwd.getpwnam(STANDARD_USER).pw_uid
        base = os.path.join(WINE_DIR, "standard")
        home, prefix = os.path.join(base, "home"), os.path.join(base, "prefix")
        os.makedirs(os.path.join(home, "Desktop"), exist_ok=True)
        subprocess.run(["chown", "-R", "%d:%d" % (self.uid, self.uid), base], check=True)
        self.env = {"PATH": "/usr/bin:/bin", "DISPLAY": self.display.name, "HOME": home, "LANG": "C.UTF-8",
                    "USER": STANDARD_USER, "WINEPREFIX": prefix, "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
                    "MESA_SHADER_CACHE_DIR": os.path.join(base, "mesa")}
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            subprocess.run(self.as_user(["wine", "wineboot", "-i"]), env=self.env, capture_output=True,
                           timeout=300, check=True)
            self.end_wine()
        self.system = os.path.join(prefix, "drive_c", "windows", "system32")
        for folder in (os.path.dirname(self.system), self.system):
            os.chown(folder, 0, 0)
            os.chmod(folder, 0o755)
        shutil.rmtree(os.path.join(self.system, "voritler"), ignore_errors=True)
        self.local = os.path.join(prefix, "drive_c", "users", STANDARD_USER, "AppData", "Local", "Vorit")
        shutil.rmtree(self.local, ignore_errors=True)
        for link in shortcuts(self.env):
            if os.path.lexists(link):
                os.remove(link)
        os.chmod(self.run_dir, 0o777)

    def tearDown(self):
        subprocess.run(self.as_user(["wineserver", "-k"]), env=self.env, timeout=30)
        super().tearDown()
        # The prefix stays for the next run, which gives it to the user anew.
        subprocess.run(["userdel", STANDARD_USER], capture_output=True)

    def as_user(self, command):
        return ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.uid, "--clear-groups"] + command

    def start(self, *args):
        log = open(os.path.join(self.run_dir, "output-%d.txt" % len(self.processes)), "w+",
                   encoding="utf-8", errors="replace")
        process = subprocess.Popen(self.as_user(["wine"] + list(args)), env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT, cwd=self.run_dir)
        process.log = log
        self.processes.append(process)
        return process

    def test_f5_keeps_everything_in_local_app_data_and_the_screen_saver_finds_it(self):
        viewer = viewer_with(self.run_dir, cube(self.run_dir, edge=128), "360_Cube.exe", viewer=self.viewer)
        # A program that a download brought along, named as the system's own.
        control = os.path.join(self.run_dir, "CONTROL.EXE")
        shutil.copyfile(MARKER, control)
        process = self.save_with_f5(viewer)
        self.assert_ended(process, 0, timeout=30)
        self.end_wine()
        self.assertFalse(os.path.exists(control + ".ran"), "the CONTROL.EXE beside the viewer ran")

        with open(viewer, "rb") as f:
            original = f.read()
        with open(os.path.join(self.local, "voritler", "360_Cube.exe"), "rb") as f:
            self.assertEqual(f.read(), original)
        saver = os.path.join(self.local, TITLE + ".scr")
        with open(saver, "rb") as f:
            saved = f.read()
        with open(os.path.join(self.local, "voritler", TITLE + ".exe"), "rb") as f:
            self.assertEqual(f.read(), saved)
        self.assertFalse(os.path.exists(os.path.join(self.system, "voritler")))

        windows_saver = "C:\\users\\%s\\AppData\\Local\\Vorit\\%s.scr" % (STANDARD_USER, TITLE)
        self.assertEqual(wine_text(registry_value(self.env["WINEPREFIX"], "SCRNSAVE.EXE")).lower(),
                         windows_saver.lower())
        self.assertEqual(registry_value(self.env["WINEPREFIX"], "ScreenSaveActive"), "1")
        links = shortcuts(self.env)
        self.assertEqual({os.path.basename(link) for link in links}, {TITLE + ".lnk"})
        with open(links[0], "rb") as f:
            link = f.read()
        target = "AppData\\Local\\Vorit\\voritler\\" + TITLE + ".exe"
        # The link keeps the path in the ANSI code page (UTF-8 where the
        # manifest's request is granted) and in UTF-16.
        self.assertTrue(any(target.encode(code) in link for code in ("cp1252", "utf-8", "utf-16-le")))

        # The screen saver, started as the display settings start it, shows
        # the saved place: it finds the places beside itself.
        process = self.start(saver, "/s")
        self.wait_for_centre(process, RED, 40, "the saved place in the screen saver")
        self.display.xdotool("key", "space")
        self.assert_ended(process, 0)


class CodePage936(SaveCase):
    """Wine under a Chinese locale of our own runs with code page 936."""

    def setUp(self):
        super().setUp()
        folder = os.path.join(WINE_DIR, "locale")
        if not os.path.isdir(os.path.join(folder, "zh_CN.UTF-8")):
            os.makedirs(folder, exist_ok=True)
            subprocess.run(["localedef", "-i", "zh_CN", "-f", "UTF-8", os.path.join(folder, "zh_CN.UTF-8")],
                           check=True, capture_output=True)
        self.env.update(LOCPATH=folder, LC_ALL="zh_CN.UTF-8")
        self.system = os.path.join(self.env["WINEPREFIX"], "drive_c", "windows", "system32")
        self.local = os.path.join(self.env["WINEPREFIX"], "drive_c", "users", pwd.getpwuid(os.getuid()).pw_name,
                                  "AppData", "Local", "Vorit")
        self.reset()

    def tearDown(self):
        super().tearDown()
        self.reset()

    def reset(self):
        for places in (os.path.join(self.system, "voritler"), self.local):
            if os.path.isdir(places):
                shutil.rmtree(places)
            elif os.path.exists(places):
                os.remove(places)
        for path in [os.path.join(self.system, TITLE + ".scr")] + shortcuts(self.env):
            if os.path.exists(path):
                os.remove(path)

    def as_user(self, command):
        return command

    def test_f5_makes_every_file_and_value_under_their_own_names(self):
        # A folder name that code page 936 cannot write either.
        folder = os.path.join(self.run_dir, "A\u011fa\u00e7lar")
        os.makedirs(folder)
        viewer = viewer_with(folder, cube(folder, edge=128), "360_Cube.exe", viewer=self.viewer)
        # The title reads "360x180° Vorit".
        process = self.save_with_f5(viewer, lambda: self.assertEqual(len(self.display.shown_windows_titled(TITLE)), 1))
        self.assert_ended(process, 0, timeout=30)
        self.end_wine()
        self.assertTrue(os.path.exists(os.path.join(self.system, "voritler", "360_Cube.exe")))
        self.assertTrue(os.path.exists(os.path.join(self.system, TITLE + ".scr")))
        self.assertTrue(os.path.exists(os.path.join(self.system, "voritler", TITLE + ".exe")))
        self.assertEqual({os.path.basename(link) for link in shortcuts(self.env)}, {TITLE + ".lnk"})
        short = registry_value(self.env["WINEPREFIX"], "SCRNSAVE.EXE")
        self.assertTrue(short and short.upper().startswith("C:\\WINDOWS\\SYSTEM32\\"), short)
        self.assertTrue(short.upper().endswith(".SCR"), short)

    def test_a_failed_copy_says_so_in_both_languages(self):
        folder = os.path.join(self.run_dir, "A\u011fa\u00e7lar")
        os.makedirs(folder)
        viewer = viewer_with(folder, cube(folder, edge=128), "360_Cube.exe", viewer=self.viewer)
        # Neither the system directory nor the user's own folder can hold the places.
        for path in (os.path.join(self.system, "voritler"), self.local):
            with open(path, "w") as f:
                f.write("not a folder")
        process = self.save_with_f5(viewer)
        # The text goes to standard error as the box opens; the box waits for its OK.
        wait_for(lambda: COPY_FAILED in self.output(process), 30, "the message")

        def answered():
            for window in self.display.windows_titled("Vorit"):
                self.display.xdotool("key", "--window", window, "Return")
            return process.poll() is not None
        wait_for(answered, 30, "the viewer to end after the message")
        self.assert_ended(process, 0)
        text = self.output(process)
        windows_viewer = "Z:" + viewer.replace("/", "\\")
        self.assertIn(windows_viewer + COPY_FAILED, text)
        # What failed, and the system's reason.
        self.assertRegex(text, re.escape(COPY_FAILED) + r"\n\nC:\\users\\.*\\Vorit.*: \S")


if __name__ == "__main__":
    unittest.main(verbosity=2)
