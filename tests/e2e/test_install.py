"""F5 on Linux, end to end: the place copy, the screen saver and the places
browser in $XDG_DATA_HOME/vorit, the desktop launcher, the entry in the
user's ~/.xscreensaver and the hand-over to the settings program; a save
that fails; and the saved screen saver run by the real xscreensaver daemon."""

import os
import pwd
import re
import shutil
import stat
import struct
import subprocess
import time
import unittest

from content import RED, cube, viewer_with
from harness import DEADLINE, Display, TempDir, dismiss_message_box, finish, main, near, stop, wait_for

NAME = "360x180\u00b0 Vorit"

SETTINGS = ("# XScreenSaver Preferences File\n"
            "timeout:\t0:10:00\n"
            "mode:\t\trandom\n"
            "selected:\t-1\n"
            "\n"
            "programs:\t\t\t\t\t\t\t      \\\n"
            "\t\t\t\tmaze --root\t\t\t\t    \\n\\\n"
            "- GL: \t\t\t\tsuperquadrics --root\t\t\t    \\n\\\n"
            "\t\t\t\tflame --root\t\t\t\t    \\n\n"
            "\n"
            "pointerHysteresis:\t10\n")


def payload(data):
    """(P, sizes) of a viewer's payload, found through its marker."""
    found = re.search(rb"GEBATAD_(\d{8})", data)
    offset = int(found.group(1))
    count = struct.unpack_from("<I", data, offset)[0]
    return offset, list(struct.unpack_from("<%dI" % count, data, offset + 4))


class Home:
    """A user's home of the test's own, with a stand-in settings program on
    PATH that records that it was started."""

    def __init__(self, folder, settings=SETTINGS):
        self.path = os.path.join(folder, "home")
        self.data = os.path.join(self.path, ".local", "share", "vorit")
        self.desktop = os.path.join(self.path, "Desktop")
        self.bin = os.path.join(folder, "bin")
        self.started = os.path.join(folder, "settings-started")
        os.makedirs(self.bin)
        os.makedirs(self.path)
        stand_in = os.path.join(self.bin, "xscreensaver-settings")
        with open(stand_in, "w") as f:
            f.write("#!/bin/sh\necho \"$@\" > '%s'\nsleep 1\n" % self.started)
        os.chmod(stand_in, 0o755)
        self.settings = os.path.join(self.path, ".xscreensaver")
        if settings is not None:
            with open(self.settings, "w") as f:
                f.write(settings)
        self.env = {"HOME": self.path, "XDG_DATA_HOME": os.path.join(self.path, ".local", "share"),
                    "XDG_CONFIG_HOME": os.path.join(self.path, ".config"),
                    "PATH": self.bin + os.pathsep + os.environ.get("PATH", "")}

    def screen_saver(self):
        return os.path.join(self.data, NAME + ".scr")

    def browser(self):
        return os.path.join(self.data, "voritler", NAME + ".exe")

    def launcher(self):
        return os.path.join(self.desktop, NAME + ".desktop")


def press_f5(display, process):
    """F5 once the viewer shows its red front; the pointer over it first."""
    wait_for(lambda: process.poll() is not None or near(display.screenshot().centre(), RED, 40), DEADLINE,
             "the red front")
    display.xdotool("mousemove", display.width // 2, display.height // 2)
    time.sleep(0.3)
    display.xdotool("key", "F5")


def save(display, folder, home, message=False):
    """F5 in a new viewer; with message, the message box that comes before
    the settings program is given its OK."""
    viewer = viewer_with(folder, cube(folder, edge=128), "360_Harbour.exe")
    process = display.start([viewer], env=home.env)
    try:
        press_f5(display, process)
        if message:
            dismiss_message_box(display)
        # The settings program takes over the process: the viewer's window goes.
        wait_for(lambda: process.poll() is not None or os.path.exists(home.started), DEADLINE,
                 "the settings program")
        if process.poll() is None:
            assert display.shown_windows_titled("Vorit") == [], "the viewer's window stayed"
        status, _, err = finish(process)
    finally:
        stop(process)
    return viewer, status, err


class SaveAsScreenSaver(unittest.TestCase):
    def test_f5_installs_and_hands_over_to_the_settings(self):
        with TempDir() as folder, Display(640, 480) as display:
            home = Home(folder)
            viewer, status, err = save(display, folder, home)
            self.assertEqual(status, 0, err)
            self.assertTrue(os.path.exists(home.started), "the settings program was not started")

            with open(viewer, "rb") as f:
                original = f.read()
            with open(os.path.join(home.data, "voritler", "360_Harbour.exe"), "rb") as f:
                self.assertEqual(f.read(), original)
            offset, sizes = payload(original)
            with open(home.screen_saver(), "rb") as f:
                saver = f.read()
            self.assertEqual(len(saver), offset + 4 + 264 * (len(sizes) - 1) + sum(sizes[:-1]))
            self.assertEqual(saver[:offset], original[:offset])
            self.assertEqual(payload(saver), (offset, sizes[:-1]))
            with open(home.browser(), "rb") as f:
                self.assertEqual(f.read(), saver)
            self.assertTrue(os.access(home.screen_saver(), os.X_OK))

            launcher = home.launcher()
            self.assertTrue(os.stat(launcher).st_mode & stat.S_IXUSR)
            check = subprocess.run(["desktop-file-validate", launcher], capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            with open(launcher) as f:
                entry = f.read()
            self.assertIn('Exec="%s"\n' % home.browser(), entry)
            self.assertIn("Path=%s\n" % home.data, entry)
            icon = re.search(r"^Icon=(.*)$", entry, re.M).group(1)
            with open(icon, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

            with open(home.settings) as f:
                settings = f.read()
            lines = settings.splitlines()
            for line in SETTINGS.splitlines():
                if not line.startswith(("mode:", "selected:")):
                    self.assertIn(line, lines)
            entry = "GL: \"%s\" '%s' --root" % (NAME, home.screen_saver())
            self.assertEqual(settings.count(entry), 1, settings)
            self.assertIn("mode:\t\tone\n", settings)
            self.assertIn("selected:\t2\n", settings)

    def test_the_launcher_starts_the_browser_showing_the_saved_place(self):
        with TempDir() as folder, Display(640, 480) as display:
            home = Home(folder)
            _, status, err = save(display, folder, home)
            self.assertEqual(status, 0, err)
            with open(home.launcher()) as f:
                entry = f.read()
            line = re.search(r'^Exec="(.*)"$', entry, re.M).group(1)
            program = re.sub(r"\\(.)", r"\1", line.replace("\\\\", "\\"))
            working = re.search(r"^Path=(.*)$", entry, re.M).group(1)
            browser = subprocess.Popen([program], cwd=working, env=dict(display.env, **home.env),
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                def thumbnail():
                    shot = display.screenshot()
                    return sum(1 for y in range(0, 480, 4) for x in range(0, 640, 4)
                               if near(shot.pixel(x, y), RED, 40)) > 50
                wait_for(thumbnail, DEADLINE, "the saved place's thumbnail")
                shot = display.screenshot(save_as="browser-from-launcher.png")
                self.assertFalse(near(shot.centre(), RED, 40))  # the browser's veil over the place
            finally:
                stop(browser)

    def test_f5_in_the_browser_saves_every_place(self):
        with TempDir() as folder, Display(640, 480) as display:
            home = Home(folder)
            panorama = cube(folder, edge=128)
            first = viewer_with(folder, panorama, "360_Harbour.exe")
            viewer_with(folder, panorama, "360_Bay.exe")
            process = display.start([first], env=home.env)
            try:
                wait_for(lambda: near(display.screenshot().centre(), RED, 40), DEADLINE, "the red front")
                display.xdotool("mousemove", 320, 240)
                time.sleep(0.3)
                display.xdotool("key", "F9")
                time.sleep(1)
                display.xdotool("key", "F5")
                status, _, err = finish(process)
            finally:
                stop(process)
            self.assertEqual(status, 0, err)
            self.assertTrue(os.path.exists(home.started))
            self.assertEqual(sorted(os.listdir(os.path.join(home.data, "voritler"))),
                             sorted(["360_Bay.exe", "360_Harbour.exe", NAME + ".exe", NAME + ".png"]))
            self.assertTrue(os.path.exists(home.screen_saver()))

    def test_settings_it_cannot_read_or_write_stay_as_they_were(self):
        for settings, mode in [(SETTINGS + "a stray line\n", 0o644), (SETTINGS, 0o444)]:
            with self.subTest(mode=oct(mode)), TempDir() as folder, Display(640, 480) as display:
                home = Home(folder, settings)
                os.chmod(home.settings, mode)
                _, status, err = save(display, folder, home, message=True)
                self.assertEqual(status, 0, err)
                with open(home.settings) as f:
                    self.assertEqual(f.read(), settings)
                self.assertEqual(stat.S_IMODE(os.stat(home.settings).st_mode), mode)
                # The message says what was saved where and what was not done.
                self.assertIn("Saved:\nThe panorama: %s\n" % os.path.join(home.data, "voritler", "360_Harbour.exe"),
                              err)
                self.assertIn("The screen saver: %s\n" % home.screen_saver(), err)
                self.assertIn("The desktop shortcut: %s\n" % home.launcher(), err)
                self.assertRegex(err, r"Could not be done:\n%s: (not writable|could not be read)"
                                 % re.escape(home.settings))
                self.assertTrue(os.path.exists(home.screen_saver()))
                self.assertTrue(os.path.exists(home.started))

    def test_without_a_settings_program_the_viewer_goes_on(self):
        with TempDir() as folder, Display(640, 480) as display:
            home = Home(folder)
            os.remove(os.path.join(home.bin, "xscreensaver-settings"))
            env = dict(home.env, PATH=home.bin)
            viewer = viewer_with(folder, cube(folder, edge=128), "360_Harbour.exe")
            process = display.start([viewer], env=env)
            try:
                press_f5(display, process)
                # A message says what was saved and that the settings could not start.
                dismiss_message_box(display)
                self.assertTrue(os.path.exists(home.launcher()))
                self.assertIsNone(process.poll())
                self.assertTrue(display.shown_windows_titled("Vorit"))
                process.terminate()
                _, err = process.communicate(timeout=DEADLINE)
            finally:
                stop(process)
            self.assertIn("Saved:\nThe panorama: ", err)
            self.assertRegex(err, r"Could not be done:\nThe screen-saver settings: neither "
                             r"xscreensaver-settings nor xscreensaver-demo could be started \(No such file")

    def test_the_shortcut_goes_to_the_desktop_folder_the_user_named(self):
        # A translated desktop in ~/.config/user-dirs.dirs, on a system
        # without the xdg-user-dir program (a stand-in that is not found).
        with TempDir() as folder, Display(640, 480) as display:
            home = Home(folder)
            config = os.path.join(home.path, ".config")
            os.makedirs(config)
            with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
                f.write('# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR="$HOME/T\u00e9l\u00e9chargements"\n'
                        'XDG_DESKTOP_DIR="$HOME/Bureau"\n')
            missing = os.path.join(home.bin, "xdg-user-dir")
            with open(missing, "w") as f:
                f.write("#!/bin/sh\nexit 127\n")
            os.chmod(missing, 0o755)
            _, status, err = save(display, folder, home)
            self.assertEqual(status, 0, err)
            self.assertTrue(os.path.exists(os.path.join(home.path, "Bureau", NAME + ".desktop")), err)
            self.assertFalse(os.path.exists(home.desktop))

    def test_a_failed_save_says_so_and_closes_the_viewer(self):
        with TempDir() as folder, Display(640, 480) as display:
            home = Home(folder)
            os.makedirs(home.data)
            places = os.path.join(home.data, "voritler")
            with open(places, "w") as f:
                f.write("not a folder")
            viewer = viewer_with(folder, cube(folder, edge=128), "360_Harbour.exe")
            process = display.start([viewer], env=home.env)
            try:
                press_f5(display, process)
                dismiss_message_box(display)
                status, _, err = finish(process)
            finally:
                stop(process)
            self.assertEqual(status, 0, err)
            self.assertIn(viewer + " - Error - Unable to copy.\n\nHata - kopyalanamad\u0131.\n\n"
                          + places + ": File exists", err)  # what failed, and the system's reason
            with open(places) as f:
                self.assertEqual(f.read(), "not a folder")
            with open(home.settings) as f:
                self.assertEqual(f.read(), SETTINGS)
            self.assertFalse(os.path.exists(home.started))
            self.assertFalse(os.path.exists(home.launcher()))


def processes_running(path):
    """Ids of processes whose program is path."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                program = f.read().split(b"\0")[0]
        except OSError:
            continue
        if program == os.fsencode(path):
            found.append(int(pid))
    return found


class TestUser:
    """A user made for the test: the xscreensaver daemon refuses to run
    programs as root."""

    def __init__(self, home):
        self.name = "vorit%d" % os.getpid()
        self.made = subprocess.run(["useradd", "-M", "-d", home, "-s", "/bin/sh", self.name],
                                   capture_output=True).returncode == 0

    def remove(self):
        if self.made:
            subprocess.run(["userdel", "-f", self.name], capture_output=True)

    def command(self, display, line, home):
        return ["su", self.name, "-s", "/bin/sh", "-c",
                "HOME='%s' DISPLAY='%s' exec %s" % (home.path, display.name, line)]


@unittest.skipUnless(shutil.which("xscreensaver") and shutil.which("xscreensaver-command"),
                     "xscreensaver is not installed")
class XScreenSaverDaemon(unittest.TestCase):
    def test_the_daemon_shows_a_place_and_ends_the_screen_saver(self):
        if os.geteuid() != 0 or not shutil.which("useradd"):
            self.skipTest("no user can be made for the daemon (needs root and useradd)")
        with TempDir() as folder, Display(640, 480) as display:
            os.chmod(folder, 0o755)
            home = Home(folder)
            user = TestUser(home.path)
            if not user.made:
                self.skipTest("useradd could not make a user for the daemon")
            daemon = None
            try:
                _, status, err = save(display, folder, home)
                self.assertEqual(status, 0, err)
                uid = pwd.getpwnam(user.name).pw_uid
                for parent, folders, files in os.walk(home.path):
                    for name in [parent] + [os.path.join(parent, n) for n in folders + files]:
                        os.lchown(name, uid, -1)

                def xss(line):
                    return display.run(user.command(display, line, home))
                log = open(os.path.join(folder, "xscreensaver.log"), "w+")
                daemon = subprocess.Popen(user.command(display, "xscreensaver --no-splash", home),
                                          stdout=log, stderr=subprocess.STDOUT)
                try:
                    # A busy machine can keep the daemon's start-up waiting for long.
                    wait_for(lambda: xss("xscreensaver-command -version").returncode == 0, DEADLINE,
                             "the xscreensaver daemon")
                except AssertionError:
                    log.seek(0)
                    raise AssertionError("the xscreensaver daemon did not answer; it said:\n" +
                                         log.read())
                self.assertEqual(xss("xscreensaver-command -activate").returncode, 0)
                wait_for(lambda: processes_running(home.screen_saver()), DEADLINE,
                         "the daemon to start the screen saver")

                # The saved place, drawn into the daemon's window (32 bits with
                # alpha) rather than left black.
                wait_for(lambda: near(display.screenshot().centre(), RED, 40), DEADLINE,
                         "the saved place on the screen")
                display.screenshot(save_as="xscreensaver-daemon.png")

                self.assertEqual(xss("xscreensaver-command -deactivate").returncode, 0)
                wait_for(lambda: not processes_running(home.screen_saver()), DEADLINE,
                         "the screen saver to end")
            finally:
                if daemon:
                    display.run(user.command(display, "xscreensaver-command -exit", home))
                    stop(daemon)
                    log.close()
                user.remove()


if __name__ == "__main__":
    main()
