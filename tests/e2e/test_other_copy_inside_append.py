"""Two copies of the real exe on one history (the second in a Wine prefix of its own, so that
the single-instance mutex holds neither back): the second is caught inside a big append, frozen
there and then killed, while the first ends in order or saves. Its cut-off bytes end up in a file
of their own (the history cut back), never as a record; its record beside the history is not
removed by the other copy's end."""

import os
import signal
import time

import harness as h
import other_writer as ow
from test_other_writer import IDOK, SEED, SecondCopy, second_prefix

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
        ends, and returns the file's bytes before it and the text's first words (an append
        caught too late, whole, is a record like any other: it is tried again with others)."""
        path = self.app.path("history.txt")
        for attempt in range(3):
            prior = self.app.history()
            before = len(prior)
            head = b"BIGB-HEAD %d " % attempt
            text = head.decode() + "x" * (BIG_MB << 20)
            h.xclip_set(text)
            whole = len(h.SEPARATOR) + h.STAMP_LEN + len(h.RULE) + 2 + len(text)
            deadline = time.monotonic() + 300
            while os.path.getsize(path) == before:
                self.assertLess(time.monotonic(), deadline, "the second copy's append began")
            os.kill(self.other.pid(), signal.SIGSTOP)
            h.wait_for(self.other.stopped, what="the second copy stopped")
            if os.path.getsize(path) < before + whole:
                return prior, head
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
        prior, head = self.freeze_inside_big_append()
        before = len(prior)
        cut_at = os.path.getsize(app.path("history.txt"))
        # The first copy ends in order while the second is inside its append; then the second
        # is killed there and started again: its cut-off bytes are kept aside, not loaded.
        self.assertEqual(app.close(), 0)
        self.assertIsNotNone(app.read("history.txt.append"), "the other copy's record stays")
        self.kill_other()
        h.xclip_set("on the clipboard at the restart")
        self.other.start()
        code, text = self.other.probe_out("answer-box", 30000, IDOK, timeout=90)
        self.assertEqual(code, 0, "a box tells of the cut-off part (history %s of %d, cut at %d;"
                         " beside: %s)" % (len(app.history()), before, cut_at,
                                           sorted(os.listdir(app.folder))))
        self.assertIn("history.txt.torn", text)
        history = app.history()
        self.assertEqual(history[:before], prior, "cut back to where the append began")
        self.assertFalse(head in history, "no record of the cut-off bytes")
        torn = app.read("history.txt.torn")
        self.assertEqual(len(torn), cut_at - before)
        self.assertTrue(torn.startswith(h.SEPARATOR))
        self.assertIn(head, torn[:200])
        self.assertNotIn(head.decode(), "".join(row[1] for row in self.other_rows()))
        self.assertEqual(ow.contents(history)[:200],
                         [("seed %03d" % i).encode() for i in range(1, 201)])

    def test_a_copy_saving_while_another_is_killed_inside_its_append_keeps_no_fragment(self):
        self.start_both()
        app = self.app
        prior, head = self.freeze_inside_big_append()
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
        code, text = h.probe("answer-box", 30000, IDOK, timeout=60)
        self.assertEqual(code, 0, "a box tells of the cut-off part")
        self.assertIn("history.txt.torn", text)
        app.wait_history(lambda d: d.endswith(b"first copy while the other appends"),
                         what="the waiting capture saved")
        self.paste("after the other copy's kill")
        app.wait_history(lambda d: d.endswith(b"after the other copy's kill"), what="the paste")
        history = app.history()
        self.assertEqual(history[:before], prior)
        self.assertFalse(head in history, "no record of the cut-off bytes")
        self.assertNotIn(head.decode(), "".join(row[1] for row in app.rows()))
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
