"""A user's document linked (ln -s, ln) under the name of one of the program's own files beside
the history, with the real exe under Wine: a run that loads, appends, rewrites the history whole
and ends leaves the document and the link as they were, and says once which file it left alone;
the same for a linked backup. Every temporary name taken by a folder: a delete waits, told, and
nothing saved is lost. A history whose line ends another program changed to LF alone, at the
start and while the program runs: every record listed, and written with CR LF again."""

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

    def test_a_linked_backup_is_left_alone(self):
        for kind in ("symbolic link", "hard link"):
            with self.subTest(kind=kind):
                self.app = h.Scrapkeep(["AutoCapture=1", "Ask=0", "BackupCount=1"],
                                       h.history_bytes(["one", "two"]))
                try:
                    app = self.app
                    doc = app.path("document.txt")
                    link = app.path("history.txt.bak")
                    app.write("document.txt", DOCUMENT)
                    if kind == "symbolic link":
                        os.symlink("document.txt", link)
                    else:
                        os.link(doc, link)
                    app.start(wait=False)
                    told, text = h.probe("answer-box", 60000, IDOK, timeout=90)
                    app.wait_window()
                    app.mark("copied once")
                    h.probe("command", ID_TOOL_DELETE, check=True)
                    app.wait_history(lambda d: not d.endswith(b"copied once"),
                                     what="the save of the delete")
                    app.mark("copied twice")
                    self.assertEqual(app.close(), 0)
                    self.assertEqual(app.read("document.txt"), DOCUMENT)
                    self.assertEqual(app.read("history.txt.bak"), DOCUMENT)
                    self.assertEqual(os.path.islink(link), kind == "symbolic link")
                    self.assertEqual(told, 0, "a box tells of the backup left alone")
                    self.assertIn("\\history.txt.bak\n", text.replace("\r", ""))
                    self.assertIn("no backup of the history is made", text)
                finally:
                    self.app.cleanup()
                    self.app = None

    def test_a_history_whose_line_ends_became_lf_is_listed_whole(self):
        contents = ["record %d" % i + ("\r\nsecond line" if i % 3 == 0 else "")
                    for i in range(1, 25)]
        crlf = h.history_bytes(contents).encode("cp1252")
        self.app = h.Scrapkeep(["AutoCapture=1", "Ask=0"], crlf.replace(b"\r\n", b"\n"))
        app = self.app
        app.start(wait=False)
        told, text = h.probe("answer-box", 60000, IDOK, timeout=90)
        app.wait_window()
        self.assertEqual(told, 0, "a box says so")
        self.assertIn("to LF alone", text)
        data = app.mark("copied once")
        self.assertTrue(data.startswith(crlf), "written with CR LF again")
        self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
        records = len(h.split_history(data)) - 1
        self.assertGreaterEqual(records, 25)
        h.wait_for(lambda: len(app.rows() or []) == records, what="every record listed")
        # While it runs: another program writes the file again with LF alone.
        app.write("history.txt", data.replace(b"\r\n", b"\n"))
        data = app.mark("copied twice")
        self.assertEqual(data.count(b"\n"), data.count(b"\r\n"))
        self.assertEqual(len(h.split_history(data)) - 1, records + 1)
        h.wait_for(lambda: len(app.rows() or []) == records + 1, what="every record listed")
        self.assertEqual(app.close(), 0)

    def test_with_every_temporary_name_taken_a_delete_waits_and_nothing_is_lost(self):
        self.app = h.Scrapkeep(["AutoCapture=1", "Ask=0"],
                               h.history_bytes(["one", "two", "three"]))
        app = self.app
        app.start()
        app.mark("copied once")  # the newest record, selected
        names = ["history.txt.new" + ("" if n == 1 else str(n)) for n in range(1, 10)]
        for name in names:
            os.mkdir(app.path(name))
        saved = app.history()
        h.probe("command", ID_TOOL_DELETE, check=True)  # the newest record: a whole rewrite
        told, text = h.probe("answer-box", 60000, IDOK, timeout=90)
        self.assertEqual(told, 0, "a box says so")
        self.assertIn("not saved yet", text)
        self.assertNotIn("Untrapped", text)
        self.assertNotIn("under another name", text)
        self.assertEqual(app.history(), saved, "what was saved before is kept")
        for name in names:
            os.rmdir(app.path(name))
        data = app.mark("copied once a name is free")
        # The deleted record gone, every other saved one kept, and the new one after them.
        self.assertEqual(h.split_history(data)[:-1], h.split_history(saved)[:-1])
        self.assertTrue(h.split_history(saved)[-1].endswith(b"copied once"))
        self.assertEqual(app.close(), 0)


if __name__ == "__main__":
    h.main()
