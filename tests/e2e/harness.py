"""End-to-end harness: the real scrapkeep.exe as its own process under Wine.

Each test script is run by CTest as `python3 test_x.py SCRAPKEEP_EXE PROBE_EXE BUILD_DIR`, in the
environment that scripts/test.sh prepares (WINEPREFIX, DISPLAY of a virtual screen, LANG). The
exe is copied into a fresh temporary folder, so its settings and history files are the test's
own. `probe.exe` inspects the running program from another Wine process.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

EXE, PROBE, BUILD = None, None, None

# The deadline of a wait: far longer than anything takes on a machine busy with other work too,
# so that only a fault reaches it. A wait ends as soon as its condition holds.
PATIENT = 30.0
# Each test's own limit in seconds, far below CTest's for the whole script: past it the test
# fails with its name, and the next one runs. A test class may set TIME_LIMIT for more; the
# environment's SCRAPKEEP_TEST_LIMIT sets it for every test (0: none, for a debugger).
TIME_LIMIT = 240

STAMP_LEN = 20
RULE = "-" * 66
SEPARATOR = b"\r\n-.-.-.-. "


def wine_env():
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    env["LANG"] = env.get("SCRAPKEEP_LANG", "C.UTF-8")
    return env


def probe(*args, check=False, timeout=30):
    """Runs probe.exe with the arguments; returns (exit code, stdout text)."""
    p = subprocess.run(["wine", PROBE, *[str(a) for a in args]], env=wine_env(),
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
    out = p.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
    if check and p.returncode != 0:
        raise AssertionError(f"probe {args} failed with {p.returncode}")
    return p.returncode, out


def wait_for(condition, timeout=PATIENT, step=0.2, what="condition"):
    end = time.time() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.time() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(step)


def xclip_set(text):
    """Copies a text as an X application does (Wine turns it into a clipboard change)."""
    p = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.communicate(text.encode("utf-8"), timeout=10)


def active():
    """The foreground window as (ours, class, title): ours is True when it is the program's;
    None when the program or the window is not there."""
    code, out = probe("active")
    if code != 0 or not out.strip("\n"):
        return None
    ours, cls, title = (out.rstrip("\n").split("\t") + ["", ""])[:3]
    return ours == "1", cls, title


def wait_active(title, timeout=PATIENT):
    """Waits until the program's window of that title is in the foreground, so that key presses
    reach it (a dialog opened by a key, say)."""
    return wait_for(lambda: (lambda a: a if a and a[0] and a[2] == title else None)(active()),
                    timeout, 0.1, f"the window \"{title}\" in the foreground")


def wait_not_active(title, timeout=PATIENT):
    """Waits until the program's window of that title is no longer in the foreground (closed)."""
    return wait_for(lambda: (lambda a: a is not None and not (a[0] and a[2] == title))(active()),
                    timeout, 0.1, f"the window \"{title}\" gone")


def x_focus(name_pattern):
    """Gives the X keyboard focus to the Wine windows whose X name matches the pattern."""
    found = subprocess.run(["xdotool", "search", "--name", name_pattern],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10)
    for window in found.stdout.decode().split():
        subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10,
                       stderr=subprocess.DEVNULL)


def xclip_get():
    p = subprocess.run(["xclip", "-selection", "clipboard", "-o"], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, timeout=10)
    return p.stdout.decode("utf-8", "replace")


def keys(*combos):
    """Real key presses through the X server, to whichever Wine window is active, paced as a
    person types. Not a wait: a test waits for what a key does (wait_active, wait_for)."""
    for combo in combos:
        subprocess.run(["xdotool", "key", "--clearmodifiers", combo], timeout=10)
        time.sleep(0.3)


def click_at(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], timeout=10)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], timeout=30)


def screenshot(name):
    """Saves the whole virtual screen into the build folder and returns the path."""
    folder = os.path.join(BUILD, "screenshots")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    subprocess.run(["import", "-window", "root", path], timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def history_bytes(contents, stamp="03-07-2024  14:05:09"):
    """A history file's text for the given record contents, all with one stamp."""
    return "".join("\r\n-.-.-.-. " + stamp + RULE + "\r\n" + c for c in contents)


def split_history(data):
    """The elements of a history file: preamble, then records."""
    return data.split(SEPARATOR)


class Scrapkeep:
    """A running copy of the program in a temporary folder of its own."""

    def __init__(self, ini_lines=None, history=None, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="scrapkeep-e2e-")
        self.exe = os.path.join(self.folder, "scrapkeep.exe")
        shutil.copy(EXE, self.exe)
        if ini_lines is not None:
            self.write("scrapkeep.ini", "[All]\r\n" + "".join(l + "\r\n" for l in ini_lines))
        if history is not None:
            self.write("history.txt", history)
        self.process = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data.encode("cp1252") if isinstance(data, str) else data)

    def read(self, name):
        try:
            with open(self.path(name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def start(self, wait=True):
        self.process = subprocess.Popen(["wine", self.exe], cwd=self.folder, env=wine_env(),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if wait:
            self.wait_window()
        return self

    def wait_window(self, timeout=PATIENT):
        wait_for(lambda: probe("find")[0] == 0, timeout, what="the main window")
        self.wait_idle(timeout)

    def wait_idle(self, timeout=PATIENT):
        """Waits until the program's start is over: its thread has first waited for input with
        nothing left to handle (the list filled, what it posted itself handled)."""
        code = probe("idle", int(timeout * 1000), timeout=timeout + 30)[0]
        if code != 0:
            raise AssertionError(f"the program's start did not end (probe idle: {code})")

    def rows(self):
        """The list's rows as lists [item, content, lines, stamp, selected]."""
        code, out = probe("rows")
        if code != 0:
            return None
        return [line.split("\t") for line in out.split("\n") if line]

    def status(self):
        return probe("status")[1].rstrip("\n")

    def rect(self):
        """(left, top, client width, client height, visible, minimised, foreground)."""
        code, out = probe("rect")
        return tuple(int(v) for v in out.split()) if code == 0 else None

    def command(self, command_id, timeout=10):
        """Sends a command as the menus and buttons do and returns once its handler has, or after
        the timeout when it is still running (a box or dialog it opened is open)."""
        code = probe("send-command", command_id, int(timeout * 1000), timeout=timeout + 30)[0]
        if code not in (0, 6):
            raise AssertionError(f"command {command_id} could not be sent ({code})")

    def post_command(self, command_id):
        """Posts a command and returns at once."""
        probe("command", command_id, check=True)

    def foreground(self):
        probe("foreground")
        wait_for(lambda: (self.rect() or (0,) * 7)[6] == 1, what="the window in the foreground")

    def mark(self, text="a mark after the others"):
        """Copies a text as a Windows program does and waits until the history file ends with
        it (the program must be capturing): every clipboard change made before it has then been
        handled, so a test can check that one was not recorded without waiting a quiet moment."""
        probe("clip", "text", text, check=True)
        return self.wait_history(lambda d: d.endswith(text.encode("cp1252")),
                                 what=f"the mark \"{text}\"")

    def focus(self):
        """Brings the window forward and gives it the X keyboard focus, so that keys() reach
        it. Without a window manager nobody else does: after an earlier program's end the focus
        rests on Wine's taskbar."""
        self.foreground()
        x_focus("^Scrapkeep ")

    def history(self):
        return self.read("history.txt")

    def wait_history(self, predicate, timeout=PATIENT, what="the history file"):
        return wait_for(lambda: (lambda d: d if d is not None and predicate(d) else None)(
            self.history()), timeout, what=what)

    def close(self, timeout=PATIENT):
        """Closes the window as the close box does and returns the exit code."""
        probe("post", 0x0010, 0, 0)  # WM_CLOSE
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=PATIENT):
        return self.process.wait(timeout=timeout)

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        subprocess.run(["wineserver", "-k"], env=wine_env(), timeout=30)
        # the next test starts a new wineserver and desktop once this one has gone
        subprocess.run(["wineserver", "-w"], env=wine_env(), timeout=60)

    def cleanup(self):
        if self.process and self.process.poll() is None:
            try:
                self.close(timeout=15)
            except Exception:
                self.kill()
        shutil.rmtree(self.folder, ignore_errors=True)


class AppTest(unittest.TestCase):
    """A test case whose running program (self.app) is ended and its folder removed after it."""

    def setUp(self):
        self.app = None

    def tearDown(self):
        signal.setitimer(signal.ITIMER_REAL, 0)  # the clean-up has limits of its own
        if self.app:
            self.app.cleanup()


class TestOverTime(AssertionError):
    pass


class WatchedResult(unittest.TextTestResult):
    """Gives every test its own limit (its class's TIME_LIMIT, else the module's): past it the
    test fails with its name, so that one stuck test cannot use up the time of the whole script,
    and the next test runs."""

    def startTest(self, test):
        super().startTest(test)
        limit = getattr(test, "TIME_LIMIT", TIME_LIMIT)
        if os.environ.get("SCRAPKEEP_TEST_LIMIT"):
            limit = int(os.environ["SCRAPKEEP_TEST_LIMIT"])
        if not limit:
            return
        name = test.id()

        def over(signum, frame):
            signal.setitimer(signal.ITIMER_REAL, 0)
            raise TestOverTime(f"{name} ran longer than its limit of {limit} s")

        signal.signal(signal.SIGALRM, over)
        signal.setitimer(signal.ITIMER_REAL, limit)

    def stopTest(self, test):
        signal.setitimer(signal.ITIMER_REAL, 0)
        super().stopTest(test)


def main():
    """Takes the three paths from the command line, then runs the script's unittest cases."""
    global EXE, PROBE, BUILD
    EXE, PROBE, BUILD = sys.argv[1], sys.argv[2], sys.argv[3]
    runner = unittest.TextTestRunner(verbosity=2, resultclass=WatchedResult)
    result = unittest.main(argv=[sys.argv[0]], testRunner=runner, exit=False).result
    passed = result.testsRun - len(result.failures) - len(result.errors) - len(result.skipped)
    print(f"{passed} passed, {len(result.failures) + len(result.errors)} failed")
    sys.exit(0 if result.wasSuccessful() else 1)
