"""The real scrapkeep.exe under Wine, each figure beside its floor measured the same way in the
same run. Run by bench/run.sh inside its Wine environment:

    python3 run_bench.py BUILD_DIR [RECORDS ...]     (default 1000 10000 100000 1000000)

Every wait is done and timed by one resident driver (bench_poller.exe, QueryPerformanceCounter,
polling about once a millisecond); a wait that runs out is printed as TIMEOUT (DIED when the
program ended meanwhile) and never counted as a time. Resident memory is the VmRSS of the Linux
process that Wine runs the program in, found by this run's Wine prefix and the program's own
folder on its command line.
"""

import os
import queue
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
AUTO_CAPTURE = 521

# Targets, as ratios to the floor (memory: bytes beyond an empty window per byte of history).
TARGETS = {"start": 1.5, "saved": 1.3, "listed": 1.5, "search": 2.0, "cpu": 1.5, "memory": 1.5}
TARGET_SIZES = (100000, 1000000)  # the sizes the targets are set for; smaller ones are shown too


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
    pool = gen_history._pool(rnd, 256)
    return ["copy %d of the benchmark: %s" % (i, rnd.choice(pool)) for i in range(count)]


class Session:
    def __init__(self, build, poller):
        self.build = build
        self.poller = poller
        # The shipped exe when it is built, else the one of the windows tree.
        shipped = os.path.join(os.path.dirname(os.path.abspath(build)), "release", "src", "scrapkeep.exe")
        self.exe = shipped if os.path.exists(shipped) else os.path.join(build, "src", "scrapkeep.exe")
        self.floors = os.path.join(build, "bench", "bench_floors.exe")

    def folder(self, tag):
        return tempfile.mkdtemp(prefix="scrapkeep-bench-%s-" % tag)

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

    def floor_start(self, history, rounds):
        folder = self.folder("start")
        floors = shutil.copy(self.floors, folder)
        figure, rss = Figure(), None
        for i in range(rounds):
            answer = self.poller.ask("launch", "floor", "shown", 120000, -1, winpath(folder),
                                     '"%s" start "%s"' % (winpath(floors), winpath(history)))
            figure.add(answer[1] if answer[0] == "ok" else answer[0])
            if i == rounds - 1 and answer[0] == "ok":
                time.sleep(1)
                rss = rss_mb(os.path.basename(folder))
            self.poller.ask("close", "floor", 30000)
        shutil.rmtree(folder, ignore_errors=True)
        return figure, rss

    def floor_capture(self, history, copies, more):
        folder = self.folder("capture")
        floors = shutil.copy(self.floors, folder)
        path = os.path.join(folder, "history.txt")
        shutil.copyfile(history, path)
        saved, cpu = Figure(), Figure()
        answer = self.poller.ask("launch", "floor", "window", 120000, -1, winpath(folder),
                                 '"%s" capture "%s"' % (winpath(floors), winpath(path)))
        if answer[0] != "ok":
            saved.add(answer[0])
        else:
            time.sleep(0.5)
            marker = os.path.basename(folder)
            before = cpu_ms(marker)
            done = 0
            for i, text in enumerate(copy_texts(copies + more, 11)):
                if i == copies:  # the timed copies done; the rest only for the CPU
                    saved_samples, saved.samples = saved.samples, []
                size = os.path.getsize(path) + LIST_ADD_BYTES + len(text.encode("cp1252"))
                answer = self.poller.ask("copy", "floor", 60000, winpath(path), size, -1,
                                         escape(text))
                if not saved.add(answer[1] if answer[0] == "ok" else answer[0]):
                    break
                done += 1
            after = cpu_ms(marker)
            if done > copies:
                saved.samples = saved_samples
            if done and before is not None and after is not None:
                cpu.add((after - before) / done)
            elif done:
                cpu.add("NOT-FOUND")
        self.poller.ask("close", "floor", 30000)
        shutil.rmtree(folder, ignore_errors=True)
        return saved, cpu

    def floor_search(self, history, rounds, expected):
        figure = Figure()
        p = subprocess.run(["wine", self.floors, "search", winpath(history), gen_history.TERM,
                            str(rounds)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           timeout=600)
        for line in p.stdout.decode().splitlines():
            parts = line.split()
            if parts[:1] == ["scan"]:
                if int(parts[1]) != expected:
                    figure.add("WRONG(%s)" % parts[1])
                else:
                    figure.add(parts[2])
        if not figure.samples and not figure.failure:
            figure.add("FAILED")
        return figure

    # --- the program --------------------------------------------------------------------------

    def program(self, records, history, plan):
        """Start, copies, memory and search of the real exe; a dictionary of figures."""
        f = {k: Figure() for k in ("start", "saved", "listed", "cpu", "search", "rss_start",
                                   "rss_100", "rss_1000")}
        folder = self.folder("exe")
        marker = os.path.basename(folder)
        exe = shutil.copy(self.exe, folder)
        path = os.path.join(folder, "history.txt")
        shutil.copyfile(history, path)
        with open(os.path.join(folder, "scrapkeep.ini"), "wb") as ini:
            ini.write(b"[All]\r\nAutoCapture=0\r\n")
        command = '"%s"' % winpath(exe)
        try:
            for i in range(plan["starts"]):
                answer = self.poller.ask("launch", "exe", "exe", plan["start_timeout"] * 1000,
                                         records, winpath(folder), command)
                ok = f["start"].add(answer[1] if answer[0] == "ok" else answer[0])
                if not ok:
                    return f, None
                if i < plan["starts"] - 1:
                    self.poller.ask("close", "exe", 60000)
            time.sleep(1)
            f["rss_start"].add(str(rss_mb(marker) or "NOT-FOUND"))

            # Capture on: joining captures the clipboard's text once.
            rows = records
            text = "the clipboard when capture is switched on"
            self.poller.ask("clip", escape(text))
            size = os.path.getsize(path) + LIST_ADD_BYTES + len(text)
            self.poller.ask("command", "exe", AUTO_CAPTURE)
            answer = self.poller.ask("wait-rows", "exe", plan["copy_timeout"] * 1000, rows + 1)
            if answer[0] != "ok":
                f["saved"].add(answer[0])
                return f, marker
            rows += 1
            deadline = time.time() + plan["copy_timeout"]
            while os.path.getsize(path) != size and time.time() < deadline:
                time.sleep(0.01)

            texts = iter(copy_texts(100000, 13))
            copies = 1

            def copy(timed):
                nonlocal rows, copies
                text = next(texts)
                size = os.path.getsize(path) + LIST_ADD_BYTES + len(text.encode("cp1252"))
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

            for _ in range(plan["copies"]):
                if not copy(True):
                    return f, marker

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

            reached = copies_until(100, f["rss_100"], plan["budget"])
            cpu_so_far()
            if not reached:
                return f, marker
            self.rows_after_100 = rows
            f["file_100"] = os.path.getsize(path)

            expected = gen_history.matches(records)
            for i in range(plan["searches"]):
                if i and not copy(False):
                    break
                answer = self.poller.ask("search", "exe", plan["search_timeout"] * 1000,
                                         expected, gen_history.TERM)
                if not f["search"].add(answer[1] if answer[0] == "ok" else answer[0]):
                    break
            if plan["flat"]:
                f["rows_100"] = rows
                if copies_until(1000, f["rss_1000"], plan["budget"]):
                    f["file_1000"] = os.path.getsize(path)
            return f, marker
        finally:
            answer = self.poller.ask("close", "exe", 120000)
            f["exit"] = answer
            shutil.rmtree(folder, ignore_errors=True)


def plan_for(records):
    big = records >= 1000000
    return {
        "starts": 1 if big else 5,
        "start_timeout": 300 if big else 120,
        "copies": 5 if big else 10 if records >= 100000 else 20,
        "copy_timeout": 90 if big else 60,
        "searches": 1 if big else 3,
        "search_timeout": 120 if big else 60,
        "budget": 240 if big else 300,
        "flat": records <= 10000,
    }


def ratio(value, floor):
    if value is None or floor is None or floor <= 0:
        return None
    return value / floor


def verdict(r, key, records):
    target = TARGETS[key]
    mark = "met" if r is not None and r <= target else "missed"
    if records not in TARGET_SIZES:
        mark += " (informative)"
    return "<= %-4g %s" % (target, mark)


def report(records, file_mb, floors, prog):
    print()
    print("== %s records, history %.1f MB ==" % (format(records, ","), file_mb))
    row = "%-28s %20s %20s %8s   %s"
    print(row % ("figure", "floor", "program", "ratio", "target"))
    pairs = [("start until shown", "start", floors["start"], prog["start"]),
             ("copy until saved", "saved", floors["saved"], prog["saved"]),
             ("copy until listed", "listed", floors["saved"], prog["listed"]),
             ("search until narrowed", "search", floors["search"], prog["search"]),
             ("CPU per capture", "cpu", floors["cpu"], prog["cpu"])]
    for title, key, floor, value in pairs:
        r = ratio(value.value(), floor.value())
        print(row % (title, floor.text(), value.text(), "%.2f" % r if r else "-",
                     verdict(r, key, records)))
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
                     "%.2f" % r if r else "-", verdict(r, "memory", records) + " x file"))
    if prog["rss_1000"].value() is not None and prog["rss_100"].value() is not None:
        grown = prog["rss_1000"].value() - prog["rss_100"].value()
        filed = (prog["file_1000"] - prog["file_100"]) / 1048576
        flat = grown <= 1.5 * filed + 1.0
        print("%-28s %20s %20s %8s   %s" % ("memory growth 100 -> 1,000", "file +%.2f MB" % filed,
                                           "%+.2f MB" % grown, "",
                                           "<= 1.5 x file growth + 1 MB %s" %
                                           ("met" if flat else "missed")))
    if floors["rss_start"] is not None:
        print("%-28s %20s" % ("start floor holding the file", "%.1f MB" % floors["rss_start"]))
    exit_answer = prog.get("exit")
    if exit_answer and exit_answer[0] != "ok":
        print("the program did not end when asked: %s" % " ".join(exit_answer))
    elif exit_answer and exit_answer[1] not in ("0", "-"):
        print("the program ended with exit code %s" % exit_answer[1])
    sys.stdout.flush()


def main():
    build = sys.argv[1]
    sizes = [int(s.replace(",", "")) for s in sys.argv[2:]] or [1000, 10000, 100000, 1000000]
    data = os.path.join(build, "bench-data")
    os.makedirs(data, exist_ok=True)
    poller = Poller(os.path.join(build, "bench", "bench_poller.exe"))
    session = Session(build, poller)
    try:
        subprocess.run(["wine", "--version"], timeout=30)
        empty = session.floor_window()
        for records in sizes:
            began = time.time()
            history = os.path.join(data, "history-%d.txt" % records)
            size = gen_history.write(records, history)
            plan = plan_for(records)
            floors = {"rss_empty": empty}
            floors["start"], floors["rss_start"] = session.floor_start(history, 3)
            floors["saved"], floors["cpu"] = session.floor_capture(
                history, plan["copies"], 100 - plan["copies"] if records <= 100000 else 0)
            floors["search"] = session.floor_search(history, 3, gen_history.matches(records))
            prog, _ = session.program(records, history, plan)
            report(records, size / 1048576, floors, prog)
            print("(%s records took %.0f s)" % (format(records, ","), time.time() - began))
    finally:
        poller.quit()


if __name__ == "__main__":
    main()
