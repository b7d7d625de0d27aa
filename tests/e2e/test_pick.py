"""The pick window: the global key pressed in another program, a filter typed, and the record
pasted at that program's caret, with real key presses."""

import os
import subprocess

import harness as h

STAMP = "03-07-2024  14:05:09"
RECORDS = ["alpha one", "beta two\r\nsecond line", "gamma three", "delta four", "Alphabet soup"]
KEY = "ctrl+shift+v"
# Ctrl+Shift+V as RegisterHotKey takes it.
MODS, VK = 6, 0x56
ID_CLEAR_HISTORY = 518
ID_COMPACT_WINDOW = 532


class Target:
    """The tests' own program to paste into: a window "Pick Target" with one edit."""

    def __init__(self, x, y, width, height, text):
        exe = os.path.join(h.BUILD, "tests", "pick_target.exe")
        self.process = subprocess.Popen(["wine", exe, str(x), str(y), str(width), str(height),
                                         text], env=h.wine_env(), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        h.wait_for(lambda: h.probe("target-text")[0] == 0, what="the target window")
        self.focus()

    def text(self):
        code, out = h.probe("target-text")
        return out[:-1] if code == 0 else None

    def focus(self):
        """In front and with the X focus: the global key comes only while a Wine window has it."""
        h.probe("target-front")
        h.wait_for(lambda: (h.active() or (0, "", ""))[2] == "Pick Target",
                   what="the target in front")
        h.x_focus("^Pick Target$")

    def wait_text(self, text, what):
        """Waits until the edit holds the text; a failure says what it holds."""
        try:
            h.wait_for(lambda: self.text() == text, what=what)
        except AssertionError:
            raise AssertionError(f"timed out waiting for {what}: the target holds "
                                 f"{self.text()!r}") from None

    def caret(self):
        code, out = h.probe("target-caret")
        return tuple(int(v) for v in out.split()) if code == 0 else None

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def pick_state():
    """(visible, rect, rows, selected, topmost, toolwindow, foreground), the filter's text and
    the rows' texts; None while there is no pick window."""
    code, out = h.probe("pick")
    if code != 0:
        return None
    lines = out.split("\n")
    v = [int(x) for x in lines[0].split()]
    return {"visible": v[0] == 1, "rect": tuple(v[1:5]), "count": v[5], "selected": v[6],
            "topmost": v[7] == 1, "tool": v[8] == 1, "front": v[9] == 1, "filter": lines[1],
            "rows": [r for r in lines[2:] if r != ""][:v[5]]}


def wait_pick(condition, what):
    return h.wait_for(lambda: (lambda s: s if s and condition(s) else None)(pick_state()),
                      what=what)


def wait_open(count):
    return wait_pick(lambda s: s["visible"] and s["front"] and s["count"] == count,
                     f"the pick window open with {count} rows")


def wait_closed():
    return wait_pick(lambda s: not s["visible"], "the pick window closed")


def history():
    return h.history_bytes(RECORDS, STAMP)


def newest_first():
    return [r.split("\r\n")[0] for r in reversed(RECORDS)]


class PickTest(h.AppTest):
    def setUp(self):
        super().setUp()
        self.target = None

    def tearDown(self):
        if self.target:
            self.target.end()
        super().tearDown()

    def start(self, *ini, history_text=None):
        self.app = h.Scrapkeep(["Left=20", "Top=20", "PickHotkey=Ctrl+Shift+V", *ini],
                               history=history() if history_text is None else history_text)
        self.app.start()

    def open_target(self, text="Dear ", x=300, y=300, width=400, height=200):
        self.target = Target(x, y, width, height, text)
        return self.target


class Paste(PickTest):
    def test_a_filtered_record_is_pasted_at_the_caret_and_not_recorded_again(self):
        # The start captures what is on the clipboard.
        h.probe("clip", "text", "at the start", check=True)
        self.start("AutoCapture=1", "Debug=1")
        before = self.app.wait_history(lambda d: d.endswith(b"at the start"))
        records = RECORDS + ["at the start"]
        # Registered while the program runs: another program cannot have the key.
        self.assertEqual(h.probe("try-hotkey", MODS, VK)[0], 1)
        target = self.open_target()
        # The edit's caret goes with its focus: asked while the target is in front.
        caret = target.caret()
        buttons = h.probe("taskbar-buttons", check=True)[1]
        h.keys(KEY)
        state = wait_open(len(records))
        self.assertEqual(state["rows"], ["at the start"] + newest_first())
        self.assertEqual(state["selected"], 0, "the newest record is selected")
        self.assertTrue(state["topmost"] and state["tool"], "topmost")
        self.assertEqual(h.probe("taskbar-buttons", check=True)[1], buttons, "not in the taskbar")
        self.assertGreaterEqual(state["rect"][1], caret[3], "below the caret's line")
        self.assertLess(state["rect"][1] - caret[3], 20)
        self.assertLess(abs(state["rect"][0] - caret[0]), 20, "at the caret")
        # Folded as the search folds: "ALP" finds "alpha one" and "Alphabet soup".
        h.type_text("ALP")
        state = wait_pick(lambda s: s["filter"] == "ALP" and s["count"] == 2, "the narrowed rows")
        self.assertEqual(state["rows"], ["Alphabet soup", "alpha one"])
        self.assertEqual(state["selected"], 0)
        h.keys("Down")
        wait_pick(lambda s: s["selected"] == 1, "the second row selected")
        h.keys("Return")
        target.wait_text("Dear alpha one", "the text pasted at the caret")
        wait_closed()
        self.assertEqual(h.probe("getclip")[1], "alpha one")
        self.assertEqual((h.active() or (0, "", ""))[2], "Pick Target")
        # Every clipboard change before the mark was handled: the pick's own is not a record.
        data = self.app.mark()
        self.assertTrue(data.startswith(before))
        contents = [e[h.STAMP_LEN + len(h.RULE) + 2:].decode("cp1252")
                    for e in h.split_history(data)[1:]]
        self.assertEqual(contents, records + ["a mark after the others"])
        # One trace line for the pick, without its text; the main list is untouched.
        console = h.probe("console")[1]
        picks = [l for l in console.splitlines() if "PICK" in l]
        self.assertEqual(len(picks), 1, console)
        self.assertNotIn("alpha", console)
        self.assertEqual(len(self.app.rows()), len(records) + 1)
        self.assertEqual(self.app.close(), 0)
        ini = self.app.read("scrapkeep.ini").decode("cp1252")
        self.assertTrue(ini.endswith("PickHotkey=Ctrl+Shift+V\r\n"), ini)

    def test_escape_the_key_again_shift_enter_and_ctrl_3(self):
        self.start("AutoCapture=0")
        target = self.open_target("x")
        h.keys(KEY)
        wait_open(len(RECORDS))
        h.keys("Escape")
        wait_closed()
        h.wait_for(lambda: (h.active() or (0, "", ""))[2] == "Pick Target",
                   what="the target in front again")
        self.assertEqual(target.text(), "x")
        # The key again closes it as well.
        target.focus()
        h.keys(KEY)
        wait_open(len(RECORDS))
        h.keys(KEY)
        wait_closed()
        self.assertEqual(target.text(), "x")
        # Shift+Enter: on the clipboard only.
        target.focus()
        h.keys(KEY)
        wait_open(len(RECORDS))
        h.keys("shift+Return")
        wait_closed()
        h.wait_for(lambda: h.probe("getclip")[1] == "Alphabet soup", what="the clipboard")
        self.assertEqual(target.text(), "x")
        # Ctrl+3: the third row shown.
        target.focus()
        h.keys(KEY)
        wait_open(len(RECORDS))
        h.keys("ctrl+3")
        target.wait_text("xgamma three", "the third row pasted")
        self.assertEqual(h.probe("getclip")[1], "gamma three")

    def test_from_the_tray_with_capture_off(self):
        self.start("AutoCapture=0", "SysTray=1")
        self.assertEqual(self.app.rect()[4], 0, "the main window is hidden in the tray")
        target = self.open_target("")
        h.keys(KEY)
        wait_open(len(RECORDS))
        h.type_text("beta")
        wait_pick(lambda s: s["count"] == 1, "one row")
        h.keys("Return")
        target.wait_text("beta two\r\nsecond line", "the whole record pasted")
        self.assertEqual(self.app.rect()[4], 0, "still in the tray")

    def test_with_the_main_window_compact_and_minimised(self):
        self.start("AutoCapture=0")
        self.app.command(ID_COMPACT_WINDOW)
        h.wait_for(lambda: self.app.rect()[2:4] == (170, 70), what="the compact window")
        h.probe("post", 0x0112, 0xF020, 0)  # WM_SYSCOMMAND SC_MINIMIZE
        h.wait_for(lambda: self.app.rect()[5] == 1, what="the window minimised")
        target = self.open_target("")
        h.keys(KEY)
        wait_open(len(RECORDS))
        h.keys("ctrl+2")
        target.wait_text("delta four", "the second row pasted")
        self.assertEqual(self.app.rect()[5], 1, "still minimised")

    def test_inside_the_work_area_with_the_caret_at_the_bottom_right(self):
        self.start("AutoCapture=0")
        work = tuple(int(v) for v in h.probe("workarea")[1].split())
        target = self.open_target("first\r\nsecond\r\nthe last line ends here",
                                  work[2] - 200, work[3] - 110, 200, 110)
        caret = target.caret()
        self.assertGreater(caret[0], work[2] - 200)
        self.assertGreater(caret[1], work[3] - 110)
        h.keys(KEY)
        state = wait_open(len(RECORDS))
        left, top, right, bottom = state["rect"]
        self.assertTrue(work[0] <= left and work[1] <= top and right <= work[2] and
                        bottom <= work[3], f"{state['rect']} inside {work}")
        self.assertLessEqual(bottom, caret[1], "above the caret's line, where there is room")
        self.assertGreater(right - left, 200)

    def test_a_box_of_the_program_open_makes_the_key_do_nothing(self):
        self.start("AutoCapture=1", "Ask=1")
        target = self.open_target("")
        self.app.post_command(ID_CLEAR_HISTORY)
        h.wait_for(lambda: h.probe("has-box")[0] == 0, what="the confirmation")
        target.focus()
        h.keys(KEY)
        # A copy captured after the key: the box's loop has handled the key before it.
        self.app.mark()
        state = pick_state()
        self.assertTrue(state is None or not state["visible"])
        self.assertEqual(h.probe("box", 10000, 2)[0], 0, "the confirmation answered Cancel")
        self.app.mark("a second mark")
        state = pick_state()
        self.assertTrue(state is None or not state["visible"])


class TheKeysSetting(PickTest):
    def answer_one_box(self):
        code, text = h.probe("answer-box", 60000, 1)
        self.assertEqual(code, 0, "a box")
        self.app.wait_window()
        self.assertEqual(h.probe("answer-box", 0, 1)[0], 6, "one box only")
        rows = h.wait_for(self.app.rows, what="the rows")
        self.assertEqual(len(rows), len(RECORDS), "the program runs")
        return text

    def test_a_key_held_by_another_program_is_said_once(self):
        holder = subprocess.Popen(["wine", h.PROBE, "hold-hotkey", str(MODS), str(VK), "120"],
                                  env=h.wine_env(), stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(holder.stdout.readline().decode().strip(), "held")
            self.start("AutoCapture=0")
            text = self.answer_one_box()
            self.assertIn("Ctrl+Shift+V", text)
            self.assertIn("PickHotkey", text)
            self.assertIn("another program", text)
        finally:
            holder.kill()
            holder.wait()

    def test_a_malformed_value_is_said_once_and_kept(self):
        self.app = h.Scrapkeep(["Left=20", "Top=20", "AutoCapture=0", "PickHotkey=Ctrl+Shfit+V"],
                               history=history())
        self.app.start(wait=False)
        text = self.answer_one_box()
        self.assertIn("\"Ctrl+Shfit+V\"", text)
        self.assertIn("PickHotkey", text)
        self.assertEqual(h.probe("try-hotkey", MODS, VK)[0], 0, "no key registered")
        self.assertEqual(self.app.close(), 0)
        ini = self.app.read("scrapkeep.ini").decode("cp1252")
        self.assertTrue(ini.endswith("PickHotkey=Ctrl+Shfit+V\r\n"), ini)

    def test_without_the_setting_no_key_is_registered(self):
        self.app = h.Scrapkeep(["Left=20", "Top=20", "AutoCapture=0"], history=history())
        self.app.start()
        self.assertEqual(h.probe("try-hotkey", MODS, VK)[0], 0, "the key is free")
        self.assertEqual(h.probe("answer-box", 0, 1)[0], 6, "no box")
        self.assertEqual(self.app.close(), 0)
        ini = self.app.read("scrapkeep.ini").decode("cp1252")
        self.assertTrue(ini.endswith("Debug= 0\r\nCodePage= 0\r\nIgnorePrograms=\r\nPickHotkey=\r\n"),
                        ini)


if __name__ == "__main__":
    h.main()
