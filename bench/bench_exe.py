"""The real scrapkeep.exe under Wine on histories of 1,000, 10,000 and 100,000 records:
start until the list is filled, and one capture (a copy by an X client) until the history file
is saved and the list rebuilt. Run by bench/run.sh."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness as h  # noqa: E402
from gen_history import history  # noqa: E402


def run(records):
    h.xclip_set("something before the start")
    app = h.Scrapkeep(["AutoCapture=0"], history(records))
    t0 = time.time()
    app.start(wait=False)
    # filled and shown: the window becomes visible after its layout, once the list is filled
    h.wait_for(lambda: app.status().startswith("Items:  %d " % records) and
               (app.rect() or (0,) * 7)[4] == 1, 600, 0.05, "the list filled and shown")
    started = time.time() - t0
    app.command(521)  # AutoCapture on: joining captures the clipboard once
    h.wait_for(lambda: app.status().startswith("Items:  %d " % (records + 1)), 600, 0.05)
    size = os.path.getsize(app.path("history.txt"))
    t1 = time.time()
    h.xclip_set("a new clipboard text\nwith two lines")
    h.wait_for(lambda: os.path.getsize(app.path("history.txt")) > size, 600, 0.01, "the save")
    saved = time.time() - t1
    h.wait_for(lambda: app.status().startswith("Items:  %d " % (records + 2)), 600, 0.05)
    listed = time.time() - t1
    app.cleanup()
    return started, saved, listed


def main():
    h.EXE, h.PROBE, h.BUILD = sys.argv[1], sys.argv[2], sys.argv[3]
    print("%-8s %14s %16s %18s" % ("records", "start s", "copy->saved s", "copy->listed s"))
    for n in (1000, 10000, 100000):
        started, saved, listed = run(n)
        print("%-8d %14.2f %16.2f %18.2f" % (n, started, saved, listed))


if __name__ == "__main__":
    main()
