"""Records copied back to the clipboard and the search dialog, with the real exe under Wine."""

import os
import subprocess
import unittest

import harness as h

ID_TOOL_COPY = 511
ID_TOOL_SEARCH = 512
STAMP = "03-07-2024  14:05:09"


def history_bytes(contents):
    return h.history_bytes(contents, STAMP)


def settle_on(app):
    app.focus()


def click_button(command_id):
    code, out = h.probe("button-rect", command_id)
    assert code == 0, f"no toolbar button {command_id}"
    left, top, right, bottom = (int(v) for v in out.split())
    subprocess.run(["xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2),
                    "click", "1"], timeout=10)


class Records(h.AppTest):
    def test_copied_record_lands_on_the_x_clipboard_without_a_new_record(self):
        # Too short to be kept, so the start's capture adds nothing and selects the newest record.
        h.xclip_set("xyz")
        contents = ["one", "two", "the newest record\r\nits second line"]
        self.app = h.Scrapkeep(["Left=150", "Top=120", "AutoCapture=1", "MinTextLength=5"],
                               history_bytes(contents)).start()
        start = self.app.history()
        rows = self.app.rows()
        self.assertEqual([r[0] for r in rows], [" 1", " 2", " 3"])
        self.assertEqual(rows[2][4], "*", "the newest record is selected")

        settle_on(self.app)
        click_button(ID_TOOL_COPY)
        copied = h.wait_for(lambda: (lambda t: t if t.startswith("the newest") else None)(
            h.xclip_get()), what="the record on the X clipboard")
        self.assertEqual(copied.replace("\r\n", "\n"), "the newest record\nits second line")
        # long enough to be kept, yet once a later copy is in the history is as it was before it
        # the capture is live all the while: another program's text is recorded
        data = self.app.mark("from another program")
        self.assertEqual(h.split_history(data)[:-1], h.split_history(start))
        self.assertEqual(data.count(h.SEPARATOR), 4)
        self.assertTrue(data.endswith(b"from another program"))
        self.assertEqual(len(h.wait_for(lambda: (lambda r: r if r and len(r) == 4 else None)(
            self.app.rows()), what="the rows")), 4, "one row more, for the later copy only")

    def test_another_program_checks_and_selects_rows_through_the_list_messages(self):
        # What assistive tools and automation send from their own process: LVM_SETITEMSTATE with
        # a check mark (ListView_SetCheckState) or a selection (ListView_SetItemState).
        CHECKED, UNCHECKED, SELECTED, MASK = 0x2000, 0x1000, 0x0002, 0xF002
        contents = ["first", "second", "third", "fourth"]
        self.app = h.Scrapkeep(["Left=150", "Top=120", "AutoCapture=0", "Ask=0",
                                "ShowCheckBoxes=1", "LastSelected=4"],
                               history_bytes(contents)).start()
        for row, state, mask, shown in ((0, CHECKED, 0xF000, CHECKED),
                                        (2, CHECKED, 0xF000, CHECKED),
                                        (3, CHECKED, 0xF000, CHECKED | SELECTED),
                                        (3, UNCHECKED, 0xF000, UNCHECKED | SELECTED),
                                        (1, SELECTED, SELECTED, UNCHECKED | SELECTED)):
            code, out = h.probe("set-state", row, state, mask)
            self.assertEqual(code, 0)
            self.assertEqual(int(out), shown, f"row {row + 1} after state {state:#x}")
        rows = self.app.rows()
        self.assertEqual([r[4] for r in rows], ["", "*", "", ""],
                         "the row selected as by a click, the one selected at start no more")
        # The checked records are the ones the delete command takes.
        settle_on(self.app)
        click_button(510)
        data = self.app.wait_history(lambda d: d.count(h.SEPARATOR) == 2, what="the delete")
        self.assertEqual(data, history_bytes(["second", "fourth"]).encode("cp1252"))

    def test_search_typed_into_the_dialog_narrows_the_list(self):
        contents = ["Apple pie", "apple juice", "banana", "APPLE", "cherry"]
        self.app = h.Scrapkeep(["Left=150", "Top=120", "AutoCapture=0", "SearchTerm=old text"],
                               history_bytes(contents)).start()
        subprocess.run(["xdotool", "mousemove", "900", "600"], timeout=10)  # no tooltip
        settle_on(self.app)
        h.keys("F3")
        h.wait_active("Search")
        # the remembered term is selected in the box, so typing replaces it
        h.type_text("apple")
        h.keys("Return")
        rows = h.wait_for(lambda: (lambda r: r if r is not None and len(r) == 3 else None)(
            self.app.rows()), what="the narrowed list")
        self.assertEqual([r[0] for r in rows], [" 1", " 2", " 4"])
        self.assertTrue(self.app.status().startswith("Items:  5   "), "all records counted")
        shot = h.screenshot("search_dialog.png")
        self.assertTrue(os.path.getsize(shot) > 0)

        h.type_text("APPLE")
        h.keys("Tab", "Tab", "space")  # Search, then the check box: case sensitive on
        h.keys("shift+Tab", "Return")   # back on Search, Enter searches again
        h.wait_for(lambda: [r[0] for r in self.app.rows()] == [" 4"], what="the case search")

        h.keys("Escape")  # closes the dialog and leaves the narrowed list
        h.wait_not_active("Search")
        self.assertEqual([r[0] for r in self.app.rows()], [" 4"])
        # the toolbar's Search button opens it again, with the last term
        click_button(ID_TOOL_SEARCH)
        h.wait_active("Search")
        h.keys("BackSpace", "Return")  # an empty term leaves the list as it is
        # the keys are handled in turn; the next is Escape, so once the dialog has gone the
        # empty search has been made
        h.keys("Escape")
        h.wait_not_active("Search")
        self.assertEqual([r[0] for r in self.app.rows()], [" 4"])
        self.assertEqual(self.app.close(), 0)
        ini = self.app.read("scrapkeep.ini").decode("cp1252")
        self.assertIn("SearchTerm=\r\n", ini)
        self.assertIn("CaseSensitive= 1\r\n", ini)


if __name__ == "__main__":
    h.main()
