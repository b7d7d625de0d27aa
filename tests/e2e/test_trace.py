"""The trace console of the real exe: numbered lines while Debug is on, none while it is off."""

import os
import subprocess
import unittest

import harness as h

ID_ASK_BEFORE_CLEAR = 542
HTCLOSE = 20


def console_lines():
    code, out = h.probe("console")
    return out.splitlines() if code == 0 else None


class Trace(h.AppTest):
    def test_debug_on_numbers_the_procedures_and_each_clipboard_change(self):
        self.app = h.Scrapkeep(["Debug=1", "AutoCapture=0"]).start()
        lines = h.wait_for(console_lines, what="the trace console")
        self.assertTrue(lines[0].startswith("000001  "), lines[:3])
        names = [l[8:] for l in lines]
        for name in ("LOADHISTORY", "LOADLIST", "SETMENUCHECKS", "SETONTOP", "MANAGESYSTEMTRAY"):
            self.assertIn(name, names)
        self.assertNotIn("SETTINGSGETSAVE", names, "read before Debug is known")
        numbers = [int(l[:l.index(" ")]) for l in lines]
        self.assertEqual(numbers, list(range(1, len(lines) + 1)))
        self.app.command(521)  # AutoCapture on: joining captures once
        h.xclip_set("traced text")
        lines = h.wait_for(lambda: (lambda l: l if l and "  WM_DrawClipBoard" in "\n".join(l)
                                    else None)(console_lines()), what="the change's line")
        at = [i for i, l in enumerate(lines) if l.endswith("  WM_DrawClipBoard")][0]
        self.assertEqual(lines[at + 1][8:], "APPENDCAPTURE")

    def test_a_click_where_the_consoles_close_box_was_loses_nothing(self):
        self.app = h.Scrapkeep(["Debug=1", "AutoCapture=1"], h.history_bytes(["one"])).start()
        h.wait_for(console_lines, what="the trace console")
        self.app.command(ID_ASK_BEFORE_CLEAR)  # Ask 1 -> 0: written by an orderly end only
        self.app.mark("appended before the click")
        self.assertTrue(os.path.exists(self.app.path("history.txt.append")))
        code, out = h.probe("console-close-box")
        self.assertEqual(code, 0, "the console's window")
        x, y, hit = (int(v) for v in out.split()[:3])
        self.assertNotEqual(hit, HTCLOSE, "no close box on the console")
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], timeout=10)
        # A key after the click reaches the console's input once the click has been handled.
        subprocess.run(["xdotool", "key", "a"], timeout=10)

        def click_handled():
            if self.app.process.poll() is not None:
                return True
            code, out = h.probe("console-input")
            return code == 0 and int(out) > 0
        h.wait_for(click_handled, what="the click handled")
        if self.app.process.poll() is None:
            self.assertEqual(self.app.close(), 0)
        settings = (self.app.read("scrapkeep.ini") or b"").decode("cp1252")
        self.assertIn("\r\nAsk= 0\r\n", settings, "the settings written at the end")
        self.assertFalse(os.path.exists(self.app.path("history.txt.append")))
        self.assertTrue(self.app.history().endswith(b"appended before the click"))

    def test_debug_off_opens_no_console(self):
        # Capturing, so that the traced procedures of a capture run before the check.
        self.app = h.Scrapkeep(["AutoCapture=1"]).start()
        h.xclip_set("not traced")
        self.app.wait_history(lambda d: d.endswith(b"not traced"), what="the capture")
        self.assertIsNone(console_lines())


if __name__ == "__main__":
    h.main()
