"""Clipboard capture, single copy and the settings file, with the real exe under Wine."""

import os
import re
import subprocess
import unittest

import harness as h

STAMP = re.compile(rb"\d\d-\d\d-\d{4}  \d\d:\d\d:\d\d")


def record_texts(data):
    """Checks every record's stamp and rule line and returns the contents."""
    elements = h.split_history(data)
    assert elements[0] == b"", elements[0]
    contents = []
    for r in elements[1:]:
        assert STAMP.fullmatch(r[:20]), r[:20]
        assert r[20:88] == b"-" * 66 + b"\r\n", r[20:88]
        contents.append(r[88:])
    return contents


class Capture(h.AppTest):
    def test_copied_texts_become_records_with_exact_bytes(self):
        h.xclip_set("already there")
        self.app = h.Scrapkeep(["Left=150", "Top=120"]).start()  # whole on the 1024x768 desktop
        # the text on the clipboard at start is captured when the program joins
        self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 1, what="the start capture")
        h.xclip_set("second\nline two")
        data = self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 2, what="a second record")
        self.assertEqual(record_texts(data), [b"already there", b"second\r\nline two"])
        self.assertEqual(len(data), 2 * 99 + len("already there") + len("second\r\nline two"))
        h.xclip_set("second\nline two")  # the same text again is a record of its own
        data = self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 3, what="a repeated copy")
        rows = h.wait_for(lambda: (lambda r: r if r and len(r) == 3 else None)(self.app.rows()))
        self.assertEqual([r[0] for r in rows], [" 1", " 2", " 3"])
        self.assertEqual(rows[2][1:3], ["second", " 2"])
        self.assertEqual(rows[2][4], "*", "the newest record is selected")
        self.assertTrue(self.app.status().startswith("Items:  3   "))
        shot = h.screenshot("main_window.png")
        self.assertTrue(os.path.getsize(shot) > 0)
        # nothing is captured twice: once a later copy is in, the three come before it alone
        data = self.app.mark()
        self.assertEqual(record_texts(data)[:-1],
                         [b"already there", b"second\r\nline two", b"second\r\nline two"])

    def test_one_copy_after_a_windows_owner_is_one_record(self):
        h.probe("clip", "text", "set by a Windows program", check=True)
        self.app = h.Scrapkeep(["Left=150", "Top=120"]).start()
        self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 1)
        h.xclip_set("then copied by an X program")
        self.app.wait_history(lambda d: d.count(h.SEPARATOR) >= 2)
        # the bridge's second report of the copy comes before a later copy is handled
        data = self.app.mark()
        self.assertEqual(record_texts(data)[:-1],
                         [b"set by a Windows program", b"then copied by an X program"])

    def test_picture_adds_no_record_but_saves_the_history(self):
        h.xclip_set("a text")
        self.app = h.Scrapkeep().start()
        data = self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 1)
        # another program's change to the file: the save that follows the picture finds it and
        # reads the file again, so the list shows their record and the file keeps it
        theirs = b"\r\n-.-.-.-. 03-07-2024  14:05:09" + b"-" * 66 + b"\r\nby hand"
        with open(self.app.path("history.txt"), "ab") as f:
            f.write(theirs)
        h.probe("clip", "picture", check=True)
        rows = h.wait_for(lambda: (lambda r: r if r and len(r) == 2 else None)(self.app.rows()),
                          what="the other program's record listed after a picture")
        self.assertEqual(rows[1][1], "by hand")
        data = self.app.mark()
        self.assertEqual(record_texts(data), [b"a text", b"by hand", b"a mark after the others"])

    def test_texts_marked_by_a_password_manager_are_not_stored(self):
        h.xclip_set("public")
        self.app = h.Scrapkeep().start()
        self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 1)
        h.probe("clip", "secret", "hunter2-secret", check=True)
        h.probe("clip", "viewerignore", "ignored-by-viewers", check=True)
        h.probe("clip", "nohistory", "token-nohistory", check=True)
        h.probe("clip", "text", "visible again", check=True)
        data = self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 2)
        self.assertNotIn(b"hunter2", data)
        self.assertNotIn(b"ignored-by-viewers", data)
        self.assertNotIn(b"token-nohistory", data)
        self.assertEqual(record_texts(data), [b"public", b"visible again"])

    def test_second_start_brings_the_first_window_forward(self):
        self.app = h.Scrapkeep(["AutoCapture=0"]).start()
        h.probe("post", 0x0112, 0xF020, 0)  # WM_SYSCOMMAND SC_MINIMIZE
        h.wait_for(lambda: self.app.rect()[5] == 1, what="the window minimised")
        second = subprocess.run(["wine", self.app.exe], cwd=self.app.folder, env=h.wine_env(),
                                timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(second.returncode, 0)
        rect = h.wait_for(lambda: (lambda r: r if r and r[5] == 0 else None)(self.app.rect()),
                          what="the first window restored")
        self.assertEqual(rect[4], 1, "visible")
        self.assertEqual(rect[6], 1, "in the foreground")

    def test_second_start_shows_the_window_hidden_in_the_tray(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "SysTray=1"]).start()
        self.assertEqual(self.app.rect()[4], 0, "started hidden in the tray")
        second = subprocess.run(["wine", self.app.exe], cwd=self.app.folder, env=h.wine_env(),
                                timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(second.returncode, 0)
        h.wait_for(lambda: self.app.rect()[4] == 1, what="the hidden window shown")
        self.assertEqual(self.app.close(), 0)
        # Shown again, the window has left the tray mode.
        self.assertIn("SysTray= 0", self.app.read("scrapkeep.ini").decode("cp1252"))

    def test_closing_writes_the_settings_in_order(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "Unknown=1", "[Other]", "x=y"]).start()
        self.assertEqual(self.app.close(), 0)
        ini = self.app.read("scrapkeep.ini").decode("cp1252")
        keys = [l.split("=")[0] for l in ini.splitlines() if "=" in l]
        self.assertEqual(keys, [
            "Left", "Top", "Width", "Height", "HistoryFile", "LastDateTime", "ExportFile",
            "FontName", "SearchTerm", "CaseSensitive", "LastSelected", "BackupCount", "SysTray",
            "AutoCapture", "AppOnTop", "Ask", "RecentOnTop", "MinTextLength", "ContextSize",
            "ShowContext", "TextWrap", "MaxItems", "OldW", "OldH", "WrapLineLength", "FontSize",
            "FontAttr", "ShowCheckBoxes", "Debug", "CodePage", "IgnorePrograms", "PickHotkey"])
        self.assertIn("AutoCapture= 0", ini)
        self.assertIn("Width= 620", ini)
        self.assertNotIn("[Other]", ini)


if __name__ == "__main__":
    h.main()
