"""Realistic history files for the benchmark and the large-history tests.

A record's content is drawn from a pool of a few thousand texts of the kinds people copy: URLs,
paths, sentences and paragraphs on one line; code, addresses, mails and lists on several lines
(CR LF). Contents average about 300 bytes (about 400 bytes a record with its stamp line). The
stamps advance by a random number of seconds from one record to the next.

Exactly one record in a hundred holds the search term TERM, in varying letter case; no other
byte sequence of the file matches it, ignoring case.

The UTF-8 form (for CodePage=65001) draws its words from a pool with Cyrillic, Greek, CJK and
emoji as well, and plants a second term of Cyrillic letters, UTF8_TERM, in another record in a
hundred, in varying letter case; the cp1252 form plants a term of letters past ASCII of its own
code page there, CP1252_TERM. SHORT_TERM, an ASCII term as long as either, is in the records that
hold TERM, and nowhere else.

    python3 gen_history.py RECORDS FILE [utf8]   writes the file (unless it already has the
                                                 version and size recorded beside it, FILE.ok)
"""

import os
import random
import sys
import time

TERM = "quokkaberry"
UTF8_TERM = "\u043a\u0432\u043e\u043a\u043a\u0430"  # quokka in Cyrillic
CP1252_TERM = "kv\u00f8kk\u00e5"  # as long, with two letters past ASCII in cp1252
SHORT_TERM = TERM[:len(UTF8_TERM)]
SEPARATOR = "\r\n-.-.-.-. "
RULE = "-" * 66 + "\r\n"

_WORDS = ("the of and to in is for on that with as was at by it from this be are or an have "
          "not which you your we meeting invoice report draft total please review address "
          "street order shipping customer account number update project deadline budget "
          "schedule client server request response error warning value table column index "
          "résumé café naïve über straße façade déjà coöperate €42 £7 5–10 «quoted» "
          "build release version branch commit merge config network database query cache "
          "tomorrow monday friday morning afternoon thanks regards best cheers hello").split()
_WORDS_UTF8 = _WORDS + ("\u043f\u0440\u0438\u0432\u0435\u0442 \u043e\u0442\u0447\u0451\u0442 "
                        "\u0437\u0430\u0434\u0430\u0447\u0430 \u0421\u0440\u043e\u043a "
                        "\u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 \u039a\u03cc\u03c3\u03bc\u03bf\u03c2 "
                        "\u4f1a\u8bae \u62a5\u544a \u65e5\u672c\u8a9e \u6771\u4eac "
                        "\U0001F600 \U0001F680 \u2713").split()
_HOSTS = ["example.org", "docs.example.com", "intranet.local", "shop.example.net", "wiki.corp"]
_CODE = ["int main(int argc, char** argv) {", "  return 0;", "}", "for (auto& x : items) {",
         "  total += x.price * x.count;", "def load(path):", "    with open(path) as f:",
         "        return f.read()", "SELECT id, name FROM customers WHERE city = 'Köln';",
         "if (!ok) throw std::runtime_error(\"failed\");", "    print(f\"{k}: {v}\")",
         "<div class=\"row\"><span>Total</span></div>", "git commit -am \"fix the build\"",
         "export PATH=$HOME/bin:$PATH", "  \"name\": \"scrap\", \"version\": 3,"]


def _sentence(rnd, lo, hi, pool=_WORDS):
    words = [rnd.choice(pool) for _ in range(rnd.randint(lo, hi))]
    words[0] = words[0].capitalize()
    return " ".join(words) + rnd.choice([".", ".", "!", "?", ":"])


def _text(rnd, pool=_WORDS):
    kind = rnd.random()
    if kind < 0.12:  # a URL
        return "https://%s/%s?id=%d&q=%s" % (rnd.choice(_HOSTS), "/".join(
            rnd.choice(pool) for _ in range(rnd.randint(1, 4))), rnd.randint(1, 99999),
            rnd.choice(pool))
    if kind < 0.20:  # a path
        return "C:\\Users\\me\\%s\\%s.%s" % ("\\".join(rnd.choice(pool) for _ in range(
            rnd.randint(1, 4))), rnd.choice(pool), rnd.choice(["docx", "txt", "pdf", "xlsx"]))
    if kind < 0.30:  # a short line: a number, a name, a word or two
        return rnd.choice([str(rnd.randint(0, 10 ** 8)), _sentence(rnd, 1, 4, pool),
                           "#%d" % rnd.randint(1000, 99999)])
    if kind < 0.50:  # a sentence or a paragraph on one line
        return " ".join(_sentence(rnd, 5, 25, pool) for _ in range(rnd.randint(1, 11)))
    if kind < 0.70:  # code
        start = rnd.randrange(len(_CODE))
        return "\r\n".join(_CODE[(start + i) % len(_CODE)] for i in range(rnd.randint(2, 14)))
    if kind < 0.80:  # an address
        return "\r\n".join([_sentence(rnd, 2, 3, pool)[:-1], "%d %s Street" % (
            rnd.randint(1, 300), rnd.choice(pool).capitalize()), "%05d Springfield" %
            rnd.randint(1000, 99999), rnd.choice(["", "Phone +49 30 1234567"])])
    # a mail or a list: several lines of sentences
    lines = [_sentence(rnd, 3, 18, pool) for _ in range(rnd.randint(2, 14))]
    if rnd.random() < 0.4:
        lines = ["- " + line for line in lines]
    return "\r\n".join(["Hello,", ""] + lines + ["", "Best regards"]) if rnd.random() < 0.5 \
        else "\r\n".join(lines)


def _pool(rnd, size=4096, utf8=False):
    pool = []
    while len(pool) < size:
        t = _text(rnd, _WORDS_UTF8 if utf8 else _WORDS)
        if (TERM not in t.lower() and UTF8_TERM not in t.lower() and CP1252_TERM not in t.lower()
                and SHORT_TERM not in t.lower() and "\r\n-.-.-.-. " not in t):
            pool.append(t)
    return pool


def _planted(rnd, text, variants=(TERM, TERM.upper(), TERM.capitalize(), "QuokkaBerry")):
    variant = rnd.choice(variants)
    cut = rnd.randint(0, len(text))
    while cut < len(text) and text[cut] not in " \r":
        cut += 1
    return text[:cut] + " " + variant + text[cut:]


def chunks(records, seed=7, utf8=False):
    """The history's bytes (cp1252, or UTF-8), in pieces of a few thousand records."""
    rnd = random.Random(seed)
    pool = _pool(rnd, utf8=utf8)
    encoding = "utf-8" if utf8 else "cp1252"
    letter_term = UTF8_TERM if utf8 else CP1252_TERM
    letter_variants = (letter_term, letter_term.upper(), letter_term.capitalize())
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
        elif i % 100 == 25:
            text = _planted(rnd, text, letter_variants)
        parts.append(SEPARATOR + stamp + RULE + text)
        if len(parts) == 4096:
            yield "".join(parts).encode(encoding)
            parts = []
    if parts:
        yield "".join(parts).encode(encoding)


def history(records, seed=7):
    return b"".join(chunks(records, seed))


def matches(records):
    """The number of records that hold the search term."""
    return (records + 49) // 100


def utf8_matches(records):
    """The number of records that hold the letter term: UTF8_TERM in the UTF-8 form,
    CP1252_TERM in the cp1252 one."""
    return (records + 74) // 100


# Changes whenever the generator writes other bytes: a file an earlier version wrote is written
# again.
VERSION = 2


def write(records, path, seed=7, utf8=False):
    """Writes the file unless an earlier run of this version left it complete; returns its
    size."""
    marker = path + ".ok"
    if os.path.exists(marker) and os.path.exists(path):
        with open(marker) as f:
            if f.read().strip() == "%d %d" % (VERSION, os.path.getsize(path)):
                return os.path.getsize(path)
    with open(path + ".part", "wb") as f:
        for piece in chunks(records, seed, utf8):
            f.write(piece)
    os.replace(path + ".part", path)
    with open(marker, "w") as f:
        f.write("%d %d" % (VERSION, os.path.getsize(path)))
    return os.path.getsize(path)


if __name__ == "__main__":
    print(write(int(sys.argv[1]), sys.argv[2], utf8=sys.argv[3:] == ["utf8"]))
