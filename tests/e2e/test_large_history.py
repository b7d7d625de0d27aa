"""A history of a million records (about 400 MB): the program starts with it, captures one copy,
deletes it again, searches and ends with the file intact."""

import hashlib
import os
import re
import sys
import time

import harness as h

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import gen_history  # noqa: E402

RECORDS = 1000000
ID_TOOL_DELETE = 510
TEXT = "one more copy into a history of years"


class LargeHistory(h.AppTest):
    TIME_LIMIT = 1100  # a start, saves and a search of 400 MB, each with a wait of up to 300 s
    def wait_running(self, condition, timeout, what):
        """Waits for condition, failing at once when the program ends meanwhile."""
        end = time.time() + timeout
        while True:
            value = condition()
            if value:
                return value
            code = self.app.process.poll()
            self.assertIsNone(code, "the program ended (exit code %s) waiting for %s" % (code,
                                                                                         what))
            self.assertLess(time.time(), end, "timed out waiting for " + what)
            time.sleep(1)

    def test_a_million_records_start_capture_and_end_intact(self):
        self.app = h.Scrapkeep(["AutoCapture=1", "Ask=0"])
        digest, size = hashlib.sha256(), 0
        with open(self.app.path("history.txt"), "wb") as f:
            for piece in gen_history.chunks(RECORDS):
                f.write(piece)
                digest.update(piece)
                size += len(piece)
        h.probe("clip", "text", TEXT, check=True)

        self.app.start(wait=False)
        self.wait_running(lambda: (self.app.rect() or (0,) * 7)[4] == 1, 300, "the window")
        grown = size + len(h.SEPARATOR) + h.STAMP_LEN + len(h.RULE) + 2 + len(TEXT)
        self.wait_running(lambda: os.path.getsize(self.app.path("history.txt")) == grown, 300,
                          "the capture of the clipboard's text")
        with open(self.app.path("history.txt"), "rb") as f:
            f.seek(size)
            tail = f.read()
        self.assertRegex(tail, re.compile(re.escape(h.SEPARATOR) +
                                          rb"\d\d-\d\d-\d{4}  \d\d:\d\d:\d\d-{66}\r\n" +
                                          re.escape(TEXT.encode()) + rb"\Z"))

        # An edit: the new record, selected after its capture, is deleted again (Ask=0).
        h.probe("command", ID_TOOL_DELETE, check=True)
        self.wait_running(lambda: os.path.getsize(self.app.path("history.txt")) == size, 300,
                          "the save after the delete")
        self.wait_running(lambda: self.list_count() == RECORDS, 300, "the list after the delete")

        # A search narrows the list to the records holding the term, whatever their case.
        self.app.focus()
        h.keys("F3")
        h.wait_active("Search", timeout=300)
        h.type_text(gen_history.TERM)
        h.keys("Return")
        self.wait_running(lambda: self.list_count() == gen_history.matches(RECORDS), 300,
                          "the narrowed list")
        h.keys("Escape")

        self.assertEqual(self.app.close(timeout=300), 0)
        with open(self.app.path("history.txt"), "rb") as f:
            ended = hashlib.sha256()
            for piece in iter(lambda: f.read(1 << 24), b""):
                ended.update(piece)
        self.assertEqual(ended.hexdigest(), digest.hexdigest(),
                         "the file holds the old bytes, and only those")

    def list_count(self):
        code, out = h.probe("count")
        return int(out) if code == 0 and out.strip() else None


if __name__ == "__main__":
    h.main()
