"""The real exe on an 800 x 600 screen: a Wine desktop of that size of its own, started for the
program (and for the probe that looks at it) with `wine explorer /desktop=NAME,800x600`."""

import os
import subprocess
import unittest

import harness as h

PROBE_PATH = None
# One desktop for the script, named after its process, kept open by a program waiting in it: a
# desktop goes away a moment after its last program ends, and one that is only being made may
# not have its size yet.
DESKTOP = f"/desktop=small{os.getpid()},800x600"


def windows_path(path):
    """Wine's explorer takes the program to start by its Windows path."""
    return subprocess.run(["winepath", "-w", os.path.abspath(path)], env=h.wine_env(),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          timeout=60).stdout.decode().strip()


def probe_small(*args):
    """The probe's output from inside the small desktop; its exit code does not come through, so
    an empty output means that it found no window."""
    global PROBE_PATH
    PROBE_PATH = PROBE_PATH or windows_path(h.PROBE)
    p = subprocess.run(["wine", "explorer", DESKTOP, PROBE_PATH, *[str(a) for a in args]],
                       env=h.wine_env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       timeout=60)
    return p.stdout.decode("utf-8", "replace").strip()


def seen():
    """(caption and client area, work area) as two (left, top, right, bottom), or None."""
    values = probe_small("seen").split()
    if len(values) != 8:
        return None
    v = [int(x) for x in values]
    return tuple(v[:4]), tuple(v[4:])


def running_in(folder):
    """Whether a process started from the folder runs (the folder's name is the test's own)."""
    name = os.path.basename(folder).encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if name in f.read():
                    return True
        except OSError:
            pass
    return False


def client_size():
    values = probe_small("rect").split()
    return int(values[2]), int(values[3])


def outer_rect():
    """The main window's outer rectangle, frame included: (left, top, right, bottom)."""
    return tuple(int(x) for x in probe_small("outer").split())


class SmallScreen(h.AppTest):
    @classmethod
    def setUpClass(cls):
        cls.keeper = subprocess.Popen(["wine", "explorer", DESKTOP, "cmd.exe", "/c", "pause"],
                                      env=h.wine_env(), stdin=subprocess.PIPE,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        h.wait_for(lambda: probe_small("workarea") == "0 0 800 600", what="the small desktop")

    @classmethod
    def tearDownClass(cls):
        cls.keeper.communicate(b"\r\n", timeout=h.PATIENT)

    def start_small(self, ini):
        self.app = h.Scrapkeep(["AutoCapture=0"] + ini)
        self.app.process = subprocess.Popen(["wine", "explorer", DESKTOP, windows_path(self.app.exe)],
                                            cwd=self.app.folder, env=h.wine_env(),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return h.wait_for(seen, what="the main window on the small desktop")

    def close_small(self):
        """Closes the window and waits for the program's process to end. The explorer started
        with it may end at once, when the desktop was there already, so the process is found by
        the test's own folder in its command line."""
        probe_small("post", 0x0010, 0, 0)  # WM_CLOSE
        h.wait_for(lambda: not running_in(self.app.folder), what="the program's end")
        self.app.wait_exit()
        self.app.process = None  # ended: the clean-up only removes the folder

    # Every place below puts the caption or the client area off the small screen: the window is
    # brought back whole, its frame too.
    def test_the_window_opens_with_its_caption_and_client_area_inside_the_work_area(self):
        cases = [
            ("the default place", [], (620, 250)),
            ("a saved place past the corner", ["Left=700", "Top=550"], (620, 250)),
            ("the compact window past the corner", ["Left=750", "Top=580", "Width=170",
                                                    "Height=70"], (170, 70)),
            ("a window larger than the screen", ["Left=10", "Top=10", "Width=1000",
                                                 "Height=700"], None),
        ]
        for what, ini, size in cases:
            with self.subTest(what):
                part, work = self.start_small(ini)
                try:
                    width, height = client_size()
                    outer = outer_rect()
                finally:
                    self.close_small()
                    self.app.cleanup()
                    self.app = None
                self.assertEqual(work, (0, 0, 800, 600))
                self.assertTrue(part[0] >= work[0] and part[1] >= work[1] and
                                part[2] <= work[2] and part[3] <= work[3], f"{part} in {work}")
                self.assertTrue(outer[0] >= work[0] and outer[1] >= work[1] and
                                outer[2] <= work[2] and outer[3] <= work[3],
                                f"the frame of {outer} in {work}")
                if size:
                    self.assertEqual((width, height), size, "moved, not cut")
                else:
                    self.assertEqual((outer[0], outer[2]), (0, 800),
                                     "cut to the screen's width, frame included")

if __name__ == "__main__":
    h.main()
