#!/usr/bin/python3
"""Counts the rows whose text LibreOffice and gnumeric print cut off.

Generates forms as bench/measure_pages.py does, exports each with zelnor-cli as .xls and .xlsx
(landscape, wrapped), prints every workbook to PDF with LibreOffice and with gnumeric, and finds
every cell whose letters are not all printed inside its row: a reader draws the lines a row has
no room for above it (and clips them away), but pdftotext still reports them, at their drawn
positions. The rows of a page are parted by the one line each holds in column A, which stands at
the row's bottom; the columns by the heading's words.

    bench/measure_print_cuts.py ZELNOR_CLI [FORMS] [SEED]      (defaults: 8 forms, seed 1)

Needs LibreOffice, gnumeric (ssconvert), poppler-utils and Debian's python3-xlrd and -openpyxl.
"""
import collections
import html
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure_pages import write_form  # noqa: E402

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support", "readers",
                      "describe_workbook.py")
# pdftotext marks the direction of right-to-left runs.
MARKS = re.compile("[\u200e\u200f\u202a-\u202e]")
WORD = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>')


def workbook_cells(path):
    """The texts of the cells (and the numbers of column A) and the first row of every page but the
    first."""
    reader = "openpyxl" if path.endswith(".xlsx") else "xlrd"
    out = subprocess.run(["/usr/bin/python3", READER, reader, path], capture_output=True, text=True,
                         check=True).stdout
    cells = {}
    breaks = []
    for line in out.splitlines():
        key, _, value = line.partition("\t")
        if key.startswith("cell "):
            row, column = (int(x) for x in key.split()[1:])
            if value.startswith("s "):
                cells[(row, column)] = json.loads(value[2:])
            elif column == 1:  # the control's number
                cells[(row, column)] = "%g" % float(value[2:])
        elif key == "breaks" and value:
            breaks = [int(b) for b in value.split()]
    return cells, breaks


def pdf_pages(pdf):
    out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True, check=True).stdout
    pages = []
    for page in out.split("<page ")[1:]:
        pages.append([(float(m[1]), float(m[2]), float(m[3]), float(m[4]), MARKS.sub("", html.unescape(m[5])))
                      for m in WORD.finditer(page)])
    return pages


def letters(text):
    # pdftotext gives the letters of right-to-left runs in the order they are drawn.
    return collections.Counter(c for c in MARKS.sub("", text) if not c.isspace())


def cut_rows(path, pdf):
    """The rows with a cell whose letters are not all printed inside the row, as row: text; and
    the pages whose rows could not be told apart."""
    cells, _ = workbook_cells(path)
    last_row = max(r for r, _ in cells)
    next_row = 1
    cut = {}
    unread = 0
    for words in pdf_pages(pdf):
        heading = sorted((w for w in words if w[4] in ("Legend", "Form", "Control", "Tool")),
                         key=lambda w: (round(w[1]), w[0]))
        if not heading or heading[0][4] != "Legend":
            unread += bool(words)
            continue
        line = [w for w in heading if abs(w[1] - heading[0][1]) < 1]
        starts = sorted(set(round(w[0], 1) for w in line if w[4] != "Form" or w is line[1]))
        if len(starts) != 6:
            unread += 1
            continue
        # Every row holds one line in column A, at its bottom: those lines part the rows, and tell
        # which row each is (a reader may break its pages elsewhere than the workbook says).
        anchors = {}
        for w in words:
            if w[2] < starts[1] - 1:
                anchors.setdefault(round(w[3], 1), []).append(w)
        spans = []
        top = heading[0][1] - 2
        for bottom in sorted(anchors):
            label = "".join(w[4] for w in sorted(anchors[bottom], key=lambda w: w[0]))
            row = next_row
            while row <= last_row and letters(cells.get((row, 1), "")) != letters(label):
                row += 1
            if row > last_row:
                unread += 1
                break
            spans.append((row, top, bottom + 1))
            next_row = row + 1
            top = bottom + 1
        for row, top, bottom in spans:
            for column in range(2, 7):
                text = cells.get((row, column))
                if not text:
                    continue
                left = starts[column - 1] - 3
                right = starts[column] - 3 if column < 6 else 1e9
                printed = "".join(w[4] for w in words if left <= w[0] < right and top <= (w[1] + w[3]) / 2 < bottom)
                # Letters of a neighbour's cut lines may stand in the row too; its own must all be there.
                if letters(text) - letters(printed):
                    cut.setdefault(row, text)
    return cut, unread


def main():
    cli = os.path.abspath(sys.argv[1])
    forms = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    chooser = random.Random(seed)
    work = tempfile.mkdtemp(prefix="zelnor-cuts.")
    workbooks = []
    for index in range(forms):
        form = os.path.join(work, "form%03d.frm" % index)
        write_form(form, chooser)
        for extension in (".xls", ".xlsx"):
            path = os.path.join(work, "form%03d%s" % (index, extension))
            subprocess.run([cli, "sheet", form, "-o", path], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            workbooks.append(path)
    profile = "file://" + os.path.join(work, "profile")
    # One file a run: converting several in one run, LibreOffice laid some rows of the later ones
    # out taller than the same files converted alone.
    for path in workbooks:
        subprocess.run(["timeout", "300", "soffice", "-env:UserInstallation=" + profile, "--headless",
                        "--norestore", "--convert-to", "pdf", "--outdir", os.path.join(work, "libreoffice"), path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    totals = {}
    for path in workbooks:
        extension = os.path.splitext(path)[1]
        stem = os.path.splitext(os.path.basename(path))[0]
        gnumeric = path + ".gnumeric.pdf"
        subprocess.run(["timeout", "300", "ssconvert", path, gnumeric], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        for program, pdf in (("LibreOffice", os.path.join(work, "libreoffice", stem + ".pdf")),
                             ("gnumeric", gnumeric)):
            total = totals.setdefault((program, extension), [0, 0, 0, []])
            cut, unread = cut_rows(path, pdf)
            total[0] += len(cut)
            total[1] += bool(cut)
            total[2] += unread
            for row, text in list(cut.items())[:2]:
                if len(total[3]) < 6:
                    total[3].append("%s row %d: %s" % (os.path.basename(path), row, text[:60]))
    if not os.environ.get("KEEP"):
        shutil.rmtree(work)
    else:
        print("kept", work)
    print("%d generated forms, each exported as .xls and .xlsx (landscape)" % forms)
    for (program, extension), (rows, files, unread, examples) in sorted(totals.items()):
        print("%s prints %s: %d rows cut in %d of %d files (%d pages not read)" % (
            program, extension, rows, files, forms, unread))
        for example in examples:
            print("    " + example)


if __name__ == "__main__":
    main()
