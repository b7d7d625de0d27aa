"""The accelerator keys, the toolbar and the settings menu, with real key presses and clicks."""

import os
import subprocess
import unittest

import harness as h

STAMP = "03-07-2024  14:05:09"


def history_bytes(contents):
    return h.history_bytes(contents, STAMP)


click_at = h.click_at


def settle_on(app):
    app.focus()


def client_size(app):
    return app.rect()[2:4]


def button_rect(app, command_id):
    code, out = h.probe("button-rect", command_id)
    assert code == 0, f"no toolbar button {command_id}"
    return tuple(int(v) for v in out.split())


def popup_rect():
    code, out = h.probe("popup")
    return tuple(int(v) for v in out.split()) if code == 0 else None


def first_items(app):
    rows = app.rows()
    return [r[0] for r in rows] if rows else None


class Keys(h.AppTest):
    def test_ctrl_m_compacts_and_restores(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "Left=20", "Top=20", "Width=620",
                                "Height=250"]).start()
        settle_on(self.app)
        self.assertEqual(client_size(self.app), (620, 250))
        h.keys("ctrl+m")
        h.wait_for(lambda: client_size(self.app) == (170, 70), what="the compact size")
        h.keys("ctrl+m")
        h.wait_for(lambda: client_size(self.app) == (620, 250), what="the previous size")
        h.keys("ctrl+m")
        h.wait_for(lambda: client_size(self.app) == (170, 70), what="compact once more")

    def test_ctrl_r_reads_the_history_file_again(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "Left=20", "Top=20"],
                               history=history_bytes(["first", "second"])).start()
        rows = h.wait_for(self.app.rows, what="the rows")
        self.assertEqual([r[1] for r in rows], ["first", "second"])
        # Another program rewrites the file; the list shows it only after the reload key.
        self.app.write("history.txt", history_bytes(["alpha", "beta\r\nmore", "gamma"]))
        settle_on(self.app)
        self.assertEqual(len(self.app.rows()), 2)
        h.keys("ctrl+r")
        rows = h.wait_for(lambda: (lambda r: r if r and len(r) == 3 else None)(self.app.rows()),
                          what="the reloaded rows")
        self.assertEqual([r[:3] for r in rows],
                         [[" 1", "alpha", " 1"], [" 2", "beta", " 2"], [" 3", "gamma", " 1"]])
        self.assertEqual(self.app.status(), "Items:  3   " + STAMP)

    def test_ctrl_x_ends_the_program_and_writes_the_settings(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "Left=20", "Top=20", "ContextSize=7",
                                "MaxItems=12"]).start()
        settle_on(self.app)
        h.keys("ctrl+x")
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(h.probe("find")[0], 3, "the window is gone")
        ini = self.app.read("scrapkeep.ini").decode("cp1252")
        # Rewritten whole: the values read at start come back in the program's number form.
        for line in ["[All]", "Left= 20", "Top= 20", "Width= 620", "Height= 250",
                     "AutoCapture= 0", "ContextSize= 7", "MaxItems= 12", "Debug= 0"]:
            self.assertIn(line, ini.splitlines())

    def test_toolbar_and_settings_menu(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "Left=20", "Top=20", "RecentOnTop=0",
                                "ContextSize=5", "MaxItems=10", "WrapLineLength=80"],
                               history=history_bytes(["one", "two", "three"])).start()
        settle_on(self.app)
        code, out = h.probe("toolbar")
        self.assertEqual(code, 0)
        buttons = [line.split("\t") for line in out.split("\n") if line]
        labels = [b[3] if b[0] != "0" else "|" for b in buttons]
        self.assertEqual(" ".join(labels),
                         "Tray | Open Clear | Copy Paste | Delete | AutoCapture Context | "
                         "Search Reload | Settings | Help")
        shot = h.screenshot("toolbar.png")
        self.assertGreater(os.path.getsize(shot), 0)

        # A real click on the arrow of "Settings" opens the menu below the button.
        left, top, right, bottom = button_rect(self.app, 509)
        middle = (top + bottom) // 2
        click_at(right - 4, middle)
        menu = h.wait_for(popup_rect, what="the settings menu")
        self.assertEqual(menu[:2], (left, bottom))
        self.assertGreater(menu[3] - menu[1], 300, "a menu of 26 entries")
        shot = h.screenshot("settings_menu.png")
        self.assertGreater(os.path.getsize(shot), 0)
        h.keys("Escape")
        h.wait_for(lambda: popup_rect() is None, what="the menu closed")
        self.assertEqual(first_items(self.app), [" 1", " 2", " 3"], "the arrow keeps the order")

        # A click on the button part reverses the order, and a second one restores it.
        click_at(left + 8, middle)
        h.wait_for(lambda: first_items(self.app) == [" 3", " 2", " 1"], what="the reversed list")
        self.assertIsNone(popup_rect())
        click_at(left + 8, middle)
        h.wait_for(lambda: first_items(self.app) == [" 1", " 2", " 3"], what="the order again")

        # The check buttons change their option: the settings file written at the end says so.
        a_left, a_top, a_right, a_bottom = button_rect(self.app, 507)
        click_at((a_left + a_right) // 2, (a_top + a_bottom) // 2)
        h.wait_for(lambda: any(b[0] == "507" and int(b[1]) & 1 for b in
                               [l.split("\t") for l in h.probe("toolbar")[1].split("\n") if l]),
                   what="AutoCapture pressed")
        self.assertEqual(self.app.close(), 0)
        ini = self.app.read("scrapkeep.ini").decode("cp1252").splitlines()
        self.assertIn("AutoCapture= 1", ini)
        self.assertIn("RecentOnTop= 0", ini)

    def test_the_menus_and_the_toolbar_from_the_keyboard(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "Left=20", "Top=20", "RecentOnTop=0",
                                "LastSelected=2"],
                               history=history_bytes(["one", "two", "three"])).start()
        settle_on(self.app)
        # F2: the settings menu below the "Settings" button, as its arrow opens it.
        left, top, right, bottom = button_rect(self.app, 509)
        h.keys("F2")
        menu = h.wait_for(popup_rect, what="the settings menu")
        self.assertEqual(menu[:2], (left, bottom))
        h.keys("Escape")
        h.wait_for(lambda: popup_rect() is None, what="the menu closed")

        # Shift+F10 and the Menu key: the record menu below the selected row's label.
        code, out = h.probe("row-rect", 2)
        self.assertEqual(code, 0)
        label = tuple(int(v) for v in out.split())
        for combo in ["shift+F10", "Menu"]:
            h.keys(combo)
            menu = h.wait_for(popup_rect, what=f"the record menu after {combo}")
            self.assertLessEqual(abs(menu[0] - label[0]), 4, combo)
            self.assertLessEqual(abs(menu[1] - label[3]), 4, combo)
            h.keys("Escape")
            h.wait_for(lambda: popup_rect() is None, what="the menu closed")

        # Tab to the toolbar, the arrows to AutoCapture, Space presses it.
        h.keys("Tab", "Home", *["Right"] * 6, "space")
        h.wait_for(lambda: any(b[0] == "507" and int(b[1]) & 1 for b in
                               [l.split("\t") for l in h.probe("toolbar")[1].split("\n") if l]),
                   what="AutoCapture pressed")
        # Back in the list, Space is the list's: the option stays on.
        h.keys("shift+Tab", "space")
        self.assertEqual(self.app.close(), 0)
        ini = self.app.read("scrapkeep.ini").decode("cp1252").splitlines()
        self.assertIn("AutoCapture= 1", ini)
        self.assertIn("RecentOnTop= 0", ini)


if __name__ == "__main__":
    h.main()
