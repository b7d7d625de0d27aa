"""Writes a realistic history file: N records of a few lines each, mixed lengths."""

import random
import sys

WORDS = ["the", "clipboard", "record", "https://example.org/path?q=1",
         "C:\\Users\\me\\Documents\\report.docx", "meeting", "at", "3pm", "invoice", "#4471",
         "please", "review", "int", "main()", "{", "return", "0;", "}", "address", "Street", "42",
         "total:", "\u20ac"]


def history(records, seed=7):
    rnd = random.Random(seed)
    parts = []
    for i in range(records):
        stamp = "%02d-%02d-20%02d  %02d:%02d:%02d" % (1 + i % 12, 1 + i % 28, 18 + i % 8, i % 24,
                                                      i % 60, (i * 7) % 60)
        lines = []
        for _ in range(rnd.randint(1, 4)):
            lines.append(" ".join(rnd.choice(WORDS) for _ in range(rnd.randint(2, 13))))
        parts.append("\r\n-.-.-.-. " + stamp + "-" * 66 + "\r\n" + "\r\n".join(lines))
    return "".join(parts).encode("cp1252")


if __name__ == "__main__":
    with open(sys.argv[2], "wb") as f:
        f.write(history(int(sys.argv[1])))
