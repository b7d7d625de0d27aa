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


class Burst(h.AppTest):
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
