"""A driver of another program that writes the history file while the real exe captures and
deletes: a process outside Wine (so Windows share modes do not hold it back) that adds a
well-formed record at random moments, by a plain append, a replace by rename, a truncate and
rewrite, or a delete and restore. Used by tests/e2e/test_other_writer.py and by the benchmark's
--other-writer figure; it counts every record of either side afterwards.
"""

import os
import random
import re
import threading
import time

import harness as h

THEIR_STAMP = "11-12-2025  08:30:00"
KINDS = ("append", "rename", "rewrite", "restore")
ID_TOOL_DELETE = 510


def their_record(text):
    return h.history_bytes([text], stamp=THEIR_STAMP).encode("cp1252")


def _read(path):
    """The file's bytes; waits through the moment a save has it moved aside."""
    for _ in range(200):
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            time.sleep(0.005)
    return b""


class OtherWriter(threading.Thread):
    """Adds records "NAME NNNN" to the file every 20-200 ms, each by one of `kinds` (mostly
    plain appends when "append" is among them), until stopped; `written` lists their texts."""

    def __init__(self, path, name="theirs", kinds=("append",), seed=1, pause=(0.02, 0.2)):
        super().__init__(daemon=True)
        self.path, self.name, self.kinds = path, name, kinds
        self.random = random.Random(seed)
        self.pause = pause
        self.written = []
        self.stopping = threading.Event()
        self.errors = []

    def run(self):
        n = 0
        while not self.stopping.is_set():
            time.sleep(self.random.uniform(*self.pause))
            n += 1
            text = "%s %04d" % (self.name, n)
            kind = self.kinds[0] if len(self.kinds) == 1 else (
                "append" if "append" in self.kinds and self.random.random() < 0.5
                else self.random.choice(self.kinds))
            try:
                self.add(kind, their_record(text))
                self.written.append(text)
            except OSError as e:
                self.errors.append("%s: %s" % (text, e))

    def add(self, kind, record):
        path = self.path
        if kind == "append":
            with open(path, "ab") as f:
                f.write(record)
        elif kind == "rename":  # a sync tool: its whole version written beside, then renamed
            data = _read(path)
            temp = path + ".sync-%d" % threading.get_ident()
            with open(temp, "wb") as f:
                f.write(data + record)
            os.replace(temp, path)
        elif kind == "rewrite":  # an editor's save in place: truncated, then written whole
            data = _read(path)
            with open(path, "wb") as f:
                f.write(data + record)
        elif kind == "restore":  # deleted, then put back a moment later with one more record
            data = _read(path)
            try:
                os.remove(path)
            except FileNotFoundError:
                pass
            time.sleep(self.random.uniform(0.005, 0.05))
            with open(path, "wb") as f:
                f.write(data + record)

    def stop(self):
        self.stopping.set()
        self.join(30)


def contents(data):
    """The contents of a history file's records (bytes), without stamps and rule lines."""
    out = []
    for record in h.split_history(data)[1:]:
        line_end = record.find(b"\r\n")
        out.append(record[line_end + 2:] if line_end >= 0 else record)
    return out


def set_aside(folder):
    """The files the program set aside beside the history: their names and bytes."""
    names = [n for n in os.listdir(folder)
             if re.match(r"history\.txt\.(other|torn|old|unread)\d*$", n)]
    return {n: _read(os.path.join(folder, n)) for n in sorted(names)}


def count(folder, texts):
    """For each text, how often the history holds it as a record, and whether a file set aside
    holds it (bytes compared, so a text set aside whole is found)."""
    history = contents(_read(os.path.join(folder, "history.txt")))
    aside = b"".join(set_aside(folder).values())
    found = {}
    for text in texts:
        b = text.encode("cp1252")
        found[text] = (history.count(b), b in aside)
    return found


def copies(app, rounds, name="ours", seed=2, delete_every=0, pause=(0.03, 0.3), kill_at=(),
           between_kills=None):
    """Copies texts "NAME NNNN" as a Windows program does, `rounds` of them 30-300 ms apart;
    every `delete_every`-th copy is deleted again right after it is listed (the newest record,
    by the toolbar's Delete), unless the list shows another newest then. The program is killed
    (no orderly end) after the copies numbered in kill_at and started again. Returns (copied,
    deleted, saved before a kill): the texts copied, those deleted, and those the file held
    when a kill came (the copies after the last save before a kill may be lost with it)."""
    rnd = random.Random(seed)
    copied, deleted, lost_with_kill = [], [], []
    for i in range(1, rounds + 1):
        text = "%s %04d" % (name, i)
        h.probe("clip", "text", text, check=True)
        copied.append(text)
        if delete_every and i % delete_every == 0:
            try:
                app.wait_history(lambda d: text.encode() in d, what="the copy to delete")
            except AssertionError:
                pass
            rows = app.rows() or []
            newest = [r for r in rows if len(r) > 4 and r[4] == "*"]
            if newest and newest[0][1] == text:
                app.command(ID_TOOL_DELETE)
                deleted.append(text)
        if i in kill_at:
            held = set(contents(_read(app.path("history.txt"))))
            lost_with_kill += [t for t in copied if t.encode() not in held and t not in deleted]
            app.kill()
            if between_kills:
                between_kills()
            app.start()
        time.sleep(rnd.uniform(*pause))
    return copied, deleted, lost_with_kill
