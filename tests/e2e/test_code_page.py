"""The history's code page with the real exe: a new install in UTF-8, an existing history in the
system's code page with its one question at the first copy that loses characters, and the boxes
of a start, which neither hold back captures nor lose the text on the clipboard at start."""

import harness as h

IDOK, IDYES, IDNO = 1, 6, 7
LOSSY = "\u041f\u0440\u0438\u0432\u0435\u0442 \U0001F600"


def contents(data):
    return [r[88:] for r in h.split_history(data)[1:]]


class CodePage(h.AppTest):
    def tearDown(self):
        super().tearDown()
        # The next test's program may capture the clipboard: a text every code page holds.
        h.xclip_set("plain text after the code page tests")

    def test_a_new_install_keeps_its_history_in_utf8(self):
        h.xclip_set(LOSSY)
        self.app = h.Scrapkeep().start()  # neither a settings file nor a history
        data = self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 1, what="the start capture")
        self.assertEqual(contents(data), [LOSSY.encode("utf-8")])
        self.assertEqual(h.probe("see-box", 300)[0], 6, "no question in UTF-8")
        self.assertEqual(self.app.close(), 0)
        self.assertIn(b"\r\nCodePage= 65001\r\n", self.app.read("scrapkeep.ini"))

    def test_an_ansi_history_is_asked_once_and_no_is_remembered_across_a_restart(self):
        old = h.history_bytes(["caf\xe9 cr\xe8me"]).encode("cp1252")
        h.xclip_set("plain at start")
        self.app = h.Scrapkeep(history=old).start()  # an existing history, no settings file
        data = self.app.wait_history(lambda d: d.endswith(b"plain at start"))
        self.assertTrue(data.startswith(old), "the history keeps its bytes")
        h.xclip_set(LOSSY)
        data = self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 3, what="the lossy copy")
        last = contents(data)[-1]
        self.assertTrue(b"?" in last and set(last) <= set(b"? "), last)  # as the code page holds it
        code, text = h.probe("answer-box", int(h.PATIENT * 1000), IDNO)
        self.assertEqual(code, 0, "one question")
        self.assertIn("UTF-8", text)
        self.assertIn("\u041f", text)
        h.xclip_set(LOSSY + " again")
        self.app.wait_history(lambda d: d.endswith(b" again"))
        self.assertEqual(h.probe("see-box", 300)[0], 6, "asked once")
        self.assertEqual(self.app.close(), 0)
        data = self.app.history()
        self.assertTrue(data.startswith(old))
        self.assertNotIn(b"\xc3", data, "nothing in UTF-8")
        self.assertIn(b"\r\nCodePage= 1252\r\n", self.app.read("scrapkeep.ini"))

        # The next run keeps the answer: the same loss asks nothing.
        self.app = h.Scrapkeep(folder=self.app.folder).start()
        h.xclip_set(LOSSY + " later")
        self.app.wait_history(lambda d: d.endswith(b" later"))
        self.assertEqual(h.probe("see-box", 300)[0], 6, "not asked again after a restart")
        self.assertEqual(self.app.close(), 0)
        self.assertIn(b"\r\nCodePage= 1252\r\n", self.app.read("scrapkeep.ini"))

    def test_yes_converts_the_history_and_keeps_the_old_file(self):
        old = h.history_bytes(["caf\xe9"]).encode("cp1252")
        h.xclip_set("plain at start")
        self.app = h.Scrapkeep(history=old).start()
        self.app.wait_history(lambda d: d.endswith(b"plain at start"))
        h.xclip_set(LOSSY)
        code, text = h.probe("answer-box", int(h.PATIENT * 1000), IDYES)
        self.assertEqual(code, 0)
        code, text = h.probe("answer-box", int(h.PATIENT * 1000), IDOK)
        self.assertEqual(code, 0)
        self.assertIn("history.txt.cp1252", text)
        kept = self.app.read("history.txt.cp1252")
        self.assertTrue(kept.startswith(old))
        data = self.app.history()
        self.assertTrue(data.startswith(h.history_bytes(["caf\xe9"]).encode("utf-8")))
        h.xclip_set(LOSSY)
        data = self.app.wait_history(lambda d: d.endswith(LOSSY.encode("utf-8")))
        data.decode("utf-8")  # the whole file is UTF-8
        self.assertEqual(self.app.close(), 0)
        self.assertIn(b"\r\nCodePage= 65001\r\n", self.app.read("scrapkeep.ini"))

    def test_a_box_at_start_holds_back_no_capture(self):
        # The conversion at start shows a box; meanwhile the program already captures.
        h.xclip_set("on the clipboard at start")
        self.app = h.Scrapkeep(["Left=150", "Top=120", "CodePage=65001"],
                               history=h.history_bytes(["caf\xe9"])).start(wait=False)
        code, text = h.probe("see-box", int(h.PATIENT * 1000))
        self.assertEqual(code, 0, "the conversion's box")
        self.assertIn("converted", text)
        self.app.wait_history(lambda d: d.endswith(b"on the clipboard at start"),
                              what="the start's text, recorded while the box is open")
        h.xclip_set("copied while the box is open")
        self.app.wait_history(lambda d: d.endswith(b"copied while the box is open"))
        self.assertEqual(h.probe("answer-box", 5000, IDOK)[0], 0)
        h.xclip_set("right after the box")
        data = self.app.wait_history(lambda d: d.endswith(b"right after the box"))
        self.assertEqual(contents(data), [b"caf\xc3\xa9", b"on the clipboard at start",
                                          b"copied while the box is open", b"right after the box"])


if __name__ == "__main__":
    h.main()
