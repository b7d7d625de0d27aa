"""A user's document linked (ln -s, ln) under the name of one of the program's own files beside
the history, with the real exe under Wine: a run that loads, appends, rewrites the history whole
and ends leaves the document and the link as they were, and says once which file it left alone."""

import os
import unittest

import harness as h

ID_TOOL_DELETE = 510
IDOK = 1
DOCUMENT = b"A user's document, not Scrapkeep's.\r\n" + b"d" * 12000
CASES = [("history.txt.append", "symbolic link"), ("history.txt.append", "hard link"),
         ("history.txt.new", "symbolic link"), ("history.txt.new", "hard link"),
         ("history.txt.bak.new", "hard link")]


class LinksBesideTheHistory(h.AppTest):
    TIME_LIMIT = 900

    def test_a_linked_document_keeps_its_bytes_through_a_run(self):
        for name, kind in CASES:
            with self.subTest(name=name, kind=kind):
                self.app = h.Scrapkeep(["AutoCapture=1", "Ask=0", "BackupCount=1"],
                                       h.history_bytes(["one", "two"]))
                try:
                    self.run_beside(name, kind)
                finally:
                    self.app.cleanup()
                    self.app = None

    def run_beside(self, name, kind):
        app = self.app
        doc = app.path("document.txt")
        link = app.path(name)
        app.write("document.txt", DOCUMENT)
        if kind == "symbolic link":
            os.symlink("document.txt", link)
        else:
            os.link(doc, link)
        app.start(wait=False)
        told, text = h.probe("answer-box", 60000, IDOK, timeout=90)
        app.wait_window()
        app.mark("copied once")  # an append
        h.probe("command", ID_TOOL_DELETE, check=True)  # the newest record: a whole rewrite
        app.wait_history(lambda d: not d.endswith(b"copied once"), what="the save of the delete")
        app.mark("copied twice")
        self.assertEqual(app.close(), 0)
        self.assertEqual(app.read("document.txt"), DOCUMENT)
        self.assertEqual(app.read(name), DOCUMENT, "the link is where it was")
        self.assertEqual(os.path.islink(link), kind == "symbolic link")
        for kept in ("history.txt", "history.txt.bak"):
            data = app.read(kept)
            self.assertTrue(data.startswith(h.history_bytes(["one", "two"]).encode()), kept)
            self.assertTrue(data.endswith(b"copied twice"), kept)
            self.assertNotIn(b"copied once", data, kept)
        self.assertEqual(told, 0, "a box tells of the file left alone")
        self.assertIn("\\" + name + "\n", text.replace("\r", ""))
        self.assertIn("leaves it alone", text)


if __name__ == "__main__":
    h.main()
