"""The real exe under Wine killed (SIGKILL, no orderly end) after another program appended a
record to the history behind its last append: the next start cuts nothing, shows no box, and
lists the other program's record with all of its own."""

import harness as h

IDOK = 1
THEIRS = h.history_bytes(["appended by another"], stamp="11-12-2025  08:30:00").encode("cp1252")


class KilledAfterAnotherProgramsAppend(h.AppTest):
    TIME_LIMIT = 300

    def test_the_start_keeps_their_record_and_says_nothing(self):
        self.app = h.Scrapkeep(["AutoCapture=1", "Ask=0"], h.history_bytes(["one", "two"]))
        app = self.app
        app.start()
        app.mark("copied once")  # an append: its record stays beside the history
        self.assertIsNotNone(app.read("history.txt.append"))
        with open(app.path("history.txt"), "ab") as f:
            f.write(THEIRS)
        left = app.history()
        app.kill()
        app.start()
        # A start's box opens before its window is first idle: a look now finds any.
        code, text = h.probe("answer-box", 100, IDOK)
        self.assertEqual(code, 6, f"no box at the start, but: {text}")
        self.assertTrue(app.history().startswith(left), "nothing cut")
        self.assertIsNone(app.read("history.txt.torn"))
        contents = [row[1] for row in app.rows()]
        for content in ("one", "two", "copied once", "appended by another"):
            self.assertIn(content, contents)


if __name__ == "__main__":
    h.main()
