"""--help, --version and unknown options of the viewer and of vorit-pack:
what goes to standard output and standard error, and the exit status. The
viewer answers before it opens a window (the runs have no display)."""

import os
import re
import shutil
import subprocess
import unittest

from harness import BUILD, PACK, VIEWER, main

SOURCE = os.environ.get("VORIT_SOURCE", os.path.join(os.path.dirname(__file__), "../.."))


def project_version():
    text = open(os.path.join(SOURCE, "CMakeLists.txt")).read()
    return re.search(r"project\(Vorit VERSION ([0-9.]+)", text).group(1)


def run(program, *args):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return subprocess.run([program] + list(args), capture_output=True, text=True, env=env, timeout=30)


class Answers(unittest.TestCase):
    def test_stream_and_status(self):
        version = project_version()
        # program, arguments, exit status, stdout holds, stderr holds ("" for empty)
        cases = [
            (VIEWER, ["--help"], 0, "usage: vorit [FILE]", ""),
            (VIEWER, ["-h"], 0, "--version", ""),
            (VIEWER, ["--version"], 0, "vorit %s\n" % version, ""),
            (VIEWER, ["photo.jpg", "--version"], 0, "vorit %s\n" % version, ""),
            (VIEWER, ["--bogus"], 2, "", "vorit: unknown option --bogus\nusage: vorit [FILE]"),
            (VIEWER, ["-x", "photo.jpg"], 2, "", "unknown option -x"),
            (PACK, ["--help"], 0, "usage: vorit-pack COMMAND", ""),
            (PACK, ["help"], 0, "vorit-pack help [COMMAND]", ""),
            (PACK, ["help", "link"], 0, "usage: vorit-pack link FROM TO", ""),
            (PACK, ["build", "--help"], 0, "usage: vorit-pack build --viewer", ""),
            (PACK, ["panorama", "--equirect", "photo.jpg", "-h"], 0, "usage: vorit-pack panorama", ""),
            (PACK, ["build", "--bogus"], 2, "", "unknown or incomplete option --bogus\nusage: vorit-pack build"),
            (PACK, ["--version"], 0, "vorit-pack %s\n" % version, ""),
            (PACK, ["--bogus"], 2, "", "vorit-pack: unknown option --bogus\nusage: vorit-pack COMMAND"),
            (PACK, ["frobnicate"], 2, "", "unknown command frobnicate"),
            (PACK, ["help", "frobnicate"], 2, "", "unknown command frobnicate"),
            (PACK, [], 2, "", "usage: vorit-pack COMMAND"),
        ]
        for program, args, status, out, err in cases:
            with self.subTest(program=os.path.basename(program), args=args):
                result = run(program, *args)
                self.assertEqual(result.returncode, status, result.stderr)
                for stream, expected in ((result.stdout, out), (result.stderr, err)):
                    if expected:
                        self.assertIn(expected, stream)
                    else:
                        self.assertEqual(stream, "")

    def test_help_names_every_command_of_vorit_pack(self):
        listed = run(PACK, "--help").stdout
        for command in ["build", "list", "extract", "panorama", "tiles", "info", "tour", "link"]:
            self.assertIn("vorit-pack %s " % command, listed)
            self.assertEqual(run(PACK, "help", command).returncode, 0, command)
        # The one-line descriptions stand in one column.
        columns = {re.match(r"  vorit-pack \S+(?: \S+)*\s{2,}", line).end() for line in listed.splitlines()
                   if re.match(r"  vorit-pack (list|extract|tiles|help|--version) ", line)}
        self.assertEqual(len(columns), 1, listed)


    @unittest.skipUnless(shutil.which("man"), "man is not installed")
    def test_manual_pages_carry_the_version_and_format_cleanly(self):
        for page in ["vorit.1", "vorit-pack.1", "vorit-thumbnail.1"]:
            path = os.path.join(BUILD, "man", page)
            self.assertIn('"Vorit %s"' % project_version(), open(path).readline())
            shown = subprocess.run(["man", "--warnings", "-l", path], capture_output=True, text=True,
                                   env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
            self.assertEqual(shown.returncode, 0, shown.stderr)
            self.assertEqual(shown.stderr, "", page)
            self.assertIn("EXIT STATUS", shown.stdout)


if __name__ == "__main__":
    main()
