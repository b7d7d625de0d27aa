"""The tray mode with the real exe: its icon in the notification area of Wine's "shell" desktop,
real clicks on that icon, and the mode carried from one run to the next."""

import os
import subprocess
import time
import unittest

import harness as h

WM_TRAYICON = 1025
WM_LBUTTONDBLCLK = 515
MODULE_ID = 0x400000  # the exe's module handle, the icon's id


def taskbar():
    code, out = h.probe("taskbar")
    assert code == 0, "Wine's desktop has no taskbar"
    left, top, right, bottom, visible = (int(v) for v in out.split())
    assert visible == 1
    return left, top, right, bottom


def grab_screen():
    """The whole virtual screen as (width, height, RGB bytes)."""
    ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=30).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum value, each ended by a blank
        end = pos
        while ppm[end] not in b" \t\r\n":
            end += 1
        fields.append(ppm[pos:end])
        pos = end + 1
        while len(fields) < 4 and ppm[pos] in b" \t\r\n":
            pos += 1
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    return int(fields[1]), int(fields[2]), ppm[pos:]


def tray_icon_box():
    """The box of the pixels in the notification area (the right end of the taskbar) that differ
    from the taskbar's own colour, and whether it holds the green of the logo's arrow; None when
    the area is plain."""
    left, top, right, bottom = taskbar()
    width, _, rgb = grab_screen()

    def pixel(x, y):
        i = (y * width + x) * 3
        return rgb[i], rgb[i + 1], rgb[i + 2]

    # Inside the taskbar's raised edge; the area holds at most a few icons at its right end.
    xs, ys = range(max(left, right - 120), right - 2), range(top + 3, bottom - 2)
    counts = {}
    for y in ys:
        for x in xs:
            counts[pixel(x, y)] = counts.get(pixel(x, y), 0) + 1
    background = max(counts, key=counts.get)
    box, green = None, False
    for y in ys:
        for x in xs:
            r, g, b = pixel(x, y)
            if (r, g, b) == background:
                continue
            box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) if box else \
                (x, y, x, y)
            green |= g > r + 40 and g > b + 40
    return (box, green) if box else None


def centre(box):
    return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2


def popup_rect():
    code, out = h.probe("popup")
    return tuple(int(v) for v in out.split()) if code == 0 else None


def settings_text(app):
    return app.read("scrapkeep.ini").decode("cp1252").splitlines()


def park_mouse():
    """Away from the taskbar, so that no icon tooltip covers the notification area."""
    subprocess.run(["xdotool", "mousemove", "500", "200"], timeout=10)


class Tray(h.AppTest):
    def setUp(self):
        super().setUp()
        park_mouse()

    def test_starts_hidden_with_its_icon_and_a_double_click_on_it_shows_the_window(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "SysTray=1", "Left=150", "Top=120"]).start()
        self.assertEqual(self.app.rect()[4], 0, "no window shown")
        box, green = h.wait_for(tray_icon_box, what="the icon in the notification area")
        width, height = box[2] - box[0] + 1, box[3] - box[1] + 1
        self.assertTrue(10 <= width <= 24 and 10 <= height <= 24, f"an icon's size: {box}")
        self.assertTrue(green, "the logo's green arrow")
        # Resting on the icon shows its tip; the screenshot keeps both.
        x, y = centre(box)
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], timeout=10)
        h.wait_for(lambda: h.probe("tooltip")[0] == 0, what="the icon's tip")  # for the picture
        shot = h.screenshot("tray.png")
        self.assertGreater(os.path.getsize(shot), 0)
        self.assertEqual(self.app.rect()[4], 0, "hovering over the icon changes nothing")

        # A real double click on the icon, through Wine's notification area.
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", "2",
                        "--delay", "80", "1"], timeout=10)
        h.wait_for(lambda: self.app.rect()[4] == 1, what="the window shown")
        park_mouse()
        h.wait_for(lambda: tray_icon_box() is None, what="the icon gone")
        self.assertEqual(self.app.close(), 0)
        self.assertIn("SysTray= 0", settings_text(self.app))

    def test_exit_from_the_icon_menu_ends_the_program(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "SysTray=1"]).start()
        box, _ = h.wait_for(tray_icon_box, what="the icon in the notification area")
        x, y = centre(box)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], timeout=10)
        menu = h.wait_for(popup_rect, what="the settings menu")
        # Its lower-right corner at the pointer; Wine keeps a menu above the taskbar, so the
        # bottom rests on the taskbar's top edge.
        self.assertEqual(menu[2], x)
        self.assertEqual(menu[3], min(y, taskbar()[1]))
        self.assertGreater(menu[3] - menu[1], 300, "a menu of 26 entries")
        self.assertEqual(self.app.rect()[4], 0, "the window stays hidden")
        # "Exit" is the last entry, at the bottom of the menu.
        h.click_at(menu[0] + 40, menu[3] - 10)
        self.assertEqual(self.app.wait_exit(), 0)
        self.assertEqual(h.probe("find")[0], 3, "the window is gone")
        self.assertIn("SysTray= 1", settings_text(self.app))

    def test_the_icon_menu_takes_the_keys_and_closes_on_escape_or_a_click_elsewhere(self):
        def open_menu():
            box, _ = h.wait_for(tray_icon_box, what="the icon in the notification area")
            x, y = centre(box)
            subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"], timeout=10)
            menu = h.wait_for(popup_rect, what="the settings menu")
            time.sleep(0.3)  # a user's pause before the first key
            return menu

        self.app = h.Scrapkeep(["AutoCapture=0", "SysTray=1"]).start()
        for _ in range(2):
            open_menu()
            h.keys("Escape")
            h.wait_for(lambda: popup_rect() is None, what="the menu closed by Escape")
            open_menu()
            h.click_at(500, 200)
            h.wait_for(lambda: popup_rect() is None, what="the menu closed by a click elsewhere")
        self.assertEqual(self.app.rect()[4], 0, "the window stays hidden")
        # Down and Enter choose the first entry, "System Tray": the window comes back.
        open_menu()
        h.keys("Down", "Return")
        h.wait_for(lambda: self.app.rect()[4] == 1, what="the window shown")
        h.wait_for(lambda: popup_rect() is None, what="the menu closed")
        self.assertEqual(self.app.close(), 0)
        self.assertIn("SysTray= 0", settings_text(self.app))

    def test_a_run_ended_in_the_tray_starts_the_next_in_the_tray(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "SysTray=0"]).start()
        self.assertEqual(self.app.rect()[4], 1)
        self.app.command(506)  # the toolbar's "Tray"
        h.wait_for(lambda: self.app.rect()[4] == 0, what="the window hidden in the tray")
        self.assertEqual(self.app.close(), 0)
        self.assertIn("SysTray= 1", settings_text(self.app))

        # The next run starts in the tray; a double click brings it back into the window mode.
        self.app.start()
        self.assertEqual(self.app.rect()[4], 0, "the next run starts hidden")
        h.probe("post", WM_TRAYICON, MODULE_ID, WM_LBUTTONDBLCLK, check=True)
        h.wait_for(lambda: self.app.rect()[4] == 1, what="the window shown")
        self.assertEqual(self.app.close(), 0)
        self.assertIn("SysTray= 0", settings_text(self.app))

        self.app.start()
        self.assertEqual(self.app.rect()[4], 1, "and the run after that in the window mode")

    def test_a_second_start_brings_the_window_back_out_of_the_tray(self):
        self.app = h.Scrapkeep(["AutoCapture=0", "SysTray=1"]).start()
        h.wait_for(tray_icon_box, what="the icon in the notification area")
        second = subprocess.Popen(["wine", self.app.exe], cwd=self.app.folder, env=h.wine_env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(second.wait(timeout=h.PATIENT), 0)
        h.wait_for(lambda: self.app.rect()[4] == 1, what="the window shown")
        h.wait_for(lambda: tray_icon_box() is None, what="the icon gone")
        # The tray command then goes into the tray again, as from the window mode.
        self.app.command(519)  # "System Tray"
        h.wait_for(lambda: self.app.rect()[4] == 0, what="the window hidden in the tray")
        h.wait_for(tray_icon_box, what="the icon back")
        self.assertEqual(self.app.close(), 0)
        self.assertIn("SysTray= 1", settings_text(self.app))


if __name__ == "__main__":
    h.main()
