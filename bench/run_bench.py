"""The real scrapkeep.exe under Wine, each figure beside its floor measured the same way in the
same run. Run by bench/run.sh inside its Wine environment:

    python3 run_bench.py BUILD_DIR [--utf8] [--race | --other-writer] [RECORDS ...]
    (default 1000 10000 100000 1000000)

With --utf8 the program runs with CodePage=65001 on UTF-8 histories (gen_history's UTF-8 form:
Cyrillic, Greek, CJK and emoji among the words, and the copies), the floors convert their texts
in UTF-8 too (BENCH_CODEPAGE), and the search of a term of Cyrillic letters, which the program
finds by a scan of its letters' byte sequences, is measured beside the ASCII term's (in cp1252,
a term of that code page's letters past ASCII), against the floor's scan of an ASCII term as long.

Every wait is done and timed by one resident driver (bench_poller.exe, QueryPerformanceCounter,
polling about once a millisecond); a wait that runs out is printed as TIMEOUT (DIED when the
program ended meanwhile) and never counted as a time. Resident memory is the VmRSS of the Linux
process that Wine runs the program in, found by this run's Wine prefix and the program's own
folder on its command line. Bytes written to the disk are the sectors written to a loop
device of the run's own (an ext4 file system made for it, holding the program's folder), or,
where none can be made, the write_bytes of the program's Linux process.

    python3 run_bench.py --cleanup BUILD_DIR         unmounts and frees a loop device left behind

BENCH_NO_LOOP=1 in the environment takes the disk bytes from /proc/PID/io even where a loop
device could be made.

The pick window (PickHotkey=Ctrl+Shift+V) is measured on the history with a newest record of
its own (the same text pasted at every size), in a window of the floors' program with an edit
(the target): the key pressed there (SendInput) until the pick window shows every row,
painted; the search term's first letter typed until the rows are narrowed and painted; Enter
until the text is in the target's edit. Its floors: a bare program on the same key that shows a
popup with an owner-data list at the caret and pastes with Ctrl+V (floors pick), and the SSE2
scan for the letter. --pick measures only these; BENCH_DEBUG=1 prints each of their answers.
"""

import os
import queue
import signal
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import gen_history

LIST_ADD_BYTES = 11 + 20 + 68  # separator, stamp, rule line with CR LF
VK_UP, VK_PRIOR, VK_NEXT, VK_DOWN, VK_END = 0x26, 0x21, 0x22, 0x28, 0x23
KEYS = (("Up", VK_UP), ("PageUp", VK_PRIOR), ("Down", VK_DOWN))
KEY_ROUNDS = 5
BURST = (30, 50)  # copies, ms apart
# The race against the bare listener: copies, ms apart, and whether two busy loops per core run
# beside it.
RACE_COPIES = 60
RACES = ((5, False), (2, False), (1, False), (20, True))
# RACE_INTERVALS="1,2" races only at those intervals (quick trials of one figure).
if os.environ.get("RACE_INTERVALS"):
    _wanted = [float(v) for v in os.environ["RACE_INTERVALS"].split(",")]
    RACES = tuple(r for r in RACES if r[0] in _wanted)
ID_AUTOCAPTURE = 521
# The pick window: its global key, the letter typed into it (the search term's first), and how
# often each of its figures is taken.
PICK_KEY = "Ctrl+Shift+V"
PICK_CLASS = "ScrapkeepPick"
PICK_LETTER = gen_history.TERM[0]
PICK_ROUNDS = 5
# The newest record of the pick window's history: the first row once the letter is typed.
PICK_TEXT = "a quick text to paste, the same at every size"
PICK_FIGURES = ("pick_open", "pick_type", "pick_enter")
DISK_SERIES = 10  # captures a disk figure is taken over: one backup is due in any ten

# Targets, as ratios to the floor (memory: bytes beyond an empty window per byte of history).
TARGETS = {"start": 1.5, "start_capture": 1.5, "search": 2.0, "memory": 1.5, "pick_open": 1.5,
           "pick_type": 2.0, "pick_enter": 1.5}
# "Flat in N": at most FLAT times the same figure at REFERENCE records, plus FLAT_MS.
FLAT, FLAT_MS, REFERENCE = 1.5, 2.0, 1000
# Bytes written to the disk per capture, backups included: at most twice the record plus this.
DISK_SLACK = 32 * 1024
TARGET_SIZES = (100000, 1000000)  # the sizes the targets are set for; smaller ones are shown too


# The histories' code page: cp1252 as the program's default on a Western system, or UTF-8 (--utf8).
UTF8 = False


def encoding():
    return "utf-8" if UTF8 else "cp1252"


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def escape(text):
    return (text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")
            .replace("\t", "\\t"))


class Poller:
    """The resident driver: one command a line in, one answer a line out."""

    def __init__(self, exe):
        self.process = subprocess.Popen(["wine", exe], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.answers = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.answers.put(line.decode("utf-8", "replace").rstrip("\r\n"))
        self.answers.put(None)

    def ask(self, *fields, timeout=600):
        """Sends a command and returns the answer's fields; the driver's own waits end before
        the timeout given here, which only guards against a driver that no longer answers."""
        self.process.stdin.write(("\t".join(str(f) for f in fields) + "\n").encode("utf-8"))
        self.process.stdin.flush()
        try:
            answer = self.answers.get(timeout=timeout)
        except queue.Empty:
            raise RuntimeError("the driver does not answer %r" % (fields,))
        if answer is None:
            raise RuntimeError("the driver ended")
        return answer.split("\t")

    def quit(self):
        try:
            self.process.stdin.write(b"quit\n")
            self.process.stdin.flush()
            self.process.wait(timeout=30)
        except Exception:
            self.process.kill()


def wine_pid(marker):
    """The Linux process id of the Wine process of this prefix whose command line holds marker."""
    prefix = os.path.abspath(os.environ["WINEPREFIX"]).encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if marker.encode() not in f.read():
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if b"WINEPREFIX=" + prefix + b"\0" in f.read() + b"\0":
                    return pid
        except OSError:
            continue
    return None


def rss_mb(marker):
    """VmRSS of the Wine process whose command line holds marker, in MB."""
    pid = wine_pid(marker)
    try:
        with open("/proc/%s/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
    except (OSError, TypeError):
        pass
    return None


TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ms(marker):
    """User and system time of every thread of the Wine process whose command line holds marker,
    in ms, as Linux counts it (Wine's GetProcessTimes tells only the caller's own times)."""
    pid = wine_pid(marker)
    try:
        with open("/proc/%s/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / TICKS
    except (OSError, TypeError, IndexError, ValueError):
        return None


def number(field):
    try:
        return float(field)
    except ValueError:
        return None


class Figure:
    """One measured quantity: its samples in ms (or MB), or the failure that ended it."""

    def __init__(self):
        self.samples, self.failure = [], None

    def add(self, field):
        value = number(field)
        if value is None:
            self.failure = self.failure or field
        else:
            self.samples.append(value)
        return value is not None

    def value(self):
        if self.failure or not self.samples:
            return None
        return statistics.median(self.samples)

    def text(self, unit="ms"):
        if self.failure:
            return self.failure
        if not self.samples:
            return "not reached"
        return "%.1f %s" % (self.value(), unit)


def copy_texts(count, seed):
    rnd = random.Random(seed)
    pool = gen_history._pool(rnd, 256, UTF8)
    return ["copy %d of the benchmark: %s" % (i, rnd.choice(pool)) for i in range(count)]




class Disk:
    """An ext4 file system of the run's own on a loop device: every sector a save costs (data,
    backups, journal) shows in the device's count of sectors written. Its state is kept in a
    file so that an interrupted run's device can be freed (--cleanup)."""

    def __init__(self, build):
        self.root = os.path.join(os.path.abspath(build), "bench-disk")
        self.state = os.path.join(self.root, "state")
        self.image = os.path.join(self.root, "disk.img")
        self.mount = os.path.join(self.root, "mnt")
        self.device = None
        self.why = None

    def _run(self, *command, timeout=120):
        return subprocess.run(list(command), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, check=True).stdout.decode().strip()

    def make(self, size_bytes):
        if os.environ.get("BENCH_NO_LOOP"):
            self.why = "BENCH_NO_LOOP is set"
            return False
        if os.geteuid() != 0:
            self.why = "not root"
            return False
        self.cleanup()
        try:
            os.makedirs(self.mount, exist_ok=True)
            with open(self.image, "wb") as f:
                f.truncate(size_bytes)
            # Inode tables and journal written now, so no background initialisation counts.
            self._run("mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0",
                      self.image, timeout=300)
            self.device = self._run("losetup", "-f", "--show", self.image)
            with open(self.state, "w") as f:
                f.write("%s\n%s\n" % (self.device, self.mount))
            # discard: freed blocks punch holes in the image, so rewrites do not fill the disk.
            self._run("mount", "-o", "discard", self.device, self.mount)
            os.chmod(self.mount, 0o1777)
            return True
        except (OSError, subprocess.SubprocessError) as e:
            self.why = "no loop device (%s)" % (getattr(e, "stderr", b"") or str(e)).strip()
            self.cleanup()
            return False

    def sectors(self):
        """Sectors written to the device so far, after every dirty page of its file system."""
        try:
            subprocess.run(["sync", "-f", self.mount], timeout=300, check=True)
            with open("/sys/block/%s/stat" % os.path.basename(self.device)) as f:
                return int(f.read().split()[6])
        except (OSError, subprocess.SubprocessError, IndexError, ValueError):
            return None

    def cleanup(self):
        device, mount = self.device, self.mount
        if os.path.exists(self.state):
            with open(self.state) as f:
                lines = f.read().split("\n")
            device, mount = lines[0] or device, lines[1] or mount
        if mount and os.path.ismount(mount):
            for attempt in range(20):
                if subprocess.run(["umount", mount], stderr=subprocess.DEVNULL).returncode == 0:
                    break
                time.sleep(0.5)
            else:
                subprocess.run(["umount", "-l", mount], stderr=subprocess.DEVNULL)
        if device:
            backing = subprocess.run(["losetup", "-n", "-O", "BACK-FILE", device],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            if backing.stdout.decode().strip() == self.image:
                subprocess.run(["losetup", "-d", device], stderr=subprocess.DEVNULL)
        for path in (self.state, self.image):
            if os.path.exists(path):
                os.remove(path)
        self.device = None


def io_written(marker):
    """write_bytes of the Wine process whose command line holds marker."""
    pid = wine_pid(marker)
    try:
        with open("/proc/%s/io" % pid) as f:
            for line in f:
                if line.startswith("write_bytes:"):
                    return int(line.split()[1])
    except (OSError, TypeError, ValueError):
        pass
    return None


class DiskMeter:
    """Bytes written over a series of captures: at the device when there is one, else by the
    program's Linux process (which misses what Wine writes elsewhere)."""

    def __init__(self, disk, marker):
        self.disk, self.marker = disk, marker
        self.before = self._now()

    def _now(self):
        if self.disk.device:
            s = self.disk.sectors()
            return s * 512 if s is not None else None
        return io_written(self.marker)

    def per_capture(self, captures, figure):
        after = self._now()
        if self.before is None or after is None or captures <= 0:
            figure.add("NOT-FOUND")
        else:
            figure.add((after - self.before) / captures)


def record_bytes(text):
    return LIST_ADD_BYTES + len(text.encode(encoding()))


def history_tail(path, offset):
    """The texts of the records that begin at or after offset."""
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read().decode(encoding(), "replace")
    texts = []
    for part in data.split(gen_history.SEPARATOR)[1:]:
        line_end = part.find("\r\n")
        texts.append(part[line_end + 2:] if line_end >= 0 else "")
    return texts


class Session:
    def __init__(self, build, poller, disk):
        self.build = build
        self.poller = poller
        self.disk = disk
        # The shipped exe when it is built, else the one of the windows tree.
        shipped = os.path.join(os.path.dirname(os.path.abspath(build)), "release", "src", "scrapkeep.exe")
        self.exe = shipped if os.path.exists(shipped) else os.path.join(build, "src", "scrapkeep.exe")
        self.floors = os.path.join(build, "bench", "bench_floors.exe")

    def folder(self, tag):
        where = self.disk.mount if self.disk.device else None
        return tempfile.mkdtemp(prefix="scrapkeep-bench-%s-" % tag, dir=where)

    def keys(self, name, figures, timeout):
        """End once (untimed), then Up, PageUp and Down, each KEY_ROUNDS times, then a click."""
        self.poller.ask("key", name, timeout, VK_END)
        for _ in range(KEY_ROUNDS):
            for title, vk in KEYS:
                answer = self.poller.ask("key", name, timeout, vk)
                figures[title].add(answer[1] if answer[0] == "ok" else answer[0])
        for _ in range(KEY_ROUNDS):
            answer = self.poller.ask("click", name, timeout)
            figures["click"].add(answer[1] if answer[0] == "ok" else answer[0])

    # --- floors -------------------------------------------------------------------------------

    def floor_window(self):
        folder = self.folder("window")
        floors = shutil.copy(self.floors, folder)
        answer = self.poller.ask("launch", "floor", "shown", 60000, -1, winpath(folder),
                                 '"%s" window' % winpath(floors))
        time.sleep(1)
        rss = rss_mb(os.path.basename(folder)) if answer[0] == "ok" else None
        self.poller.ask("close", "floor", 10000)
        shutil.rmtree(folder, ignore_errors=True)
        return rss

    def floor_start(self, records, history, rounds):
        """Read, index and window: start until shown with every row, its key presses and its
        resident set."""
        folder = self.folder("start")
        floors = shutil.copy(self.floors, folder)
        f = {k: Figure() for k in ("start", "click") + tuple(t for t, _ in KEYS)}
        rss = None
        for i in range(rounds):
            answer = self.poller.ask("launch", "floor", "exe", 120000, records, winpath(folder),
                                     '"%s" start "%s"' % (winpath(floors), winpath(history)))
            f["start"].add(answer[1] if answer[0] == "ok" else answer[0])
            if i == rounds - 1 and answer[0] == "ok":
                time.sleep(1)
                rss = rss_mb(os.path.basename(folder))
                self.keys("floor", f, 30000)
            self.poller.ask("close", "floor", 30000)
        shutil.rmtree(folder, ignore_errors=True)
        return f, rss

    def floor_capture(self, history, mode, copies, more):
        """A clipboard listener that appends: copy until saved, CPU and disk bytes per capture."""
        folder = self.folder(mode)
        floors = shutil.copy(self.floors, folder)
        path = os.path.join(folder, "history.txt")
        shutil.copyfile(history, path)
        f = {k: Figure() for k in ("saved", "cpu", "disk")}
        answer = self.poller.ask("launch", "floor", "window", 120000, -1, winpath(folder),
                                 '"%s" %s "%s"' % (winpath(floors), mode, winpath(path)))
        if answer[0] != "ok":
            f["saved"].add(answer[0])
        else:
            time.sleep(0.5)
            marker = os.path.basename(folder)
            before = cpu_ms(marker)
            meter = DiskMeter(self.disk, marker)
            done, timed = 0, []
            for i, text in enumerate(copy_texts(copies + more, 11)):
                size = os.path.getsize(path) + record_bytes(text)
                answer = self.poller.ask("copy", "floor", 60000, winpath(path), size, -1,
                                         escape(text))
                if not f["saved"].add(answer[1] if answer[0] == "ok" else answer[0]):
                    break
                done += 1
                if done == DISK_SERIES:
                    meter.per_capture(done, f["disk"])
                if done == copies:
                    timed = f["saved"].samples[:]
            after = cpu_ms(marker)
            if done >= copies:
                f["saved"].samples = timed
            if done and before is not None and after is not None:
                f["cpu"].add((after - before) / done)
            elif done:
                f["cpu"].add("NOT-FOUND")
        self.poller.ask("close", "floor", 30000)
        shutil.rmtree(folder, ignore_errors=True)
        return f

    def floor_search(self, history, rounds, expected, term=gen_history.TERM):
        """The SSE2 scan for the term; expected None takes the count the scan finds (set as
        figure.found)."""
        figure = Figure()
        figure.found = None
        try:
            p = subprocess.run(["wine", self.floors, "search", winpath(history),
                                term, str(rounds)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=600)
        except subprocess.TimeoutExpired:
            figure.add("TIMEOUT")
            return figure
        for line in p.stdout.decode().splitlines():
            parts = line.split()
            if parts[:1] == ["scan"]:
                if expected is None:
                    figure.found = int(parts[1])
                if int(parts[1]) != (figure.found if expected is None else expected):
                    figure.add("WRONG(%s)" % parts[1])
                else:
                    figure.add(parts[2])
        if not figure.samples and not figure.failure:
            figure.add("FAILED")
        return figure

    def pick(self, name, rows, letter_rows, figures, timeout):
        """PICK_ROUNDS times: the key in the target until the pick window shows its rows, the
        letter typed until they are narrowed, Enter until the text is in the target's edit."""
        for _ in range(PICK_ROUNDS):
            steps = (("pick_open", ("hotkey", name, timeout, PICK_CLASS, rows)),
                     ("pick_type", ("pick-type", name, timeout, PICK_CLASS, PICK_LETTER,
                                    letter_rows)),
                     ("pick_enter", ("pick-enter", name, timeout, PICK_CLASS)))
            for key, command in steps:
                answer = self.poller.ask(*command)
                if os.environ.get("BENCH_DEBUG"): print(name, command[0], answer, flush=True)
                if not figures[key].add(answer[1] if answer[0] == "ok" else " ".join(answer)):
                    self.poller.ask("pick-escape", name, timeout, PICK_CLASS)
                    return

    def target(self):
        """The window pasted into, of the floors' program, launched as "target"."""
        folder = self.folder("target")
        floors = shutil.copy(self.floors, folder)
        answer = self.poller.ask("launch", "target", "shown", 60000, -1, winpath(folder),
                                 '"%s" target' % winpath(floors))
        return folder if answer[0] == "ok" else None

    def floor_pick(self, records, history, letter_rows):
        """The bare popup program: the same key, list, scan and paste."""
        folder = self.folder("pick")
        floors = shutil.copy(self.floors, folder)
        f = {k: Figure() for k in PICK_FIGURES}
        answer = self.poller.ask("launch", "floor", "window", 300000, -1, winpath(folder),
                                 '"%s" pick "%s"' % (winpath(floors), winpath(history)))
        if answer[0] != "ok":
            f["pick_open"].add(answer[0])
        else:
            self.pick("floor", records, letter_rows, f, 60000)
        self.poller.ask("close", "floor", 30000)
        shutil.rmtree(folder, ignore_errors=True)
        return f

    def program_pick(self, records, history, letter_rows, plan):
        """The pick window of the real exe, alone: started with its key, capture off."""
        f = {k: Figure() for k in PICK_FIGURES}
        folder = self.folder("exe")
        exe = shutil.copy(self.exe, folder)
        path = os.path.join(folder, "history.txt")
        shutil.copyfile(history, path)
        with open(os.path.join(folder, "scrapkeep.ini"), "wb") as out:
            out.write(b"[All]\r\nAutoCapture=0\r\nPickHotkey=%s\r\n%s" % (
                PICK_KEY.encode(), b"CodePage=65001\r\n" if UTF8 else b""))
        try:
            answer = self.poller.ask("launch", "exe", "exe", plan["start_timeout"] * 1000,
                                     records, winpath(folder), '"%s"' % winpath(exe))
            if answer[0] != "ok":
                f["pick_open"].add(answer[0])
                return f
            self.pick("exe", records, letter_rows, f, plan["copy_timeout"] * 1000)
            return f
        finally:
            self.poller.ask("close", "exe", 120000)
            shutil.rmtree(folder, ignore_errors=True)

    # --- the program --------------------------------------------------------------------------

    def program(self, records, history, plan):
        """Starts, key presses, copies, disk bytes, memory, search and the burst of the real exe;
        a dictionary of figures."""
        f = {k: Figure() for k in ("start", "start_listed", "start_saved", "saved", "listed",
                                   "cpu", "disk", "search", "search_utf8", "click", "rss_start",
                                   "rss_100",
                                   "rss_1000") + tuple(t for t, _ in KEYS)}
        folder = self.folder("exe")
        marker = os.path.basename(folder)
        exe = shutil.copy(self.exe, folder)
        path = os.path.join(folder, "history.txt")
        shutil.copyfile(history, path)
        # The backup an earlier session left beside it: the history at its last due backup (the
        # generated sizes are multiples of the default BackupCount).
        shutil.copyfile(history, path + ".bak")
        ini = os.path.join(folder, "scrapkeep.ini")

        def settings(capture):
            with open(ini, "wb") as out:
                out.write(b"[All]\r\nAutoCapture=%d\r\n%s" % (
                    capture, b"CodePage=65001\r\n" if UTF8 else b""))

        command = '"%s"' % winpath(exe)
        start_ms = plan["start_timeout"] * 1000
        rows = records
        try:
            # Starts without a capture, then the key presses and a click on the listed history.
            settings(0)
            for i in range(plan["starts"]):
                answer = self.poller.ask("launch", "exe", "exe", start_ms, rows, winpath(folder),
                                         command)
                if not f["start"].add(answer[1] if answer[0] == "ok" else answer[0]):
                    return f, None
                if i < plan["starts"] - 1:
                    self.poller.ask("close", "exe", 60000)
                    settings(0)
            time.sleep(1)
            f["rss_start"].add(str(rss_mb(marker) or "NOT-FOUND"))
            self.keys("exe", f, plan["copy_timeout"] * 1000)
            self.poller.ask("close", "exe", 60000)

            # Starts with a new text on the clipboard: the start captures it.
            for i in range(plan["starts"]):
                settings(1)
                text = "the clipboard at start %d of %d records" % (i + 1, records)
                self.poller.ask("clip", escape(text))
                size = os.path.getsize(path) + record_bytes(text)
                answer = self.poller.ask("launch", "exe", "exe", start_ms, rows + 1,
                                         winpath(folder), command, winpath(path), size)
                if answer[0] != "ok":
                    f["start_listed"].add(answer[0])
                    return f, marker
                rows += 1
                f["start_listed"].add(answer[1])
                if not f["start_saved"].add(answer[2]):
                    return f, marker
                if i < plan["starts"] - 1:
                    self.poller.ask("close", "exe", 60000)

            texts = iter(copy_texts(100000, 13))
            copies = 0

            def copy(timed):
                nonlocal rows, copies
                text = next(texts)
                size = os.path.getsize(path) + record_bytes(text)
                answer = self.poller.ask("copy", "exe", plan["copy_timeout"] * 1000,
                                         winpath(path), size, rows + 1, escape(text))
                rows += 1
                copies += 1
                if answer[0] != "ok":
                    f["saved"].add(answer[0])
                    return False
                if timed:
                    f["saved"].add(answer[1])
                    f["listed"].add(answer[2])
                    return answer[1][0].isdigit() and answer[2][0].isdigit()
                if not (answer[1][0].isdigit() and answer[2][0].isdigit()):
                    f["saved"].add(answer[1] if not answer[1][0].isdigit() else answer[2])
                    return False
                return True

            # CPU per capture over every copy from here to the 100th (10 ms ticks).
            before, first = cpu_ms(marker), copies

            def cpu_so_far():
                after = cpu_ms(marker)
                if copies > first:
                    if before is None or after is None:
                        f["cpu"].add("NOT-FOUND")
                    else:
                        f["cpu"].add((after - before) / (copies - first))

            # The disk series ends five records past a multiple of ten, so its one backup has
            # been written (saves follow each other) when its last copy is saved.
            while (rows + DISK_SERIES) % 10 != 5:
                if not copy(False):
                    return f, marker
            meter = DiskMeter(self.disk, marker)
            for i in range(max(plan["copies"], DISK_SERIES)):
                if not copy(True):
                    return f, marker
                if i == DISK_SERIES - 1:
                    meter.per_capture(DISK_SERIES, f["disk"])

            def copies_until(total, figure, budget):
                end = time.time() + budget
                while copies < total:
                    if time.time() > end:
                        figure.add("BUDGET(%d copies)" % copies)
                        return False
                    if not copy(False):
                        figure.add("FAILED")
                        return False
                time.sleep(1)
                figure.add(str(rss_mb(marker) or "NOT-FOUND"))
                return True

            # A program too slow for 100 captures in the budget is still searched and bursted.
            if copies_until(100, f["rss_100"], plan["budget"]):
                f["file_100"] = os.path.getsize(path)
            cpu_so_far()

            expected = gen_history.matches(records)
            for i in range(plan["searches"]):
                if i and not copy(False):
                    break
                answer = self.poller.ask("search", "exe", plan["search_timeout"] * 1000,
                                         expected, gen_history.TERM)
                if not f["search"].add(answer[1] if answer[0] == "ok" else answer[0]):
                    break
            # A term of letters past ASCII, without case: Cyrillic in UTF-8, cp1252's own in it.
            letters = gen_history.UTF8_TERM if UTF8 else gen_history.CP1252_TERM
            for i in range(plan["searches"]):
                if not copy(False):
                    break
                answer = self.poller.ask("search", "exe", plan["search_timeout"] * 1000,
                                         gen_history.utf8_matches(records), letters.upper())
                if not f["search_utf8"].add(answer[1] if answer[0] == "ok" else answer[0]):
                    break
            if plan["flat"]:
                if copies_until(1000, f["rss_1000"], plan["budget"]):
                    f["file_1000"] = os.path.getsize(path)
            f["burst"] = self.burst(records, path, rows, plan)
            f["race"] = self.race(records, path)
            return f, marker
        finally:
            answer = self.poller.ask("close", "exe", 120000)
            f["exit"] = answer
            shutil.rmtree(folder, ignore_errors=True)

    def race_only(self, records, history, plan):
        """Only the race against the bare listener, on a program with capture on."""
        folder = self.folder("exe")
        exe = shutil.copy(self.exe, folder)
        path = os.path.join(folder, "history.txt")
        shutil.copyfile(history, path)
        with open(os.path.join(folder, "scrapkeep.ini"), "wb") as out:
            out.write(b"[All]\r\nAutoCapture=0\r\n%s" % (b"CodePage=65001\r\n" if UTF8 else b""))
        try:
            answer = self.poller.ask("launch", "exe", "exe", plan["start_timeout"] * 1000,
                                     records, winpath(folder), '"%s"' % winpath(exe))
            if answer[0] != "ok":
                return {"exit": answer}
            self.poller.ask("send", "exe", 60000, ID_AUTOCAPTURE)  # the race switches it off first
            return {"race": self.race(records, path)}
        finally:
            self.poller.ask("close", "exe", 120000)
            shutil.rmtree(folder, ignore_errors=True)

    def burst(self, records, path, rows, plan):
        """BURST copies on a fixed schedule: how many became records, and whether in order."""
        count, interval = BURST
        prefix = "burst of the benchmark at %d records," % records
        base = os.path.getsize(path)
        answer = self.poller.ask("burst", "exe", count, interval, plan["burst_timeout"] * 1000,
                                 winpath(path), base, rows, escape(prefix))
        numbers = [int(t[len(prefix):]) for t in history_tail(path, base) if t.startswith(prefix)]
        ordered = all(a < b for a, b in zip(numbers, numbers[1:]))
        text = "%d of %d recorded, %s" % (len(numbers), count,
                                          "in order" if ordered else "OUT OF ORDER")
        if answer[0] != "ok":  # the last copy never arrived: what the file holds so far
            return "%s (%s in the file)" % (answer[0], text)
        return text + ("" if int(answer[2]) == len(numbers) else " (%s rows added)" % answer[2])


    def race(self, records, path):
        """RACE_COPIES copies on a fixed schedule, read by the bare listener and, in the same
        run, by the program (its capture off while the listener runs): how many each recorded,
        and whether the program's are in order and each once."""
        results = []
        folder = self.folder("listen")
        floors = shutil.copy(self.floors, folder)
        heard = os.path.join(folder, "heard.txt")
        for interval, busy in RACES:
            tag = "%d ms apart%s" % (interval, ", beside busy loops" if busy else "")
            prefix = "race at %d records, %d ms," % (records, interval)
            sent = [("%s %02d" % (prefix, i)) for i in range(1, RACE_COPIES + 1)]
            # The bare listener alone: the program's capture is off meanwhile. Each program
            # listens before the copies begin: the driver waits for the switch to be handled
            # as it waits for the listener's window.
            self.poller.ask("send", "exe", 60000, ID_AUTOCAPTURE)
            answer = self.poller.ask("launch", "floor", "window", 60000, -1, winpath(folder),
                                     '"%s" listen "%s"' % (winpath(floors), winpath(heard)))
            floor_count = None
            if answer[0] == "ok":
                with busy_loops(busy):
                    self.poller.ask("sets", RACE_COPIES, interval, escape(prefix + " floor"))
                mark = "after the listener's race %s" % tag
                self.poller.ask("clip", escape(mark))
                wait_file(heard, lambda d: mark in d, 60)
                with open(heard, encoding="utf-8", errors="replace") as f:
                    lines = f.read().splitlines()
                floor_count = len(set(l for l in lines if l.startswith(prefix + " floor ")))
            self.poller.ask("close", "floor", 30000)
            # The program, capture on again (joining captures what the clipboard holds).
            self.poller.ask("send", "exe", 60000, ID_AUTOCAPTURE)
            base = os.path.getsize(path)
            with busy_loops(busy):
                self.poller.ask("sets", RACE_COPIES, interval, escape(prefix))
            mark = "after the program's race %s" % tag
            self.poller.ask("clip", escape(mark))
            wait_file(path, lambda d: d.endswith(mark.encode("cp1252")), 300, binary=True)
            got = [t for t in history_tail(path, base) if t.startswith(prefix + " ")]
            once = len(got) == len(set(got))
            ordered = got == [t for t in sent if t in got]
            if os.environ.get("RACE_MISSED"):
                print("missed %s: %s" % (tag, " ".join(t[-2:] for t in sent if t not in got)))
            results.append((tag, len(got), floor_count, once and ordered))
        shutil.rmtree(folder, ignore_errors=True)
        return results


class busy_loops:
    """Two busy loops per core while it lasts, when wanted."""

    def __init__(self, wanted):
        self.wanted, self.loops = wanted, []

    def __enter__(self):
        if self.wanted:
            for _ in range(2 * (os.cpu_count() or 1)):
                self.loops.append(subprocess.Popen(["sh", "-c", "while :; do :; done"]))
            time.sleep(0.5)  # the loops running before the copies begin
        return self

    def __exit__(self, *exc):
        for p in self.loops:
            p.kill()
        for p in self.loops:
            p.wait()


def wait_file(path, predicate, timeout, binary=False):
    end = time.time() + timeout
    while time.time() < end:
        try:
            with open(path, "rb" if binary else "r", **({} if binary else {
                    "encoding": "utf-8", "errors": "replace"})) as f:
                if predicate(f.read()):
                    return True
        except OSError:
            pass
        time.sleep(0.05)
    return False


def plan_for(records):
    big = records >= 1000000
    return {
        "starts": 1 if big else 5,
        "start_timeout": 300 if big else 120,
        "copies": 10 if big else 10 if records >= 100000 else 20,
        "copy_timeout": 90 if big else 60,
        "searches": 1 if big else 3,
        "search_timeout": 120 if big else 60,
        "budget": 240 if big else 300,
        "burst_timeout": 600 if big else 300,
        "flat": records <= 10000,
    }


def ratio(value, floor):
    if value is None or floor is None or floor <= 0:
        return None
    return value / floor


def mark(met, records):
    text = "met" if met else "missed"
    return text if records in TARGET_SIZES else text + " (informative)"


def verdict(r, key, records):
    target = TARGETS[key]
    return "<= %g x floor %s" % (target, mark(r is not None and r <= target, records))


def flat_verdict(value, reference, records, informative=False):
    if records == REFERENCE:
        return "flat in N: the reference"
    if reference is None:
        return "flat in N: no %s-record figure" % format(REFERENCE, ",")
    limit = FLAT * reference + FLAT_MS
    met = value is not None and value <= limit
    return "<= %.1f ms (flat in N) %s" % (
        limit, ("met" if met else "missed") + " (informative)" if informative else
        mark(met, records))


# The other writer's figure: rounds of copies 30-300 ms apart beside another program's writes
# every 20-200 ms (tests/e2e/other_writer.py), with a Delete every OTHER_DELETE_EVERY copies.
OTHER_ROUNDS = int(os.environ.get("OTHER_ROUNDS", "300"))
OTHER_DELETE_EVERY = 10


def other_writer(build, records, history):
    """Records of another program lost while the program captures and deletes: once with its
    plain appends alone, once with its whole-file writes too (replace by rename, truncate and
    rewrite, delete and restore); a list of (tag, lost, written, set aside only, ours lost)."""
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
    import harness as h
    import other_writer as ow
    h.EXE = os.path.join(os.path.dirname(os.path.abspath(build)), "release", "src",
                         "scrapkeep.exe")
    h.PROBE = os.path.join(build, "tests", "probe.exe")
    h.BUILD = build
    results = []
    for tag, kinds in (("plain appends", ("append",)), ("whole-file writes too", ow.KINDS)):
        app = h.Scrapkeep(["AutoCapture=1", "Ask=0"])
        shutil.copyfile(history, app.path("history.txt"))
        try:
            app.start(wait=False)
            app.wait_window(timeout=600)
            writer = ow.OtherWriter(app.path("history.txt"), kinds=kinds, seed=records)
            writer.start()
            try:
                copied, deleted, _ = ow.copies(app, OTHER_ROUNDS, delete_every=OTHER_DELETE_EVERY)
            finally:
                writer.stop()
            app.mark("the end of the other writer's rounds")
            boxes = 0
            while h.probe("answer-box", 1000, 1)[0] == 0:  # a version of theirs kept aside
                boxes += 1
            # A box at the end (an error of a save still due) is answered and counted, so the
            # end waits for the program, not for a box nobody answers.
            h.probe("post", 0x0010, 0, 0)  # WM_CLOSE
            deadline = time.monotonic() + 600
            while True:
                try:
                    app.wait_exit(1)
                    break
                except subprocess.TimeoutExpired:
                    if time.monotonic() > deadline:
                        raise
                if h.probe("answer-box", 500, 1)[0] == 0 or h.probe("box", 500, 1)[0] == 0:
                    boxes += 1
            found = ow.count(app.folder, writer.written + copied)
            lost = [t for t in writer.written if found[t][0] == 0 and not found[t][1]]
            aside = [t for t in writer.written if found[t][0] == 0 and found[t][1]]
            ours = [t for t in copied if t not in deleted and found[t][0] == 0]
            if os.environ.get("OTHER_MISSED"):
                print("lost %s: %s; ours: %s" % (tag, " ".join(lost), " ".join(ours)))
            results.append((tag, len(lost), len(writer.written), len(aside), len(ours),
                            len(copied) - len(deleted), boxes))
        except Exception as e:  # a wait that ran out is a result of its own, never a figure
            results.append((tag, "FAILED: %s" % e, 0, 0, 0, 0, 0))
        finally:
            app.cleanup()
    return results


def report_other_writer(results):
    for tag, lost, written, aside, ours, kept, boxes in results:
        if isinstance(lost, str):
            print("%-30s %s" % ("another writer, " + tag, lost))
            continue
        print("%-30s %d of %d of theirs lost over %d rounds (%d only in files set aside); "
              "%d of %d of the program's lost; %d boxes  target: 0 %s" % (
                  "another writer, " + tag, lost, written, OTHER_ROUNDS, aside, ours, kept,
                  boxes, "met" if lost == 0 else "MISSED"))
    sys.stdout.flush()


def report_race(prog):
    for tag, got, floor, sound in prog.get("race", []):
        met = floor is not None and got >= floor and sound
        print("%-30s listener %s, program %d of %d%s  target: as many as the listener %s" % (
            "copies " + tag, "-" if floor is None else "%d" % floor, got, RACE_COPIES,
            "" if sound else " (NOT EACH ONCE IN ORDER)", "met" if met else "MISSED"))
    if prog.get("exit") and prog["exit"][0] != "ok":
        print("the program did not start: %s" % " ".join(prog["exit"]))
    sys.stdout.flush()


def report(records, file_mb, floors, prog, ref):
    """One table: each figure beside its floor and, for the flat-in-N figures, beside the same
    figure at REFERENCE records of this run (ref: that size's program figures)."""
    print()
    print("== %s records, history %.1f MB%s ==" % (format(records, ","), file_mb,
                                                   ", UTF-8 (CodePage=65001)" if UTF8 else ""))
    row = "%-30s %18s %18s %7s %8s   %s"
    print(row % ("figure", "floor", "program", "ratio", "vs 1,000", "target"))

    def line(title, floor, value, target, unit="ms", key=None):
        r = ratio(value.value(), floor.value() if floor else None)
        base = ref[key].value() if ref and key and isinstance(ref.get(key), Figure) else None
        n = ratio(value.value(), base)
        print(row % (title, floor.text(unit) if floor else "-", value.text(unit),
                     "%.2f" % r if r else "-", "%.2f" % n if n else "-", target(r, base)))

    def flat(key):
        return lambda r, base: flat_verdict(prog[key].value(), base, records)

    line("start until shown", floors["start"], prog["start"],
         lambda r, _: verdict(r, "start", records))
    line("start with a capture, listed", floors["start"], prog["start_listed"],
         lambda r, _: verdict(r, "start_capture", records))
    line("start with a capture, saved", floors["start"], prog["start_saved"],
         lambda r, _: verdict(r, "start_capture", records))
    line("copy until saved", floors["checked"]["saved"], prog["saved"], flat("saved"),
         key="saved")
    line("copy until listed", floors["checked"]["saved"], prog["listed"],
         lambda r, base: flat_verdict(prog["listed"].value(), base, records, True), key="listed")
    line("search until narrowed", floors["search"], prog["search"],
         lambda r, _: verdict(r, "search", records))
    line("search, Cyrillic term" if UTF8 else "search, cp1252 letters", floors["search_short"],
         prog["search_utf8"], lambda r, _: verdict(r, "search", records) +
         " (floor: an ASCII term as long)")
    line("CPU per capture", floors["checked"]["cpu"], prog["cpu"], flat("cpu"), key="cpu")
    for title, _ in KEYS:
        line("key %s" % title, floors[title], prog[title], flat(title), key=title)
    line("click until highlighted", floors["click"], prog["click"], flat("click"), key="click")

    disk, record = prog["disk"], floors["record"]
    floor_disk = floors["checked"]["disk"]
    limit = 2 * record + DISK_SLACK
    value = disk.value()
    unit = "" if floors["disk_device"] else ", from /proc/PID/io"
    r = ratio(value, floor_disk.value())
    print(row % ("disk written per capture",
                 "%.1f KB" % (floor_disk.value() / 1024) if floor_disk.value() else
                 floor_disk.text(), "%.1f KB" % (value / 1024) if value is not None else
                 disk.text(), "%.2f" % r if r else "-", "",
                 "<= %.1f KB (2 x record + 32 KB) %s%s" % (limit / 1024, mark(
                     value is not None and value <= limit, records), unit)))
    plain = floors["append"]
    print("%-30s %18s (plain append + flush: CPU %s, disk %s)" % (
        "copy until saved, plain", plain["saved"].text(), plain["cpu"].text(),
        "%.1f KB" % (plain["disk"].value() / 1024) if plain["disk"].value() else
        plain["disk"].text()))
    burst = prog.get("burst")
    if burst:
        print("%-30s %s" % ("burst of %d copies %d ms apart" % BURST, burst))
    report_race(prog)

    empty = floors["rss_empty"]
    for title, key, size_key in (("memory after start", "rss_start", None),
                                 ("memory after 100 captures", "rss_100", "file_100"),
                                 ("memory after 1,000 captures", "rss_1000", "file_1000")):
        figure = prog[key]
        if key == "rss_1000" and not figure.samples and not figure.failure:
            continue
        size = prog.get(size_key, file_mb * 1048576) / 1048576 if size_key else file_mb
        value = figure.value()
        r = ratio(value - empty, size) if value is not None and empty is not None else None
        print(row % (title, "%.1f MB + file" % empty if empty else "-", figure.text("MB"),
                     "%.2f" % r if r else "-", "", verdict(r, "memory", records).replace(
                         "x floor", "x file")))
    if prog["rss_1000"].value() is not None and prog["rss_100"].value() is not None:
        grown = prog["rss_1000"].value() - prog["rss_100"].value()
        filed = (prog["file_1000"] - prog["file_100"]) / 1048576
        met = grown <= 1.5 * filed + 1.0
        print(row % ("memory growth 100 -> 1,000", "file +%.2f MB" % filed, "%+.2f MB" % grown,
                     "", "", "<= 1.5 x file growth + 1 MB %s" % ("met" if met else "missed")))
    if floors["rss_start"] is not None:
        print("%-30s %18s" % ("start floor holding the file", "%.1f MB" % floors["rss_start"]))
    exit_answer = prog.get("exit")
    if exit_answer and exit_answer[0] != "ok":
        print("the program did not end when asked: %s" % " ".join(exit_answer))
    elif exit_answer and exit_answer[1] not in ("0", "-"):
        print("the program ended with exit code %s" % exit_answer[1])
    sys.stdout.flush()


def pick_history(session, history):
    """The history with one record more, the newest, that holds the letter: Enter pastes the same
    text at every size."""
    folder = session.folder("pickdata")
    path = os.path.join(folder, "history.txt")
    shutil.copyfile(history, path)
    with open(path, "ab") as f:
        f.write((gen_history.SEPARATOR + "01-02-2027  10:00:00" + gen_history.RULE +
                 PICK_TEXT).encode(encoding()))
    return folder, path


def measure_pick(session, records, history, plan):
    """The pick window's three figures and their floors, with the target of their own."""
    folder, history = pick_history(session, history)
    try:
        return measure_pick_in(session, records + 1, history, plan)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def measure_pick_in(session, records, history, plan):
    scan = session.floor_search(history, 3, None, PICK_LETTER)
    floors = {"pick_type": scan}
    prog = {k: Figure() for k in PICK_FIGURES}
    if scan.found is None:
        for k in PICK_FIGURES:
            prog[k].add("NO-SCAN")
        return floors, prog
    target = session.target()
    try:
        bare = session.floor_pick(records, history, scan.found)
        floors["pick_open"], floors["pick_enter"] = bare["pick_open"], bare["pick_enter"]
        floors["pick_type_bare"] = bare["pick_type"]
        prog = session.program_pick(records, history, scan.found, plan)
    finally:
        session.poller.ask("close", "target", 30000)
        if target:
            shutil.rmtree(target, ignore_errors=True)
    return floors, prog


def report_pick(records, floors, prog, ref):
    """The pick window's rows: each beside its floor, and the first and third beside the same
    figure at REFERENCE records."""
    row = "%-30s %18s %18s %7s %8s   %s"
    titles = (("pick_open", "pick: key until rows shown"),
              ("pick_type", "pick: letter until narrowed"),
              ("pick_enter", "pick: Enter until pasted"))
    for key, title in titles:
        value, floor = prog[key], floors.get(key)
        r = ratio(value.value(), floor.value() if floor else None)
        base = ref[key].value() if ref else None
        n = ratio(value.value(), base)
        target = verdict(r, key, records)
        if key != "pick_type":
            target += "; " + flat_verdict(value.value(), base, records)
        print(row % (title, floor.text() if floor else "-", value.text(), "%.2f" % r if r else "-",
                     "%.2f" % n if n else "-", target))
    bare = floors.get("pick_type_bare")
    if bare:
        print("%-30s %18s (the bare popup's letter: scan, list and paint)" % (
            "pick: letter, bare popup", bare.text()))
    sys.stdout.flush()


def main():
    build = sys.argv[1]
    if build == "--cleanup":
        Disk(sys.argv[2]).cleanup()
        return
    global UTF8
    args = sys.argv[2:]
    UTF8 = "--utf8" in args
    race_only = "--race" in args  # only the race against the bare listener
    if race_only:
        args.remove("--race")
    other_only = "--other-writer" in args  # only the other writer's figure
    if other_only:
        args.remove("--other-writer")
    pick_only = "--pick" in args  # only the pick window's figures
    if pick_only:
        args.remove("--pick")
    if UTF8:
        args.remove("--utf8")
        os.environ["BENCH_CODEPAGE"] = "65001"  # for the floors, which Wine starts with it
    sizes = [int(s.replace(",", "")) for s in args] or [1000, 10000, 100000, 1000000]
    if REFERENCE not in sizes and not race_only and not other_only:  # the flat-in-N figures need it, measured in the same run
        sizes.insert(0, REFERENCE)
    sizes.sort()
    data = os.path.join(build, "bench-data")
    os.makedirs(data, exist_ok=True)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(1))
    form = "history-utf8-%d.txt" if UTF8 else "history-%d.txt"
    histories = {n: os.path.join(data, form % n) for n in sizes}
    sizes_mb = {n: gen_history.write(n, histories[n], utf8=UTF8) for n in sizes}
    disk = Disk(build)
    # Room for the largest history with its temporary file and backup, and the exe.
    if not disk.make(max(1 << 30, 4 * max(sizes_mb.values()) + (512 << 20))):
        print("disk bytes from /proc/PID/io: %s" % disk.why)
    poller = Poller(os.path.join(build, "bench", "bench_poller.exe"))
    session = Session(build, poller, disk)
    reference = pick_reference = None
    try:
        subprocess.run(["wine", "--version"], timeout=30)
        empty = None if race_only or pick_only else session.floor_window()
        for records in sizes:
            began = time.time()
            history, size = histories[records], sizes_mb[records]
            plan = plan_for(records)
            if race_only:
                prog = session.race_only(records, history, plan)
                print("%s records:" % format(records, ","))
                report_race(prog)
                continue
            if other_only:
                print("%s records:" % format(records, ","))
                report_other_writer(other_writer(build, records, history))
                continue
            if pick_only:
                pick_floors, pick = measure_pick(session, records, history, plan)
                if records == REFERENCE:
                    pick_reference = pick
                print("\n== %s records, history %.1f MB%s ==" % (
                    format(records, ","), size / 1048576, ", UTF-8 (CodePage=65001)" if UTF8
                    else ""))
                report_pick(records, pick_floors, pick, pick_reference)
                print("(%s records took %.0f s)" % (format(records, ","), time.time() - began))
                continue
            # The floors' captures are cheap at any size: 100 of them for the CPU figure.
            more = 100 - max(plan["copies"], DISK_SERIES)
            floors = {"rss_empty": empty, "disk_device": disk.device is not None}
            start, floors["rss_start"] = session.floor_start(records, history, 3)
            floors.update(start)
            floors["append"] = session.floor_capture(history, "append", plan["copies"], more)
            floors["checked"] = session.floor_capture(history, "append-checked",
                                                      plan["copies"], more)
            floors["record"] = statistics.mean(record_bytes(t) for t in copy_texts(100, 13))
            floors["search"] = session.floor_search(history, 3, gen_history.matches(records))
            floors["search_short"] = session.floor_search(history, 3, gen_history.matches(records),
                                                          gen_history.SHORT_TERM)
            prog, _ = session.program(records, history, plan)
            if records == REFERENCE:
                reference = prog
            report(records, size / 1048576, floors, prog, reference)
            pick_floors, pick = measure_pick(session, records, history, plan)
            if records == REFERENCE:
                pick_reference = pick
            report_pick(records, pick_floors, pick, pick_reference)
            if records == REFERENCE:
                report_other_writer(other_writer(build, records, history))
            print("(%s records took %.0f s)" % (format(records, ","), time.time() - began))
    finally:
        poller.quit()
        disk.cleanup()


if __name__ == "__main__":
    main()
