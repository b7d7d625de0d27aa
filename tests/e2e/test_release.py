"""What a Windows user downloads: the zip made by scripts/package.sh, unpacked into a folder of
its own, with the exe that the other end-to-end tests run, its README.txt and its help.html; the
help page opened by F1 and the Help button; and the screenshot of the main window that the
project's README shows (build/screenshots/main-window.png, kept as docs/main-window.png)."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import harness as h

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ID_TOOL_HELP = 514
WEB_HELP = "https://scrapkeep.org/help"


def source_text(relative):
    with open(os.path.join(SOURCE, relative), encoding="utf-8") as f:
        return f.read()


def release_zip():
    found = glob.glob(os.path.join(os.path.dirname(h.EXE), "..", "scrapkeep-*-win32.zip"))
    assert len(found) == 1, f"one zip beside the release exe, found {found}"
    return found[0]


def windows_path(path):
    """The name under which a Wine program sees a Linux path (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_reg(*args):
    return subprocess.run(["wine", "reg", *args], env=h.wine_env(), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=60).returncode


class ShellRecorder:
    """Points the shell's "open" of .html files and of https: addresses at cmd.exe writing its
    argument into a log, and puts the prefix's own entries back afterwards."""

    KEYS = ["HKCR\\.html", "HKCR\\ScrapkeepTestPage", "HKCR\\https"]

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="scrapkeep-shell-")
        self.log = os.path.join(self.folder, "opened.txt")
        self.saved = {}
        for key in self.KEYS:
            backup = os.path.join(self.folder, key.split("\\")[-1].strip(".") + ".reg")
            if wine_reg("export", key, windows_path(backup), "/y") == 0:
                self.saved[key] = backup
        command = f'C:\\windows\\system32\\cmd.exe /c echo "%1">{windows_path(self.log)}'
        wine_reg("add", "HKCR\\.html", "/ve", "/d", "ScrapkeepTestPage", "/f")
        wine_reg("add", "HKCR\\ScrapkeepTestPage\\shell\\open\\command", "/ve", "/d", command, "/f")
        wine_reg("add", "HKCR\\https\\shell\\open\\command", "/ve", "/d", command, "/f")

    def opened(self):
        """The target last handed to the shell, or None before the first."""
        try:
            with open(self.log, "rb") as f:
                text = f.read().decode("cp1252").strip()
        except FileNotFoundError:
            return None
        return text.strip('"') or None

    def wait_opened(self, what):
        return h.wait_for(self.opened, timeout=20, what=what)

    def forget(self):
        if os.path.exists(self.log):
            os.remove(self.log)

    def restore(self):
        for key in self.KEYS:
            wine_reg("delete", key, "/f")
            if key in self.saved:
                wine_reg("import", windows_path(self.saved[key]))
        shutil.rmtree(self.folder, ignore_errors=True)


class Unpacked(h.Scrapkeep):
    """The program run from where the zip was unpacked, not from a copy of the build's exe."""

    def __init__(self, folder):
        self.folder = folder
        self.exe = os.path.join(folder, "scrapkeep.exe")
        self.process = None


class Package(unittest.TestCase):
    def test_the_zip_holds_the_tested_exe_its_readme_and_its_help(self):
        with zipfile.ZipFile(release_zip()) as z:
            self.assertEqual(sorted(z.namelist()), ["README.txt", "help.html", "scrapkeep.exe"])
            with open(h.EXE, "rb") as f:
                self.assertEqual(z.read("scrapkeep.exe"), f.read())
            readme = z.read("README.txt")
            help_page = z.read("help.html").decode("utf-8")
        lines = readme.split(b"\n")[:-1]
        self.assertTrue(lines and all(line.endswith(b"\r") for line in lines),
                        "README.txt has Windows line ends")
        for needle in [b"scrapkeep.exe", b"history.txt", b"scrapkeep.ini", b"Exit", b"Ctrl+X"]:
            self.assertIn(needle, readme)
        self.assertIn("<title>Scrapkeep", help_page)

    def test_the_help_page_names_every_command_key_button_and_setting(self):
        """The names come from the program's own tables, so a new entry needs its help."""
        page = source_text("docs/help.html")
        menus = source_text("src/commands/menus.cpp")
        toolbar = source_text("src/commands/toolbar.cpp")
        settings = source_text("src/settings/settings_model.cpp")
        entries = re.findall(r'\{L"([^"]+)", ID_\w+\}', menus)
        entries = [e for e in entries if e != "-"]
        labels = re.findall(r'\{L"([^"]+)", ID_Tool\w+, Image', toolbar)
        keys = []
        for flags, key in re.findall(r"\{(FVIRTKEY[^,]*), (VK_F\d+|'\w')", menus):
            name = key[3:] if key.startswith("VK_") else key.strip("'")
            keys.append(("Ctrl+" if "FCONTROL" in flags else "") + name)
        settings_keys = re.findall(r'(?:Window|Text|Flag|Number)\(L"(\w+)"', settings)
        settings_keys += re.findall(r'\{L"(\w+)", KeyKind::', settings)
        self.assertEqual((len(entries), len(labels), len(keys), len(settings_keys)),
                         (28, 12, 12, 34), "the tables were read")
        cells = set(re.findall(r"<td>(?:<kbd>)?([^<]+?)(?:</kbd>)?</td>", page))
        for name in entries + labels + keys + settings_keys:
            self.assertIn(name, cells, f"help.html has a row for {name}")

        # The settings table gives each number's default as the program has it.
        defaults = dict(re.findall(r'(?:Window|Flag|Number)\(L"(\w+)", L"(-?\d+)"', settings))
        defaults.update(re.findall(r'\{L"(\w+)", KeyKind::\w+, DefaultKind::Fixed, L"(\d+)"',
                                   settings))
        self.assertEqual(len(defaults), 27, "the number keys were read")
        rows = dict(re.findall(r"<tr><td>(\w+)</td><td>([^<]*)</td>", page))
        for key, value in defaults.items():
            self.assertEqual(rows.get(key), value, f"help.html gives {key}'s default")

        # The README's list of keys names every key of the accelerator table.
        readme = source_text("docs/README.txt")
        listed = readme[readme.index("\nKeys\n"):readme.index("\nLiving in the tray")]
        for key in keys:
            self.assertRegex(listed, rf"(?m)^  (.* or )?{re.escape(key)}\b",
                             f"README.txt lists {key}")

    def test_the_docs_list_every_file_left_beside_the_history(self):
        """The names come from the code that makes them, so a new one needs its line."""
        code = "".join(source_text(f) for f in ("src/history/history_disk.cpp",
                                                "src/history/history_store.cpp",
                                                "src/history/history_load.cpp",
                                                "src/history/beside_files.cpp",
                                                "src/history/history_code_page.cpp",
                                                "src/platform/file_io.cpp"))
        suffixes = sorted(set(re.findall(r'L"\.(\w+)"', code)))
        self.assertEqual(suffixes, ["append", "bak", "cp", "new", "old", "other", "torn", "unread"],
                         "the names were read")
        # The old form of a converted history is named by the system's code page.
        suffixes = [s + "1252" if s == "cp" else s for s in suffixes]
        names = ["history.txt." + s for s in suffixes] + ["history.txt.bak.new",
                                                          "scrapkeep.ini.new"]
        readme = source_text("docs/README.txt")
        files = readme[readme.index("\nIts files\n"):readme.index("\nKeys\n")]
        page = source_text("docs/help.html")
        table = page[page.index('<h2 id="files">'):]
        for name in names:
            self.assertRegex(files, rf"(?m)^  {re.escape(name)}\b", f"README.txt lists {name}")
            self.assertRegex(table, rf"<tr><td>([^<]*, )?{re.escape(name)}\b",
                             f"help.html has a row for {name}")


class UnpackedProgram(h.AppTest):
    def setUp(self):
        super().setUp()
        # Blanks, "#" and "%" in the folder's name must survive the way to the shell.
        self.root = tempfile.mkdtemp(prefix="scrapkeep-zip-")
        self.folder = os.path.join(self.root, "Scrap keep #1 100%")
        with zipfile.ZipFile(release_zip()) as z:
            z.extractall(self.folder)
        self.shell = ShellRecorder()

    def tearDown(self):
        super().tearDown()
        self.shell.restore()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_f1_and_the_help_button_open_the_help_beside_the_exe_else_the_web(self):
        self.app = Unpacked(self.folder)
        with open(self.app.path("scrapkeep.ini"), "wb") as f:
            f.write(b"[All]\r\nAutoCapture=0\r\nLeft=20\r\nTop=20\r\n")
        self.app.start()
        page = windows_path(os.path.join(self.folder, "help.html"))

        self.app.focus()
        h.keys("F1")
        self.assertEqual(self.shell.wait_opened("F1's page"), page)

        self.shell.forget()
        left, top, right, bottom = (int(v) for v in h.probe("button-rect", ID_TOOL_HELP)[1].split())
        h.click_at((left + right) // 2, (top + bottom) // 2)
        self.assertEqual(self.shell.wait_opened("the Help button's page"), page)

        # A page the shell cannot open is named by its path in the box that says so.
        wine_reg("add", "HKCR\\ScrapkeepTestPage\\shell\\open\\command", "/ve", "/d",
                 "C:\\nowhere\\missing.exe %1", "/f")
        self.app.focus()
        h.keys("F1")
        code, text = h.probe("box", 30000, 1)  # IDOK
        self.assertEqual(code, 0, "a box says that the page could not be opened")
        self.assertIn(f'"{page}"', text)

        # Without the page: a box says where it was looked for, then the web help opens.
        self.shell.forget()
        os.remove(os.path.join(self.folder, "help.html"))
        self.app.focus()
        h.keys("F1")
        code, text = h.probe("box", 30000, 1)
        self.assertEqual(code, 0, "a box says that the page is missing")
        self.assertIn(f'"{page}"', text)
        self.assertIn(WEB_HELP, text)
        self.assertEqual(self.shell.wait_opened("the web help"), WEB_HELP)
        self.assertEqual(self.app.close(), 0)


class Screenshot(h.AppTest):
    def test_the_main_window_as_the_readme_shows_it(self):
        texts = ["Meeting moved to 3 pm, room 4.12",
                 "https://example.org/report/2024/q1.html",
                 "SELECT name, total\r\nFROM orders\r\nWHERE total > 100\r\nORDER BY total DESC;",
                 "Dear Ms Walker,\r\n\r\nthank you for your letter of 2 March.",
                 "C:\\Projects\\scrapkeep\\notes.txt"]
        self.app = h.Scrapkeep(["AutoCapture=0", "Left=40", "Top=40", "Width=640",
                                "Height=260"], history=h.history_bytes(texts)).start()
        h.wait_for(lambda: self.app.rows() and len(self.app.rows()) == 5, what="the rows")
        self.app.focus()
        h.keys("End")
        left, top, right, bottom = (int(v) for v in h.probe("outer")[1].split())
        shot = h.screenshot("screen.png")
        window = os.path.join(os.path.dirname(shot), "main-window.png")
        subprocess.run(["convert", shot, "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                        "+repage", window], check=True, timeout=30)
        size = subprocess.run(["identify", "-format", "%w %h %k", window], check=True,
                              stdout=subprocess.PIPE, timeout=30).stdout.decode().split()
        self.assertEqual((int(size[0]), int(size[1])), (right - left, bottom - top))
        self.assertGreater(int(size[2]), 16, "the window is drawn, not a blank area")
        self.assertEqual(self.app.rows()[-1][4], "*", "the newest record is selected")


if __name__ == "__main__":
    h.main()
