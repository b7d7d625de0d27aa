"""However the real exe ends right after a copy into a large history (the session ends, its trace
console is closed, an error report is cancelled) the record and the settings are on disk and no
temporary file is left beside the history; a message that the message loop fails to fetch ends
nothing."""

import os
import shutil
import sys
import time

import harness as h

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import gen_history  # noqa: E402

RECORDS = 100000
ID_VIEW_IN_TEXT_CLIENT = 533
ID_APP_ON_TOP = 523
ID_ASK_BEFORE_CLEAR = 542
IDCANCEL = 2
TEXT = "the copy made just before the end"


def large_history():
    """A history of RECORDS records, generated once into the build folder; returns its path."""
    folder = os.path.join(h.BUILD, "e2e-data")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "history-%d.txt" % RECORDS)
    gen_history.write(RECORDS, path)
    return path


class OrderlyEnd(h.AppTest):
    def start_large(self, ini_lines):
        """Starts the program on a copy of the large history, with no text on the clipboard (so
        the start captures nothing), and waits until every record is listed."""
        self.app = h.Scrapkeep(ini_lines)
        shutil.copy(large_history(), self.app.path("history.txt"))
        self.size = os.path.getsize(self.app.path("history.txt"))
        h.probe("clip", "picture", check=True)
        self.app.start(wait=False)
        h.wait_for(lambda: self.count() == RECORDS, 300, 0.5, "every record listed")

    def count(self):
        if self.app.process.poll() is not None:
            raise AssertionError("the program ended with %s" % self.app.process.returncode)
        code, out = h.probe("count")
        return int(out) if code == 0 and out.strip() else None

    def assert_record_kept(self):
        data = self.app.history()
        record = len(h.SEPARATOR) + h.STAMP_LEN + len(h.RULE) + 2 + len(TEXT)
        self.assertEqual(len(data), self.size + record, "the old records and the new one")
        self.assertTrue(data.endswith((h.RULE + "\r\n" + TEXT).encode()), data[-200:])
        for left in ("history.txt.new", "history.txt.append"):
            self.assertFalse(os.path.exists(self.app.path(left)),
                             "nothing is left beside the history: " + left)

    def settings(self):
        return (self.app.read("scrapkeep.ini") or b"").decode("cp1252")

    def test_the_session_ends_right_after_a_copy(self):
        self.start_large(["AutoCapture=1"])
        self.app.command(ID_ASK_BEFORE_CLEAR)  # an option changed during the run: Ask 1 -> 0
        # The session manager's own order: ask, tell, then end the process at once.
        code, out = h.probe("copy-end-session", TEXT, timeout=600)
        self.assertEqual(code, 0)
        self.assertEqual(out.strip(), "1", "the program lets the session end")
        self.app.wait_exit(60)
        self.assert_record_kept()
        self.assertIn("\r\nAsk= 0\r\n", self.settings())

    def test_closing_the_trace_console_right_after_a_copy(self):
        # The close is delivered as Windows delivers it (Wine's own console window, closed,
        # ends its processes from the server without telling them).
        self.start_large(["AutoCapture=1", "Debug=1"])
        self.app.command(ID_ASK_BEFORE_CLEAR)
        code, out = h.probe("copy-console-close", TEXT, timeout=600)
        self.assertEqual(code, 0)
        self.assertEqual(out.strip(), "1", "the program's handler took the close")
        self.app.wait_exit(60)
        self.assert_record_kept()
        self.assertIn("\r\nAsk= 0\r\n", self.settings())

    def test_cancel_in_an_error_report_while_a_copy_is_saved(self):
        self.start_large(["AutoCapture=1"])
        os.mkdir(self.app.path("temp.txt"))  # viewing a record in the editor fails: a report
        code, out = h.probe("copy-answer", TEXT, ID_VIEW_IN_TEXT_CLIENT, IDCANCEL, timeout=600)
        self.assertEqual(code, 0, "the report came and the process ended")
        self.assertEqual(out.strip(), "255")
        self.assert_record_kept()

    def test_a_message_too_large_to_fetch_ends_nothing(self):
        self.app = h.Scrapkeep(["AutoCapture=0"], h.history_bytes(["one"])).start()
        self.app.command(ID_ASK_BEFORE_CLEAR)
        code, _ = h.probe("copydata", 4000000, timeout=60)
        self.assertEqual(code, 0)
        self.app.command(ID_APP_ON_TOP)  # handled after the failed fetch
        h.wait_for(lambda: (self.app.rect() or (0,) * 7)[4] == 1, 30, what="the window")
        self.assertEqual(self.app.close(), 0)
        settings = self.settings()
        self.assertIn("\r\nAsk= 0\r\n", settings)
        self.assertIn("\r\nAppOnTop= 1\r\n", settings)


if __name__ == "__main__":
    h.main()
