"""Opening a file named on the command line: a file that cannot be opened or
holds no panorama is refused with a message naming it and exit status 1;
unusual names open like any other; a tour opens at its first area with its
links."""

import os
import subprocess
import time
import unittest

from content import BLUE, CUBE_COLOURS, RED, cube, viewer_with
from harness import (DEADLINE, GREY, VIEWER, Display, TempDir, answer_message_box, main, near, stop, wait_for,
                     wait_for_pixel)

WIDTH, HEIGHT = 640, 480


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path


class Refused(unittest.TestCase):
    def test_a_file_that_shows_nothing_gets_a_message_and_exit_status_1(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            whole = cube(folder, "whole.360", edge=64)
            with open(whole, "rb") as f:
                data = f.read()
            os.mkdir(os.path.join(folder, "somedir"))
            cases = [
                ("nosuch.jpg", "No such file or directory"),
                ("somedir/", "it is a folder, not a file"),
                (write(os.path.join(folder, "notes.360"), b"shopping: bread, milk\n"),
                 "it is not a panorama"),
                (write(os.path.join(folder, "empty.360"), b""), "it is empty"),
                (write(os.path.join(folder, "cut.360"), data[:1000]),
                 "it is damaged or incomplete (1000 bytes)"),
                (write(os.path.join(folder, "notes.txt"), b"hello\n"),
                 "it is neither a panorama (\".360\"), a tour (\".pan\")"),
                (write(os.path.join(folder, "words.pan"), b"no links here\n"),
                 "it holds no tour line"),
                (write(os.path.join(folder, "lonely.pan"), b'"Nowhere" 0 0 30 "Else" 0 0 80\n'),
                 'its first area "Nowhere" has no panorama beside it'),
            ]
            for path, reason in cases:
                with self.subTest(path):
                    process = display.start([VIEWER, path], cwd=folder)
                    wait_for(lambda: display.windows_titled("Vorit"), DEADLINE, "the message box")
                    # Only the message box: the viewer's window never opened.
                    self.assertEqual(len(display.windows_titled("Vorit")), 1)
                    status, err = answer_message_box(display, process)
                    self.assertEqual(status, 1, err)
                    name = path if path.endswith("/") else os.path.basename(path)
                    self.assertIn("%s cannot be opened:\n%s" % (name, reason), err)


def wait_for_centre(test, display, process, colour, what):
    def shown():
        if process.poll() is not None:
            test.fail("the viewer ended (%d): %s" % (process.returncode, process.stderr.read()))
        return near(display.screenshot().pixel(WIDTH // 2, HEIGHT // 2), colour, 12)
    wait_for(shown, DEADLINE, what)


class Names(unittest.TestCase):
    def test_names_with_quotes_and_other_unusual_characters_open(self):
        with TempDir() as folder, Display(WIDTH, HEIGHT) as display:
            panorama = cube(folder, "plain.360", edge=64)
            for name in ['a"b.360', '"quoted" pano.360', '"', 'it\'s $HOME & \\ \u00fc.360',
                         '-dash.360']:
                with self.subTest(name):
                    path = os.path.join(folder, name if name.endswith(".360") else name + ".360")
                    os.link(panorama, path)
                    process = display.start([VIEWER, path], cwd="/")
                    try:
                        wait_for_centre(self, display, process, RED, "the panorama")
                    finally:
                        stop(process)


class Tours(unittest.TestCase):
    """A tour file opened directly, from another working directory."""

    def tour(self, folder, first):
        path = os.path.join(folder, "walk.pan")
        with open(path, "w") as f:
            f.write("# a walk from the harbour to the market\n")
            f.write('"Harbour" 0 0 30 "Market" 0 0 80\n"Market" 0 0 30 "Harbour" 0 0 80\n')
        cube(folder, first, edge=64)
        cube(folder, "Market.360", edge=64, colours=[BLUE] + CUBE_COLOURS[1:])
        return path

    def test_opens_its_first_area_and_follows_its_links(self):
        for first in ("Harbour.360", "360_Harbour.exe"):
            with self.subTest(first), TempDir() as folder, Display(WIDTH, HEIGHT) as display:
                tour = self.tour(folder, "Harbour.360")
                if first.endswith(".exe"):
                    viewer_with(folder, os.path.join(folder, "Harbour.360"), first)
                    os.remove(os.path.join(folder, "Harbour.360"))
                display.xdotool("mousemove", WIDTH // 2, HEIGHT // 2)
                process = display.start([VIEWER, tour], cwd="/")
                try:
                    wait_for_centre(self, display, process, RED, "the first area")
                    display.screenshot("tour-first-area.png")
                    time.sleep(0.5)
                    display.xdotool("click", "1")
                    wait_for_centre(self, display, process, BLUE, "the market, by the tour's link")
                finally:
                    stop(process)


if __name__ == "__main__":
    main()
