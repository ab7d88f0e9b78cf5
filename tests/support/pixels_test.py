#!/usr/bin/env python3
"""pixels.py on broken screenshots: each must end at once with exit code 2 and a line saying
what is wrong, never loop or count a cut picture. A good picture is counted exactly, and each
check passes at its bound and fails just short of it, with why."""
import contextlib
import io
import json
import os
import signal
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pixels  # noqa: E402  (beside this file)

RED, YELLOW, BLUE, GREEN, WHITE, NAVY = b"\xff\x00\x00", b"\xff\xe0\x00", b"\x00\x60\xff", b"\x00\xc0\x40", b"\xff\xff\xff", b"\x10\x20\x60"

# (file contents, words the message must contain)
BAD_SHOTS = {
    "empty": (b"", "empty"),
    "magic only": (b"P6", "cut in the header"),
    "no depth": (b"P6\n640 480\n", "cut in the header"),
    "header, no pixels": (b"P6\n640 480\n255", "no pixels"),
    "cut pixels": (b"P6\n4 2\n255\n" + RED * 5, "cut: 15 of 24"),
    "cut comment": (b"P6\n# written by", "comment"),
    "text PPM": (b"P3\n1 1\n255\n255 0 0\n", "not a binary PPM"),
    "PNG": (b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", "not a binary PPM"),
    "size not a number": (b"P6\nwide 480\n255\n" + RED, "not a number"),
    "16-bit": (b"P6\n1 1\n65535\n" + RED * 2, "not 8-bit"),
    "no size": (b"P6\n0 0\n255\n", "no pixels"),
}


class Result:
    def __init__(self, returncode, stdout, stderr):
        self.returncode, self.stdout, self.stderr = returncode, stdout, stderr


def on_alarm(signum, frame):
    raise AssertionError("pixels.py still busy after 10 s: it loops")


def run(*args):
    """pixels.py's main in this process (a process per call costs seconds on a busy machine),
    stopped by an alarm if it loops."""
    out, err = io.StringIO(), io.StringIO()
    previous = signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(10)
    try:
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            code = pixels.main(list(args))
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)
    return Result(code, out.getvalue(), err.getvalue())


class PixelsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def shot(self, name, contents):
        path = os.path.join(self.folder.name, name + ".ppm")
        with open(path, "wb") as f:
            f.write(contents)
        return path

    def test_bad_screenshots_fail_at_once(self):
        good = self.shot("good", b"P6\n1 1\n255\n" + RED)
        for name, (contents, words) in BAD_SHOTS.items():
            bad = self.shot(name.replace(" ", "-"), contents)
            for args in (["colours", bad], ["centres", bad], ["changed", good, bad], ["shows-logo", bad],
                         ["shows-white-cube", bad], ["shows-error-icon", bad], ["turned", good, bad]):
                with self.subTest(shot=name, command=args[0]):
                    result = run(*args)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    self.assertIn(words, result.stderr)
                    self.assertIn(bad, result.stderr)
                    self.assertEqual(result.stdout, "")

    def test_exit_code_of_the_script(self):
        bad = self.shot("cut", BAD_SHOTS["cut pixels"][0])
        result = subprocess.run([sys.executable, os.path.join(HERE, "pixels.py"), "colours", bad],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("cut: 15 of 24", result.stderr)

    def test_missing_screenshot(self):
        result = run("colours", os.path.join(self.folder.name, "none.ppm"))
        self.assertEqual(result.returncode, 2)
        self.assertIn("cannot be read", result.stderr)

    def test_counts_a_good_screenshot(self):
        # A comment in the header, and a last pixel byte that is whitespace (0x0a) after it.
        pixels = RED * 3 + YELLOW * 2 + BLUE + GREEN * 4 + WHITE * 5 + NAVY + b"\x0a\x0a\x0a"
        path = self.shot("good", b"P6\n# shot\n17 1\n255\n" + pixels)
        result = run("colours", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), ["red=3", "yellow=2", "blue=1", "green=4", "white=5"])

    def test_centres_of_the_logo_colours(self):
        # Row 0: red red yellow; row 1: blue navy green. Green nowhere else, no white counted.
        path = self.shot("quadrants", b"P6 3 2 255\n" + RED + RED + YELLOW + BLUE + NAVY + GREEN)
        result = run("centres", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), ["red=0,0", "yellow=2,0", "blue=0,1", "green=2,1"])
        only_red = self.shot("red", b"P6 2 1 255\n" + RED + WHITE)
        self.assertEqual(run("centres", only_red).stdout.split(), ["red=0,0", "yellow=-", "blue=-", "green=-"])

    def test_changed_counts_pixels_off_by_more_than_the_tolerance(self):
        channel = pixels.channel_tolerance()
        with open(os.path.join(HERE, "frame_tolerance.json")) as f:
            self.assertEqual(channel, json.load(f)["channel"])
        at = bytes([255 - channel, 0, 0])  # off by exactly the tolerance: the same
        past = bytes([255 - channel - 1, 0, 0])
        a = self.shot("a", b"P6 4 1 255\n" + RED * 4)
        b = self.shot("b", b"P6 4 1 255\n" + RED + at + past + BLUE)
        self.assertEqual(run("changed", a, b).stdout.strip(), "2")
        wide = self.shot("wide", b"P6 5 1 255\n" + RED * 5)
        self.assertEqual(run("changed", a, wide).stdout.strip(), "4")

    def picture(self, name, runs):
        """A one-row screenshot of the (colour, count) runs."""
        row = b"".join(colour * count for colour, count in runs)
        return self.shot(name, b"P6 %d 1 255\n" % (len(row) // 3) + row)

    def test_checks_at_their_bounds(self):
        logo, white_cube = pixels.LOGO_COLOUR_PIXELS, pixels.WHITE_CUBE_PIXELS
        on_white, icon = pixels.LOGO_COLOURS_ON_WHITE_CUBE, pixels.ERROR_ICON_RED_PIXELS
        quadrants = [(RED, logo), (YELLOW, logo), (BLUE, logo), (GREEN, logo), (NAVY, 50)]
        # (check, runs, why it fails, or None when it passes)
        cases = [
            ("shows-logo", quadrants, None),
            ("shows-logo", quadrants[:2] + [(BLUE, logo - 1)] + quadrants[3:],
             f"only {logo - 1} blue pixels, the logo is not shown"),
            ("shows-logo", [(WHITE, 5 * logo)], "only 0 red pixels"),
            ("shows-white-cube", [(WHITE, white_cube), (RED, on_white), (NAVY, 10)], None),
            ("shows-white-cube", [(WHITE, white_cube - 1)], f"only {white_cube - 1} white pixels, no white cube"),
            ("shows-white-cube", [(WHITE, white_cube), (GREEN, on_white - 3), (YELLOW, 4)],
             f"{on_white + 1} pixels in the logo's colours on a cube that should be white"),
            ("shows-error-icon", [(RED, icon), (WHITE, 100)], None),
            ("shows-error-icon", [(RED, icon - 1), (WHITE, 100)], f"no error icon in the box: {icon - 1} red pixels"),
        ]
        for n, (check, runs, why) in enumerate(cases):
            with self.subTest(check=check, case=n):
                result = run(check, self.picture(f"shot{n}", runs))
                self.assertEqual(result.returncode, 0 if why is None else 1, result.stdout + result.stderr)
                if why is None:
                    self.assertEqual(result.stdout, "")
                else:
                    self.assertIn(why, result.stdout)
                    self.assertTrue(result.stdout.startswith(f"shot{n}: ") or check == "shows-error-icon", result.stdout)

    def test_turned_at_its_bound(self):
        enough = pixels.TURNED_PIXELS
        still = self.picture("still", [(RED, enough), (BLUE, 10)])
        for changed, turned in ((enough, True), (enough - 1, False)):
            with self.subTest(changed=changed):
                later = self.picture("still-later", [(BLUE, changed), (RED, enough - changed), (BLUE, 10)])
                result = run("turned", still, later)
                self.assertEqual(result.returncode, 0 if turned else 1, result.stdout)
                if not turned:
                    self.assertIn(f"still-later: only {changed} pixels changed", result.stdout)

    def test_usage(self):
        for args in ([], ["shows-logo"], ["turned", "a.ppm"], ["colours", "a.ppm", "b.ppm"], ["measure", "a.ppm"]):
            with self.subTest(args=args):
                self.assertEqual(run(*args).returncode, 64)


if __name__ == "__main__":
    unittest.main()
