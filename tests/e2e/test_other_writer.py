"""The real exe under Wine while another program writes the history file at random moments (a
process outside Wine: a plain append, a replace by rename, a truncate and rewrite, a delete and
restore), and while a second copy of the program, in a Wine prefix of its own, shares the file:
after an orderly end and after kills, every record of either side is in the history (or, for a
version of the other program's that an edit could not go on top of, kept aside whole)."""

import os
import signal
import subprocess
import time

import harness as h
import other_writer as ow

IDOK = 1
SEED = h.history_bytes(["seed %03d" % i for i in range(1, 201)])


def missing(found, texts, times=1):
    """The texts the history does not hold `times` times."""
    return [(t,) + found[t] for t in texts if found[t][0] != times]


class AnotherProgramWrites(h.AppTest):
    TIME_LIMIT = 420

    def run_with(self, kinds, rounds, delete_every=0, kill_at=()):
        self.app = h.Scrapkeep(["AutoCapture=1", "Ask=0"], SEED)
        app = self.app
        app.start()
        writer = ow.OtherWriter(app.path("history.txt"), kinds=kinds, seed=len(kinds) + rounds)
        writer.start()
        try:
            copied, deleted, lost = ow.copies(app, rounds, delete_every=delete_every,
                                              kill_at=kill_at)
        finally:
            writer.stop()
        self.assertEqual(writer.errors, [])
        app.mark("the end of the run")
        # A version of theirs kept aside is told in a box; none is, where they only appended.
        self.boxes = []
        while True:
            code, text = h.probe("answer-box", 1000, IDOK)
            if code != 0:
                break
            self.boxes.append(text)
        self.assertEqual(self.close_answering(app), 0)
        return writer.written, copied, deleted, lost

    def close_answering(self, app):
        """Closes the window; a box that a save still due opens on the way is answered and
        counted, so the end waits for the program, not for a box nobody answers."""
        h.probe("post", 0x0010, 0, 0)  # WM_CLOSE
        deadline = time.monotonic() + h.PATIENT * 4
        while time.monotonic() < deadline:
            try:
                return app.wait_exit(1)
            except subprocess.TimeoutExpired:
                pass
            code, text = h.probe("answer-box", 500, IDOK)
            if code == 0:
                self.boxes.append(text)
        return app.wait_exit(1)

    def test_appends_during_captures_and_deletes(self):
        theirs, copied, deleted, _ = self.run_with(("append",), 40, delete_every=8)
        self.assertGreater(len(theirs), 20)
        self.assertTrue(deleted, "some copies were deleted")
        found = ow.count(self.app.folder, theirs + copied)
        self.assertEqual(missing(found, theirs), [], "every record of theirs, once")
        self.assertEqual(missing(found, [t for t in copied if t not in deleted]), [],
                         "every copy of the program's, once")
        self.assertEqual(missing(found, deleted, 0), [], "a deleted record stays deleted")
        self.assertEqual(list(ow.set_aside(self.app.folder)), [], "nothing set aside")
        self.assertEqual(self.boxes, [])
        self.assertEqual(ow.contents(self.app.history())[:200],
                         [("seed %03d" % i).encode() for i in range(1, 201)])

    def test_whole_file_writes_during_captures_and_deletes(self):
        theirs, copied, deleted, _ = self.run_with(ow.KINDS, 40, delete_every=8)
        found = ow.count(self.app.folder, theirs)
        lost = [t for t in theirs if found[t][0] == 0 and not found[t][1]]
        self.assertEqual(lost, [], "every record of theirs in the history or kept aside")
        self.assertEqual([t for t in theirs if found[t][0] > 1], [], "none twice")

    def test_appends_through_kills(self):
        theirs, copied, deleted, lost = self.run_with(("append",), 36, kill_at=(12, 24))
        found = ow.count(self.app.folder, theirs + copied)
        self.assertEqual(missing(found, theirs), [], "every record of theirs, once")
        kept = [t for t in copied if t not in lost]
        self.assertEqual(missing(found, kept), [], "every copy saved before a kill, once")
        self.assertEqual(list(ow.set_aside(self.app.folder)), [], "nothing set aside")
        self.assertEqual(self.boxes, [])


def second_prefix():
    """A Wine prefix of its own for the second copy, made once under the build folder, with the
    desktop every test prefix has."""
    prefix = os.path.abspath(os.path.join(h.BUILD, "wineprefix-second"))
    env = dict(h.wine_env(), WINEPREFIX=prefix)
    if not os.path.exists(os.path.join(prefix, ".scrapkeep-ready")):
        os.makedirs(prefix, exist_ok=True)
        subprocess.run(["wineboot", "-i"], env=env, timeout=600, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, timeout=600)
        for key, value, data in (("HKCU\\Software\\Wine\\Explorer", "Desktop", "shell"),
                                 ("HKCU\\Software\\Wine\\Explorer\\Desktops", "shell",
                                  "1024x768")):
            subprocess.run(["wine", "reg", "add", key, "/v", value, "/d", data, "/f"], env=env,
                           timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, timeout=600)
        fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
        if os.path.isdir("/usr/share/wine/fonts"):
            os.makedirs(fonts, exist_ok=True)
            subprocess.run("cp -n /usr/share/wine/fonts/* '%s/'" % fonts, shell=True)
        open(os.path.join(prefix, ".scrapkeep-ready"), "w").close()
    return env


class SecondCopy:
    """The program's copy in the same folder, run in the second prefix."""

    def __init__(self, folder, env):
        self.folder, self.env, self.process = folder, env, None

    def probe(self, *args, timeout=60):
        return self.probe_out(*args, timeout=timeout)[0]

    def probe_out(self, *args, timeout=60):
        p = subprocess.run(["wine", h.PROBE, *[str(a) for a in args]], env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
        return p.returncode, p.stdout.decode("utf-8", "replace")

    def pid(self):
        """The Linux process of the exe (wine execs it in place)."""
        with open("/proc/%d/cmdline" % self.process.pid, "rb") as f:
            assert b"scrapkeep" in f.read().lower(), "the exe's own process"
        return self.process.pid

    def stopped(self):
        """Every thread of the exe stopped (one inside a write stops once the write returns)."""
        tasks = "/proc/%d/task" % self.process.pid
        for tid in os.listdir(tasks):
            try:
                with open("%s/%s/stat" % (tasks, tid)) as f:
                    if f.read().rsplit(")", 1)[1].split()[0] not in ("T", "t"):
                        return False
            except FileNotFoundError:
                pass
        return True

    def start(self):
        self.process = subprocess.Popen(["wine", os.path.join(self.folder, "scrapkeep.exe")],
                                        cwd=self.folder, env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        h.wait_for(lambda: self.probe("find") == 0, 120, what="the second copy's window")
        self.probe("idle", 60000, timeout=120)

    def close(self):
        self.probe("post", 0x0010, 0, 0)
        return self.process.wait(timeout=h.PATIENT)

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=30)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60)


class TwoCopiesShareTheFile(h.AppTest):
    TIME_LIMIT = 600

    def test_every_record_of_either_copy_stays(self):
        env = second_prefix()
        self.app = h.Scrapkeep(["AutoCapture=1", "Ask=0"], SEED)
        app = self.app
        app.start()
        other = SecondCopy(app.folder, env)
        try:
            other.start()
            texts, deleted = [], []
            for i in range(1, 31):
                text = "both %04d" % i
                h.xclip_set(text)
                texts.append(text)
                # Each copy records it: the file holds it twice once both have saved.
                app.wait_history(lambda d: ow.contents(d).count(text.encode()) == 2,
                                 what="the copy recorded by both")
                if i % 6 == 0:
                    # A Delete by the first copy, one capture behind the second or not: the
                    # second's record stays, nothing is set aside.
                    app.command(ow.ID_TOOL_DELETE)
                    deleted.append(text)
                    app.wait_history(lambda d: ow.contents(d).count(text.encode()) == 1,
                                     what="the delete's save")
                if i == 20:
                    # The first copy ends in order while the second runs, then the second is
                    # killed and started again: nothing of either is lost, nothing cut.
                    self.assertEqual(app.close(), 0)
                    other.kill()
                    other.start()
                    app.start()
            self.assertEqual(other.close(), 0)
            mark = "the end of the run"
            h.xclip_set(mark)
            app.wait_history(lambda d: d.endswith(mark.encode()), what="the mark")
            self.assertEqual(app.close(), 0)
        finally:
            other.kill()
        found = ow.count(app.folder, texts)
        # Each start records the text on the clipboard then: the one copied last before them.
        restarted = texts[19]
        self.assertEqual(missing(found, [restarted], 4), [], "twice, and once more at each start")
        self.assertEqual(missing(found, [t for t in texts if t not in deleted + [restarted]], 2),
                         [], "every copy recorded by both, twice")
        self.assertEqual(missing(found, deleted, 1), [], "one record of each deleted text")
        self.assertEqual(list(ow.set_aside(app.folder)), [], "nothing set aside")
        self.assertEqual(ow.contents(app.history())[:200],
                         [("seed %03d" % i).encode() for i in range(1, 201)])


if __name__ == "__main__":
    h.main()
