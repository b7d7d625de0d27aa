"""Realistic history files for the benchmark and the large-history tests.

A record's content is drawn from a pool of a few thousand texts of the kinds people copy: URLs,
paths, sentences and paragraphs on one line; code, addresses, mails and lists on several lines
(CR LF). Contents average about 300 bytes (about 400 bytes a record with its stamp line). The
stamps advance by a random number of seconds from one record to the next.

Exactly one record in a hundred holds the search term TERM, in varying letter case; no other
byte sequence of the file matches it, ignoring case.

    python3 gen_history.py RECORDS FILE      writes the file (unless it already has the size
                                             recorded beside it, FILE.ok)
"""

import os
import random
import sys
import time

TERM = "quokkaberry"
SEPARATOR = "\r\n-.-.-.-. "
RULE = "-" * 66 + "\r\n"

_WORDS = ("the of and to in is for on that with as was at by it from this be are or an have "
          "not which you your we meeting invoice report draft total please review address "
          "street order shipping customer account number update project deadline budget "
          "schedule client server request response error warning value table column index "
          "résumé café naïve über straße façade déjà coöperate €42 £7 5–10 «quoted» "
          "build release version branch commit merge config network database query cache "
          "tomorrow monday friday morning afternoon thanks regards best cheers hello").split()
_HOSTS = ["example.org", "docs.example.com", "intranet.local", "shop.example.net", "wiki.corp"]
_CODE = ["int main(int argc, char** argv) {", "  return 0;", "}", "for (auto& x : items) {",
         "  total += x.price * x.count;", "def load(path):", "    with open(path) as f:",
         "        return f.read()", "SELECT id, name FROM customers WHERE city = 'Köln';",
         "if (!ok) throw std::runtime_error(\"failed\");", "    print(f\"{k}: {v}\")",
         "<div class=\"row\"><span>Total</span></div>", "git commit -am \"fix the build\"",
         "export PATH=$HOME/bin:$PATH", "  \"name\": \"scrap\", \"version\": 3,"]


def _sentence(rnd, lo, hi):
    words = [rnd.choice(_WORDS) for _ in range(rnd.randint(lo, hi))]
    words[0] = words[0].capitalize()
    return " ".join(words) + rnd.choice([".", ".", "!", "?", ":"])


def _text(rnd):
    kind = rnd.random()
    if kind < 0.12:  # a URL
        return "https://%s/%s?id=%d&q=%s" % (rnd.choice(_HOSTS), "/".join(
            rnd.choice(_WORDS) for _ in range(rnd.randint(1, 4))), rnd.randint(1, 99999),
            rnd.choice(_WORDS))
    if kind < 0.20:  # a path
        return "C:\\Users\\me\\%s\\%s.%s" % ("\\".join(rnd.choice(_WORDS) for _ in range(
            rnd.randint(1, 4))), rnd.choice(_WORDS), rnd.choice(["docx", "txt", "pdf", "xlsx"]))
    if kind < 0.30:  # a short line: a number, a name, a word or two
        return rnd.choice([str(rnd.randint(0, 10 ** 8)), _sentence(rnd, 1, 4),
                           "#%d" % rnd.randint(1000, 99999)])
    if kind < 0.50:  # a sentence or a paragraph on one line
        return " ".join(_sentence(rnd, 5, 25) for _ in range(rnd.randint(1, 11)))
    if kind < 0.70:  # code
        start = rnd.randrange(len(_CODE))
        return "\r\n".join(_CODE[(start + i) % len(_CODE)] for i in range(rnd.randint(2, 14)))
    if kind < 0.80:  # an address
        return "\r\n".join([_sentence(rnd, 2, 3)[:-1], "%d %s Street" % (
            rnd.randint(1, 300), rnd.choice(_WORDS).capitalize()), "%05d Springfield" %
            rnd.randint(1000, 99999), rnd.choice(["", "Phone +49 30 1234567"])])
    # a mail or a list: several lines of sentences
    lines = [_sentence(rnd, 3, 18) for _ in range(rnd.randint(2, 14))]
    if rnd.random() < 0.4:
        lines = ["- " + line for line in lines]
    return "\r\n".join(["Hello,", ""] + lines + ["", "Best regards"]) if rnd.random() < 0.5 \
        else "\r\n".join(lines)


def _pool(rnd, size=4096):
    pool = []
    while len(pool) < size:
        t = _text(rnd)
        if TERM not in t.lower() and "\r\n-.-.-.-. " not in t:
            pool.append(t)
    return pool


def _planted(rnd, text):
    variant = rnd.choice([TERM, TERM.upper(), TERM.capitalize(), "QuokkaBerry"])
    cut = rnd.randint(0, len(text))
    while cut < len(text) and text[cut] not in " \r":
        cut += 1
    return text[:cut] + " " + variant + text[cut:]


def chunks(records, seed=7):
    """The history's bytes (cp1252), in pieces of a few thousand records."""
    rnd = random.Random(seed)
    pool = _pool(rnd)
    clock = time.mktime((2019, 1, 2, 8, 0, 0, 0, 0, -1))
    parts = []
    for i in range(records):
        clock += rnd.randint(1, 300)
        t = time.localtime(clock)
        stamp = "%02d-%02d-%04d  %02d:%02d:%02d" % (t.tm_mon, t.tm_mday, t.tm_year, t.tm_hour,
                                                    t.tm_min, t.tm_sec)
        text = rnd.choice(pool)
        if i % 100 == 50:
            text = _planted(rnd, text)
        parts.append(SEPARATOR + stamp + RULE + text)
        if len(parts) == 4096:
            yield "".join(parts).encode("cp1252")
            parts = []
    if parts:
        yield "".join(parts).encode("cp1252")


def history(records, seed=7):
    return b"".join(chunks(records, seed))


def matches(records):
    """The number of records that hold the search term."""
    return (records + 49) // 100


def write(records, path, seed=7):
    """Writes the file unless an earlier run left it complete; returns its size."""
    marker = path + ".ok"
    if os.path.exists(marker) and os.path.exists(path):
        with open(marker) as f:
            if f.read().strip() == str(os.path.getsize(path)):
                return os.path.getsize(path)
    with open(path + ".part", "wb") as f:
        for piece in chunks(records, seed):
            f.write(piece)
    os.replace(path + ".part", path)
    with open(marker, "w") as f:
        f.write(str(os.path.getsize(path)))
    return os.path.getsize(path)


if __name__ == "__main__":
    print(write(int(sys.argv[1]), sys.argv[2]))
