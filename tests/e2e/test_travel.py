"""A viewer made by vorit-pack, copied alone onto a minimal Debian 12 that
has only the base system and the graphics and window libraries every
desktop has, runs there and shows its panorama; it needs no library
outside that system. The Debian package (scripts/package.sh) installs into
that system with apt, works there, and leaves nothing behind when purged."""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest
import urllib.request

from content import RED, cube, viewer_with
from harness import DEADLINE, BUILD, Display, TempDir, main, stop, wait_for_pixel

SOURCE = os.environ.get("VORIT_SOURCE", os.path.join(os.path.dirname(__file__), "../.."))

# What any desktop has: Mesa's and X's client libraries.
DESKTOP_LIBRARIES = ["libgl1", "libegl1", "libgl1-mesa-dri", "libglx-mesa0", "libx11-6", "libxext6",
                     "libxcursor1", "libxi6", "libxrandr2", "libxss1", "libxfixes3", "libxkbcommon0"]
ROOT = os.path.join(BUILD, "minimal-root")
# Linked into the viewer itself: none of these may be loaded from the system.
BUILT_IN = ["libSDL2", "libturbojpeg", "libjpeg", "libpng", "libz.", "libexpat", "libstdc++",
            "libgcc_s", "libOpenGL", "libexiv2"]


def apt_source():
    """The machine's own Debian archive, as its apt sources name it."""
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        for stanza in open(path).read().split("\n\n"):
            fields = dict(re.findall(r"^([A-Za-z-]+):\s*(.*)$", stanza, re.M))
            if ("deb" in fields.get("Types", "").split() and
                    "bookworm" in fields.get("Suites", "").split()):
                return fields["URIs"].split()[0]
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        if os.path.isfile(path):
            for line in open(path):
                words = re.sub(r"\[[^]]*\]", "", line).split()
                if len(words) >= 3 and words[0] == "deb" and words[2] == "bookworm":
                    return words[1]
    return None


def reachable(url):
    try:
        with urllib.request.urlopen(url.rstrip("/") + "/dists/bookworm/Release", timeout=20) as reply:
            return reply.status == 200
    except OSError:
        return False


def make_root(source):
    """The minimal root, made once and kept in the build folder; a half-made
    one (an interrupted run) is made again."""
    done = os.path.join(ROOT, ".vorit-made")
    if os.path.exists(done):
        return
    partial = tempfile.mkdtemp(prefix="minimal-root.", dir=BUILD)
    try:
        subprocess.run(["debootstrap", "--variant=minbase", "bookworm", partial, source], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["chroot", partial, "apt-get", "install", "-y", "-qq",
                        "--no-install-recommends"] + DESKTOP_LIBRARIES, check=True,
                       stdout=subprocess.DEVNULL, env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
                                                       "DEBIAN_FRONTEND": "noninteractive"})
        subprocess.run(["chroot", partial, "apt-get", "clean"], check=True)
        open(os.path.join(partial, ".vorit-made"), "w").close()
        shutil.rmtree(ROOT, ignore_errors=True)
        os.rename(partial, ROOT)
    finally:
        shutil.rmtree(partial, ignore_errors=True)


class Mounts:
    """/proc (the viewer finds its payload through /proc/self/exe) and the
    X server's sockets inside the root, for as long as the test runs."""

    def __init__(self):
        self.points = []

    def bind(self, source, *options):
        target = ROOT + source
        os.makedirs(target, exist_ok=True)
        subprocess.run(["mount"] + list(options) + [source, target], check=True)
        self.points.append(target)

    def __enter__(self):
        try:
            self.bind("/proc", "-t", "proc")
            self.bind("/tmp/.X11-unix", "--bind")
        except Exception:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        for target in reversed(self.points):
            subprocess.run(["umount", "-l", target])


# Stopped from outside (a test timeout), the mounts still come off: the X
# server's sockets must not stay inside a folder that someone may delete.
signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))


def in_root(*command):
    return ["chroot", ROOT, "/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=/tmp"] + list(command)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("debootstrap") and shutil.which("chroot"),
                     "needs root, debootstrap and chroot to make a minimal Debian")
class MinimalRoot(unittest.TestCase):
    """A packed viewer alone in the minimal root's /tmp, for each test."""

    @classmethod
    def setUpClass(cls):
        source = apt_source()
        if not source:
            raise unittest.SkipTest("no Debian bookworm archive among the machine's apt sources")
        if not os.path.exists(os.path.join(ROOT, ".vorit-made")) and not reachable(source):
            raise unittest.SkipTest("debootstrap cannot reach %s: no minimal root to test in" % source)
        make_root(source)

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorit-travel-", dir=os.path.join(ROOT, "tmp"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        # The viewer alone, as it would be handed to someone.
        with TempDir() as work:
            made = viewer_with(work, cube(work))
            self.viewer = os.path.join(self.folder, os.path.basename(made))
            shutil.copy(made, self.viewer)
        self.inside = self.viewer[len(ROOT):]


class MinimalDebian(MinimalRoot):
    def test_needs_only_the_c_library_and_the_desktop_libraries(self):
        listing = subprocess.run(["chroot", ROOT, "ldd", self.inside], capture_output=True,
                                 text=True, check=True).stdout
        print("\n" + listing)
        self.assertNotIn("not found", listing)
        libraries = re.findall(r"=> (\S+)", listing)
        self.assertTrue(libraries)
        for name in BUILT_IN:
            self.assertFalse([l for l in libraries if os.path.basename(l).startswith(name)], name)
        # Every library it loads belongs to a package of the root (which
        # knows it under /lib or /usr/lib: the root merges the two).
        variants = {l: [re.sub(r"^/usr/", "/", l), re.sub(r"^/(?!usr/)", "/usr/", l)] for l in libraries}
        owners = subprocess.run(["chroot", ROOT, "dpkg", "-S"] + sum(variants.values(), []),
                                capture_output=True, text=True).stdout
        owned = set(re.findall(r": (\S+)$", owners, re.M))
        for library, names in variants.items():
            self.assertTrue(owned & set(names), library + " belongs to no package of the root")

    def test_shows_its_panorama_in_the_minimal_root(self):
        with Display(800, 600) as display, Mounts():
            viewer = subprocess.Popen(in_root("DISPLAY=" + display.name, self.inside),
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                wait_for_pixel(display, 400, 300, RED, tolerance=40)
                display.screenshot("travel-minimal-root.png")
            finally:
                stop(viewer)


def project_version():
    text = open(os.path.join(SOURCE, "CMakeLists.txt")).read()
    return re.search(r"project\(Vorit VERSION ([0-9.]+)", text).group(1)


class InstalledPackage(MinimalRoot):
    """apt-get install of the package, the programs and files in place, a
    viewer made there by the installed vorit-pack on screen, and a purge
    that removes every file the package brought (so the root stays as the
    other tests expect it)."""

    def setUp(self):
        super().setUp()
        version = project_version()
        package = os.path.join(SOURCE, "dist", "vorit_%s_amd64.deb" % version)
        if not os.path.isfile(package):
            self.skipTest("%s is missing: run scripts/package.sh first" % package)
        shutil.copy(package, self.folder)
        self.package = os.path.join(self.folder[len(ROOT):], os.path.basename(package))
        self.version = version

    def apt(self, *args):
        return subprocess.run(in_root("DEBIAN_FRONTEND=noninteractive", "apt-get", "-y", "-qq") +
                              list(args), capture_output=True, text=True)

    def test_installs_works_and_purges_cleanly(self):
        installed = self.apt("install", "--no-install-recommends", self.package)
        self.addCleanup(self.apt, "purge", "vorit")
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        files = subprocess.run(in_root("dpkg", "-L", "vorit"), capture_output=True, text=True,
                               check=True).stdout.split()
        for program in ["vorit", "vorit-pack"]:
            answer = subprocess.run(in_root(program, "--version"), capture_output=True, text=True)
            self.assertEqual((answer.returncode, answer.stdout),
                             (0, "%s %s\n" % (program, self.version)), answer.stderr)
        for path in ["/usr/share/man/man1/vorit.1.gz", "/usr/share/man/man1/vorit-pack.1.gz",
                     "/usr/share/applications/vorit.desktop", "/usr/share/mime/packages/vorit.xml",
                     "/usr/share/thumbnailers/vorit.thumbnailer", "/usr/share/doc/vorit/copyright",
                     "/usr/bin/vorit-thumbnail"]:
            self.assertIn(path, files)
            self.assertTrue(os.path.isfile(ROOT + path), path)
        self.assertIn('pattern="*.360"', open(ROOT + "/usr/share/mime/packages/vorit.xml").read())

        # A viewer made there from a panorama file, by the installed programs.
        with TempDir() as work:
            shutil.copy(cube(work), self.folder)
        made = os.path.join(self.folder[len(ROOT):], "360_Installed")
        built = subprocess.run(in_root("vorit-pack", "build", "--viewer", "/usr/bin/vorit", "--out",
                                       made, os.path.join(self.folder[len(ROOT):], "cube.360")),
                               capture_output=True, text=True)
        self.assertEqual(built.returncode, 0, built.stderr)
        with Display(800, 600) as display, Mounts():
            viewer = subprocess.Popen(in_root("DISPLAY=" + display.name, made),
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                wait_for_pixel(display, 400, 300, RED, tolerance=40)
            finally:
                stop(viewer)

        purged = self.apt("purge", "vorit")
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        left = [f for f in files if os.path.isfile(ROOT + f)]
        self.assertEqual(left, [])
        self.assertFalse(os.path.exists(ROOT + "/usr/share/doc/vorit"))


if __name__ == "__main__":
    main()
