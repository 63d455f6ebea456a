#!/usr/bin/python3
"""Reads a text listing written as CSV or JSON Lines the way a script would, with Python's own
modules, and prints each record as a JSON array of its nine fields, one a line (UTF-8, no escapes
beyond JSON's). A CSV file's header row is printed first as "header: " and the row. Anything that
a reader would stumble on (a byte order mark, a line end other than the format's, a field of the
wrong type) is reported on stderr with exit status 1."""
import csv
import io
import json
import sys

KEYS = ["file", "line", "number", "form", "control", "index", "column", "caption", "tooltip"]
NUMBERS = {"line", "number", "column"}


def fail(text):
    print(text, file=sys.stderr)
    sys.exit(1)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as stream:
        data = stream.read()
    if data.startswith(b"\xef\xbb\xbf"):
        fail("byte order mark")
    text = data.decode("utf-8")
    out = []
    if kind == "csv":
        rows = list(csv.reader(io.StringIO(text, newline=""), strict=True))
        if not rows:
            fail("no header row")
        out.append("header: " + ",".join(rows[0]))
        for row in rows[1:]:
            if len(row) != len(KEYS):
                fail("row of %d fields: %r" % (len(row), row))
            out.append(json.dumps([int(v) if k in NUMBERS else v for k, v in zip(KEYS, row)],
                                  ensure_ascii=False))
        # Every record ends in CR LF, also the last.
        if text and not text.endswith("\r\n"):
            fail("last line without CR LF")
    elif kind == "jsonl":
        if text and not text.endswith("\n"):
            fail("last line without LF")
        for line in text.split("\n")[:-1]:
            record = json.loads(line)
            if list(record.keys()) != KEYS:
                fail("keys %r" % list(record.keys()))
            for key in KEYS:
                wanted = int if key in NUMBERS else str
                if type(record[key]) is not wanted:
                    fail("%s is %s" % (key, type(record[key]).__name__))
            out.append(json.dumps([record[k] for k in KEYS], ensure_ascii=False))
    else:
        fail("unknown kind " + kind)
    sys.stdout.write("".join(line + "\n" for line in out))


main()
