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
        with open("/proc/%d/stat" % self.process.pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "T"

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


# A copy of the program inside a big append, frozen there (SIGSTOP: the append is written in
# pieces of 16 MiB, and the process stops after the piece under way) or killed there.
ID_TOOL_AUTOCAPTURE = 507
ID_TOOL_PASTE = 505
BIG_MB = 60


class ACopyInsideABigAppend(h.AppTest):
    """The second copy records a big copy; the first copy does not capture meanwhile. The second
    is caught inside its append, which must then be neither a record nor lost track of."""

    TIME_LIMIT = 900

    def start_both(self):
        env = second_prefix()
        self.app = h.Scrapkeep(["AutoCapture=1", "Ask=0"], SEED)
        self.app.start()
        self.app.command(ID_TOOL_AUTOCAPTURE)  # the first copy records no copy of X's
        self.other = SecondCopy(self.app.folder, env)
        self.other.start()
        self.addCleanup(self.other.kill)

    def freeze_inside_big_append(self):
        """Copies a big text, stops the second copy once its append has begun and before it
        ends, and returns the file's bytes before it."""
        path = self.app.path("history.txt")
        for attempt in range(3):
            prior = self.app.history()
            before = len(prior)
            text = "BIGB-HEAD %d " % attempt + "x" * (BIG_MB << 20)
            h.xclip_set(text)
            whole = len(h.SEPARATOR) + h.STAMP_LEN + len(h.RULE) + 2 + len(text)
            deadline = time.monotonic() + 300
            while os.path.getsize(path) == before:
                self.assertLess(time.monotonic(), deadline, "the second copy's append began")
            os.kill(self.other.pid(), signal.SIGSTOP)
            h.wait_for(self.other.stopped, what="the second copy stopped")
            if os.path.getsize(path) < before + whole:
                return prior
            os.kill(self.other.pid(), signal.SIGCONT)  # caught after its last piece: again
            h.wait_for(lambda: os.path.getsize(path) == before + whole, what="its append's end")
            self.other.probe("idle", 60000, timeout=120)
        self.fail("the second copy was never caught inside its append")

    def paste(self, text):
        """The first copy records a text by its paste command (it does not capture)."""
        h.probe("clip", "text", text, check=True)
        self.app.command(ID_TOOL_PASTE)

    def kill_other(self):
        os.kill(self.other.pid(), signal.SIGKILL)
        self.other.kill()

    def test_a_copys_end_keeps_the_record_of_another_copy_inside_its_append(self):
        self.start_both()
        app = self.app
        prior = self.freeze_inside_big_append()
        before = len(prior)
        cut_at = os.path.getsize(app.path("history.txt"))
        # The first copy ends in order while the second is inside its append; then the second
        # is killed there and started again: its cut-off bytes are kept aside, not loaded.
        self.assertEqual(app.close(), 0)
        self.assertIsNotNone(app.read("history.txt.append"), "the other copy's record stays")
        self.kill_other()
        h.xclip_set("on the clipboard at the restart")
        self.other.start()
        code, text = self.other.probe_out("answer-box", 30000, IDOK)
        self.assertEqual(code, 0, "a box tells of the cut-off part")
        self.assertIn("history.txt.torn", text)
        history = app.history()
        self.assertEqual(history[:before], prior, "cut back to where the append began")
        self.assertNotIn(b"BIGB-HEAD", history)
        torn = app.read("history.txt.torn")
        self.assertEqual(len(torn), cut_at - before)
        self.assertTrue(torn.startswith(h.SEPARATOR))
        self.assertIn(b"BIGB-HEAD", torn[:200])
        self.assertNotIn("BIGB-HEAD", "".join(row[1] for row in self.other_rows()))
        self.assertEqual(ow.contents(history)[:200],
                         [("seed %03d" % i).encode() for i in range(1, 201)])

    def test_a_copy_saving_while_another_is_killed_inside_its_append_keeps_no_fragment(self):
        self.start_both()
        app = self.app
        prior = self.freeze_inside_big_append()
        before = len(prior)
        cut_at = os.path.getsize(app.path("history.txt"))
        # While the second copy is inside its append, a capture of the first waits for it: the
        # bytes so far are no record of another program's.
        self.paste("first copy while the other appends")
        h.wait_for(lambda: any(r[1] == "first copy while the other appends"
                               for r in app.rows() or []), what="the capture listed")
        self.assertEqual(os.path.getsize(app.path("history.txt")), cut_at, "nothing written")
        self.kill_other()
        # The second copy has gone: the first copy's save cuts its bytes back into a file of
        # their own, and its capture goes on top.
        app.wait_history(lambda d: d.endswith(b"first copy while the other appends"),
                         what="the waiting capture saved")
        code, text = h.probe("answer-box", 30000, IDOK)
        self.assertEqual(code, 0, "a box tells of the cut-off part")
        self.assertIn("history.txt.torn", text)
        self.paste("after the other copy's kill")
        app.wait_history(lambda d: d.endswith(b"after the other copy's kill"), what="the paste")
        history = app.history()
        self.assertEqual(history[:before], prior)
        self.assertNotIn(b"BIGB-HEAD", history)
        self.assertNotIn("BIGB-HEAD", "".join(row[1] for row in app.rows()))
        self.assertEqual(len(app.read("history.txt.torn")), cut_at - before)
        self.assertEqual(app.close(), 0)
        self.assertIsNone(app.read("history.txt.append"), "gone at the end: no copy left")
        contents = ow.contents(app.history())
        self.assertEqual(contents[:200], [("seed %03d" % i).encode() for i in range(1, 201)])
        for text in (b"first copy while the other appends", b"after the other copy's kill"):
            self.assertEqual(contents.count(text), 1, text)

    def other_rows(self):
        code, out = self.other.probe_out("rows")
        return [line.split("\t") for line in out.split("\n") if line] if code == 0 else []


if __name__ == "__main__":
    h.main()
