"""A burst of copies by a Windows program into a large history: every copy is recorded, in order,
while the program is busy saving and listing the earlier ones. Each copy comes as soon as the
program has taken the one before (its list has grown), without waiting for that one's save, so
the writer has saves to merge; how fast the program takes a burst is the benchmark's business."""

import os
import subprocess
import sys

import harness as h

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import gen_history  # noqa: E402

RECORDS = 10000
COPIES = 30
INTERVAL_MS = 50  # at most one copy every 50 ms, as a quick user or a tool copies


def clip_burst(*args, timeout):
    """Runs clip_burst.exe with the arguments; returns its exit code and its output's lines."""
    p = subprocess.run(["wine", os.path.join(h.BUILD, "tests", "clip_burst.exe"),
                        *[str(a) for a in args]], env=h.wine_env(), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")


class Burst(h.AppTest):
    def start_listed(self, records):
        """Starts the program on a generated history with capture on, shown with every row."""
        h.probe("clip", "text", "on the clipboard at the start", check=True)
        self.app = h.Scrapkeep(["AutoCapture=1"], gen_history.history(records))
        self.app.start()
        self.app.wait_history(lambda d: d.count(h.SEPARATOR) == records + 1, timeout=60,
                              what="the capture at the start")
        h.wait_for(lambda: (self.app.rect() or (0,) * 7)[4] == 1 and
                   self.app.status().startswith("Items:  %d " % (records + 1)), 60, 0.05,
                   "the window shown with every record")

    def burst_records(self, records):
        """The contents of the records after the start's capture and before the closing mark."""
        data = self.app.mark("after the burst")
        return [r.split(b"\r\n", 1)[1].decode("cp1252")
                for r in h.split_history(data)[records + 2:-1]]

    def test_copies_in_quick_succession_are_each_recorded_once_in_order(self):
        """60 copies 5 ms apart into a large history, while the window lists and saves the ones
        before: none is recorded twice, they keep the order made, and the last is recorded. How
        many of them a bare listener beside them read, and the program, is the benchmark's
        figure: on a busy machine either may miss some."""
        self.start_listed(RECORDS)
        prefix = "quick copy"
        code, _ = clip_burst(60, 5, prefix, "floor", timeout=120)
        self.assertEqual(code, 0, "the burst")
        sent = ["%s %02d" % (prefix, i) for i in range(1, 61)]
        mine = [r for r in self.burst_records(RECORDS) if r.startswith(prefix + " ")]
        self.assertEqual(len(mine), len(set(mine)), "a copy recorded twice: %s" % mine)
        self.assertEqual(mine, [t for t in sent if t in mine], "in the order made")
        self.assertEqual(mine[-1:], sent[-1:], "the last copy is recorded")

    def test_two_texts_set_at_once_are_each_recorded_at_most_once(self):
        """A program that sets A and then B at once and rests: B is recorded once, A at most once
        and before it."""
        self.start_listed(1000)
        code, _ = clip_burst(20, 300, "pair", "pairs", timeout=120)
        self.assertEqual(code, 0, "the pairs were set")
        got = self.burst_records(1000)
        for i in range(1, 21):
            a, b = "pair %02d A" % i, "pair %02d B" % i
            mine = [r for r in got if r in (a, b)]
            self.assertIn(mine, ([a, b], [b]), "pair %d: %s" % (i, mine))

    def test_thirty_copies_each_once_the_one_before_is_taken_are_all_recorded_in_order(self):
        h.probe("clip", "text", "on the clipboard at the start", check=True)
        self.app = h.Scrapkeep(["AutoCapture=1"], gen_history.history(RECORDS))
        self.app.start()
        # joining the clipboard captures its text once
        self.app.wait_history(lambda d: d.count(h.SEPARATOR) == RECORDS + 1, timeout=60,
                              what="the capture at the start")
        # The copies come once the program has started: shown, with every row listed.
        h.wait_for(lambda: (self.app.rect() or (0,) * 7)[4] == 1 and
                   self.app.status().startswith("Items:  %d " % (RECORDS + 1)), 60, 0.05,
                   "the window shown with every record")

        prefix = "burst copy"
        burst = subprocess.run(["wine", os.path.join(h.BUILD, "tests", "clip_burst.exe"),
                                str(COPIES), str(INTERVAL_MS), prefix, "paced"],
                               env=h.wine_env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, timeout=COPIES * 60 + 60)
        self.assertEqual(burst.returncode, 0, "the burst: %s" % burst.stderr.decode(
            "utf-8", "replace").strip() or "the clipboard could not be set")

        # A copy after the burst: once it is in the file, everything before it is too.
        expected = [("%s %02d" % (prefix, i)).encode() for i in range(1, COPIES + 1)]
        data = self.app.mark("after the burst")
        records = h.split_history(data)[1:]
        self.assertEqual(len(records[:RECORDS]), RECORDS)
        recorded = [r.split(b"\r\n", 1)[1] for r in records[RECORDS + 1:-1]]
        self.assertEqual(recorded, expected,
                         "%d of %d copies recorded" % (len(set(recorded) & set(expected)), COPIES))
        self.assertIsNone(self.app.process.poll(), "the program is still running")


if __name__ == "__main__":
    h.main()
