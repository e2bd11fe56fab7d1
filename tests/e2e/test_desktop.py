"""The desktop knows the files: the install puts the types, the "Open with"
entry, the icon and the thumbnailer in place, and the thumbnailer draws a
place's own thumbnail."""

import os
import re
import subprocess
import unittest

from content import RED, _body_tables, cube, viewer_with
from harness import BUILD, TempDir, main, near

THUMBNAILER = os.path.join(BUILD, "tools", "vorit-thumbnail")


def png_size_and_middle(path):
    out = subprocess.run(["convert", path, "-format", "%w %h", "info:"], capture_output=True, text=True,
                         check=True).stdout.split()
    width, height = int(out[0]), int(out[1])
    text = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (width // 2, height // 2), "-depth", "8",
                           "rgb:-"], capture_output=True, check=True).stdout
    return (width, height), tuple(text[:3])


class Thumbnailer(unittest.TestCase):
    def test_writes_the_carried_thumbnail_at_the_requested_size(self):
        with TempDir() as folder:
            panorama = cube(folder)  # red straight ahead
            viewer = viewer_with(folder, panorama)
            for source, size in ((panorama, 128), (viewer, 256)):
                with self.subTest(os.path.basename(source)):
                    out = os.path.join(folder, "thumb%d.png" % size)
                    result = subprocess.run([THUMBNAILER, source, out, str(size)], capture_output=True, text=True)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    (width, height), middle = png_size_and_middle(out)
                    self.assertEqual(width, size)  # the longer side; 4:3 like the thumbnail
                    self.assertEqual(height, size * 112 // 152)
                    self.assertTrue(near(middle, RED, 40), middle)

    def test_fails_on_files_without_a_place_trailer(self):
        with TempDir() as folder:
            plain = os.path.join(folder, "plain.jpg")
            subprocess.run(["convert", "-size", "64x32", "xc:red", plain], check=True)
            for source in (plain, os.path.join(BUILD, "vorit"), os.path.join(folder, "missing.360")):
                with self.subTest(os.path.basename(source)):
                    out = os.path.join(folder, "thumb.png")
                    result = subprocess.run([THUMBNAILER, source, out, "128"], capture_output=True, text=True)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn("vorit-thumbnail: ", result.stderr)
                    self.assertFalse(os.path.exists(out))

    def test_a_thumbnail_whose_bytes_cannot_hold_its_header_is_refused_before_decoding(self):
        with TempDir() as folder:
            panorama = cube(folder, edge=64)
            small = os.path.join(folder, "small.jpg")
            subprocess.run(["convert", "-size", "160x120", "xc:red", "-sampling-factor", "2x2", small],
                           check=True)
            bad = with_thumbnail(panorama, claiming(small, 4096, 4096), os.path.join(folder, "bad.360"))
            out = os.path.join(folder, "thumb.png")
            result = subprocess.run([THUMBNAILER, bad, out, "128"], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("cannot hold 4096 x 4096", result.stderr)
            self.assertFalse(os.path.exists(out))
            # Decoding it would fill 48 MiB; refused, it costs what a good one does.
            good_status, good_peak = peak_kilobytes([THUMBNAILER, panorama, out, "128"])
            self.assertEqual(good_status, 0)
            _, bad_peak = peak_kilobytes([THUMBNAILER, bad, out, "128"])
            self.assertLess(bad_peak, good_peak + 16 * 1024)


def with_thumbnail(panorama, thumbnail, out):
    """A copy of a ".360" carrying another thumbnail before its trailer."""
    to_plain, to_stored = _body_tables()
    with open(panorama, "rb") as f:
        data = f.read().translate(to_plain)
    length = int.from_bytes(data[-8:-4], "little")
    body = data[:-12 - length]
    trailer = b"360\xb0" + len(thumbnail).to_bytes(4, "little") + \
        (len(body) + len(thumbnail)).to_bytes(4, "little")
    with open(out, "wb") as f:
        f.write((body + thumbnail + trailer).translate(to_stored))
    return out


def claiming(jpeg, width, height):
    """The JPEG with its frame header claiming width x height pixels."""
    with open(jpeg, "rb") as f:
        data = bytearray(f.read())
    at = data.index(b"\xff\xc0")
    data[at + 5:at + 9] = height.to_bytes(2, "big") + width.to_bytes(2, "big")
    return bytes(data)


def peak_kilobytes(args):
    """Runs a program; its exit status and its own peak resident memory."""
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage.ru_maxrss


def system_with_photo_viewer(folder):
    """A system data folder whose image viewer opens JPEG and PNG photos."""
    system = os.path.join(folder, "system")
    applications = os.path.join(system, "applications")
    os.makedirs(applications)
    with open(os.path.join(applications, "photo-viewer.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Photos\nExec=true %f\n"
                "MimeType=image/jpeg;image/png;\n")
    subprocess.run(["update-desktop-database", applications], check=True)
    return system


class Install(unittest.TestCase):
    def test_desktop_knows_panoramas_after_the_install(self):
        with TempDir() as folder:
            prefix = os.path.join(folder, "local")
            data = os.path.join(prefix, "share")
            env = dict(os.environ, XDG_DATA_HOME=data, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                       XDG_DATA_DIRS=system_with_photo_viewer(folder) + ":/usr/share")

            def default_for(kind):
                return subprocess.run(["xdg-mime", "query", "default", kind], env=env, capture_output=True,
                                      text=True).stdout.strip()
            photos = ("image/jpeg", "image/png")
            self.assertEqual([default_for(kind) for kind in photos], ["photo-viewer.desktop"] * 2)
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], env=env, check=True,
                           capture_output=True)
            # The photos keep their viewer; Vorit is offered beside it.
            self.assertEqual([default_for(kind) for kind in photos], ["photo-viewer.desktop"] * 2)
            with open(os.path.join(data, "applications", "mimeinfo.cache")) as f:
                offered = f.read()
            for kind in photos:
                self.assertRegex(offered, r"(?m)^%s=.*vorit\.desktop;" % re.escape(kind))
            entry = os.path.join(data, "applications", "vorit.desktop")
            result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            with open(entry, encoding="utf-8") as f:
                text = f.read()
            self.assertIn("Name=360x180\u00b0 Vorit\n", text)
            self.assertIn("image/jpeg;", text)
            for installed in ("bin/vorit", "bin/vorit-thumbnail", "share/thumbnailers/vorit.thumbnailer",
                              "share/icons/hicolor/scalable/apps/vorit.svg"):
                self.assertTrue(os.path.exists(os.path.join(prefix, installed)), installed)
            place = cube(folder, name="Harbour.360")
            tour = os.path.join(folder, "tour.pan")
            with open(tour, "w") as f:
                f.write("Harbour Market 0 0 30 0 0 80 0\n")
            for path, kind in ((place, "application/x-vorit-panorama"), (tour, "application/x-vorit-tour")):
                query = subprocess.run(["xdg-mime", "query", "filetype", path], env=env, capture_output=True,
                                       text=True)
                self.assertEqual(query.stdout.strip(), kind, query.stderr)
            default = subprocess.run(["xdg-mime", "query", "default", "application/x-vorit-panorama"], env=env,
                                     capture_output=True, text=True)
            self.assertEqual(default.stdout.strip(), "vorit.desktop")

            # The thumbnailer as a file manager runs it, for a panorama and
            # for a viewer (which the desktop takes for a Windows program).
            entry = {}
            with open(os.path.join(data, "thumbnailers", "vorit.thumbnailer")) as f:
                for line in f:
                    key, _, value = line.strip().partition("=")
                    entry[key] = value
            viewer = viewer_with(folder, place)
            for source in (place, viewer):
                kind = subprocess.run(["xdg-mime", "query", "filetype", source], env=env, capture_output=True,
                                      text=True).stdout.strip()
                self.assertIn(kind + ";", entry["MimeType"])
                out = os.path.join(folder, "thumbnail.png")
                command = [{"%i": source, "%o": out, "%s": "128"}.get(word, word)
                           for word in entry["Exec"].split()]
                command[0] = os.path.join(prefix, "bin", command[0])
                subprocess.run(command, check=True)
                self.assertEqual(png_size_and_middle(out)[0], (128, 94))
                os.remove(out)


if __name__ == "__main__":
    main()
