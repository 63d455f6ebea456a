#!/usr/bin/python3
"""Measures Zelnor's row heights and printed pages against LibreOffice and gnumeric.

Generates forms with realistic names and captions (Latin capitals and lower case, Arabic, Chinese,
form names of 12 to 24 characters), exports each with zelnor-cli as .xls and .xlsx, and reports:

- rows whose text needs more lines than Zelnor gave them, and rows at least one line taller than
  needed, with LibreOffice's optimal row height as the reference (goals: none, and under 1 %);
- pages against LibreOffice's own layout of the same rows at their optimal heights, with the
  heading as a repeated print title and no manual break, at the scale LibreOffice prints the file
  at (goal: within 2 %), and against its layout of the same rows at Zelnor's heights (how tightly
  Zelnor's own breaks fill the pages);
- pages that do not begin with "Legend" when LibreOffice and gnumeric print the files to PDF
  (goal: none in either).

    bench/measure_pages.py ZELNOR_CLI [FORMS] [SEED]      (defaults: 40 forms, seed 1)

JOBS=N (default 6) LibreOffice processes, each with its own profile, measure and print the files,
as many gnumeric conversions run beside them; DETAIL=1 adds each file's pages; KEEP=1 keeps the
files.

Needs python3-uno, LibreOffice, gnumeric (ssconvert) and poppler-utils.
"""
import concurrent.futures
import json
import os
import random
import shutil
import signal
import re
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue

LATIN = ("Order Customer Invoice Date Amount Total Name Address Search Print Options Account Report "
         "Status Payment Product Stock Supplier Notes Filter Export Import Summary Balance").split()
CAPITALS = "ORDER CUSTOMER INVOICE TOTAL CONTRACT TYPE EMP DEPT CODE LIST".split()
HINTS = ["Type the", "Choose the", "Shows the", "Click to open the", "Enter the", "Lists every"]
ARABIC = ("الاسم العنوان الرقم التاريخ المبلغ الحساب المورد المنتج البحث الطباعة الخيارات "
          "التقرير الحالة الدفع العميل الفاتورة").split()
CHINESE = "客户订单发票日期金额总计名称地址搜索打印选项账户报告状态付款产品库存供应商备注过滤导出导入摘要余额"
COMPLEX = re.compile("[\u0590-\u08ff\ufb1d-\ufefc\u2e80-\u9fff\uac00-\ud7a3\uf900-\ufaff\uff00-\uffef]")


def form_name(chooser):
    """A name of 12 to 24 characters: prefixed words, some in capitals."""
    length = chooser.randint(12, 24)
    name = chooser.choice(["frm", "emp_", "frm_", "dlg"])
    while len(name) < length:
        word = chooser.choice(CAPITALS if chooser.random() < 0.4 else LATIN)
        name += ("_" if chooser.random() < 0.3 else "") + word
    return name[:length]


def phrase(chooser, script, words):
    if script == "arabic":
        return " ".join(chooser.choice(ARABIC) for _ in range(words))
    if script == "chinese":
        return "".join(chooser.choice(CHINESE) for _ in range(2 * words))
    text = " ".join(chooser.choice(LATIN) for _ in range(words))
    if chooser.random() < 0.2:
        text = text.upper()
    if chooser.random() < 0.1:
        text = text.replace(" ", "   ")
    return text


def write_form(path, chooser):
    script = chooser.choice(["latin", "latin", "latin", "arabic", "chinese"])
    name = form_name(chooser)
    lines = ["VERSION 5.00", "Begin VB.Form " + name, '   Caption = "%s"' % phrase(chooser, script, 3)]
    for control in range(chooser.randint(30, 160)):
        lines.append("   Begin VB.Label lbl%s%d" % (chooser.choice(LATIN), control))
        words = chooser.choice([1, 2, 3, 4, 6, 9, 14])
        lines.append('      Caption = "%s"' % phrase(chooser, script, words))
        if chooser.random() < 0.5:
            hint = chooser.choice(HINTS) + " " + phrase(chooser, "latin", chooser.randint(1, 8))
            lines.append('      ToolTipText = "%s"' % (hint if script == "latin" else phrase(chooser, script, 6)))
        if chooser.random() < 0.2:
            lines.append("      Index = %d" % chooser.randint(0, 40))
        lines.append("   End")
    lines += ["End", 'Attribute VB_Name = "%s"' % name]
    with open(path, "w", encoding="utf-8") as out:
        out.write("\r\n".join(lines) + "\r\n")


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


class Office:
    """LibreOffice headless with a private profile, driven through UNO."""

    def __init__(self, work, worker):
        self.pipe = "zelnor_measure_%d_%d" % (os.getpid(), worker)
        self.process = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo",
             "-env:UserInstallation=file://" + os.path.join(work, "profile%d" % worker),
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            deadline = time.time() + 120
            while True:
                try:
                    context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe)
                    break
                except Exception:
                    if time.time() > deadline:
                        raise
                    time.sleep(0.2)
            self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        except BaseException:
            self.kill()
            raise

    def kill(self):
        """soffice runs the office as a child of its own: its whole session goes."""
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()

    def load(self, path):
        return self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (prop("Hidden", True),))

    def close(self):
        try:
            self.desktop.terminate()
            self.process.wait(60)
        except Exception:
            self.kill()


def page_count(document):
    return document.getRendererCount(document, (prop("IsPrinter", True),))


def line_metrics(sheet, row, column):
    """LibreOffice's optimal heights (points) of one, two and three lines in a cell of `column`, for
    text in the default font and for text in the fonts of the complex and Asian scripts."""
    cell = sheet.getCellByPosition(column, row)
    rows = sheet.Rows.getByIndex(row)
    metrics = {}
    for complex_script, letter in ((False, "x"), (True, "\u0628")):
        heights = []
        for lines in (1, 2, 3):
            cell.String = "\n".join([letter] * lines)
            rows.OptimalHeight = True
            heights.append(rows.Height / 2540 * 72)
        metrics[complex_script] = (heights[0], heights[1] - heights[0], heights[2] - heights[1])
    cell.String = ""
    return metrics


def lines_for(height, metrics):
    first, _, further = metrics
    return 1 + max(0, round((height - first) / further))


def print_scale(document, sheet):
    """The whole percent LibreOffice prints the file at: the .xlsx's fixed scale, or for a sheet
    fitted to the page width the scale that fits LibreOffice's own width of columns A:F."""
    style = document.StyleFamilies.getByName("PageStyles").getByName(sheet.PageStyle)
    if not style.ScaleToPagesX:
        return style.PageScale
    width = sum(sheet.Columns.getByIndex(c).Width for c in range(6))
    printable = style.Width - style.LeftMargin - style.RightMargin  # Width follows the orientation
    return min(100, int(100 * printable / width))


def set_print_scale(document, sheet, percent):
    """Pins the scale: changing the sheet through the API makes LibreOffice work a fitted scale
    out anew, and it laid landscape pages out at 98.3 % where the file prints at 100 %."""
    style = document.StyleFamilies.getByName("PageStyles").getByName(sheet.PageStyle)
    style.ScaleToPagesX = 0
    style.ScaleToPagesY = 0
    style.ScaleToPages = 0
    style.PageScale = percent


def measure_workbook(office, path):
    """What one workbook gives: its rows' needed and given lines, its pages as written, and
    LibreOffice's own layout of the same rows. Reads the cells in one call and each row's height
    in one more, as every call to LibreOffice is a round trip of a few milliseconds."""
    document = office.load(path)
    sheet = document.Sheets.getByIndex(0)
    scale = print_scale(document, sheet)
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    last_row = cursor.RangeAddress.EndRow + 1
    result = {"path": path, "scale": scale, "our pages": page_count(document), "rows": 0, "complex rows": 0,
              "clipped": [], "taller": []}
    texts = sheet.getCellRangeByPosition(0, 0, 5, last_row - 1).DataArray
    texts = [[value if isinstance(value, str) else str(value) for value in row] for row in texts]
    metrics = line_metrics(sheet, last_row + 2, 3)
    # LibreOffice's own layout: the same rows without the repeated headings, paginated by
    # LibreOffice with the heading as a print title, first at Zelnor's heights (deleting a row
    # moves the heights below it up with their rows), then at the optimal ones.
    kept = [r for r in range(last_row) if r == 0 or texts[r][0] != "Legend"]
    for r in range(last_row - 1, 0, -1):
        if texts[r][0] == "Legend":
            sheet.Rows.removeByIndex(r, 1)
    sheet.removeAllManualPageBreaks()
    rows = sheet.Rows
    given = [rows.getByIndex(index).Height / 2540 * 72 for index in range(len(kept))]
    title = sheet.getCellRangeByPosition(0, 0, 5, 0).RangeAddress
    sheet.setTitleRows(title)
    sheet.setPrintTitleRows(True)
    set_print_scale(document, sheet, scale)
    result["pages at our heights"] = page_count(document)
    rows.OptimalHeight = True
    result["optimal pages"] = page_count(document)
    for index in range(1, len(kept)):
        r = kept[index]
        complex_script = any(COMPLEX.search(t) for t in texts[r])
        optimal = rows.getByIndex(index).Height / 2540 * 72
        needed = lines_for(optimal, metrics[complex_script])
        # Zelnor's rows: 15 pt, then its line spacing for each further line.
        spacing = 13.5 if complex_script else 11.25
        ours = 1 + max(0, round((given[index] - 15) / spacing))
        result["rows"] += 1
        result["complex rows"] += complex_script
        example = "%s row %d: %d lines needed, %d given: %s" % (
            os.path.basename(path), r + 1, needed, ours, max(texts[r], key=len)[:60])
        if needed > ours:
            result["clipped"].append(example)
        if ours >= needed + 1:
            result["taller"].append(example)
    document.close(True)
    return result


def export_pdf(office, path, pdf):
    """LibreOffice's PDF of the file as written, as `soffice --convert-to pdf` makes it."""
    document = office.load(path)
    try:
        document.storeToURL(uno.systemPathToFileUrl(pdf), (prop("FilterName", "calc_pdf_Export"),))
    finally:
        document.close(True)


def measure_share(paths, work, worker):
    """One LibreOffice, with its own profile and pipe, measures and prints a share of the files."""
    office = Office(work, worker)
    results = []
    try:
        for path in paths:
            result = measure_workbook(office, path)
            pdf = path + ".libreoffice.pdf"
            export_pdf(office, path, pdf)
            result["LibreOffice"] = pages_without_heading(pdf)
            results.append(result)
    finally:
        office.close()
    return results


def gnumeric_pages(path):
    pdf = path + ".gnumeric.pdf"
    subprocess.run(["ssconvert", path, pdf], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return pages_without_heading(pdf)


def pages_without_heading(pdf):
    text = subprocess.run(["pdftotext", "-layout", pdf, "-"], check=True, stdout=subprocess.PIPE).stdout
    pages = text.decode("utf-8", errors="replace").split("\f")[:-1]
    # pdftotext marks the direction of runs on pages with right-to-left text.
    pages = [re.sub("[\u200e\u200f\u202a-\u202e]", "", p) for p in pages]
    printed = [p for p in pages if p.strip()]
    bad = sum(1 for p in printed if not p.strip().startswith("Legend"))
    return len(printed), bad, len(pages) - len(printed)


def main():
    if sys.argv[1] == "--share":
        share, work, worker = sys.argv[2:5]
        with open(share, encoding="utf-8") as f:
            paths = json.load(f)
        results = measure_share(paths, work, int(worker))
        with open(share + ".out", "w", encoding="utf-8") as f:
            json.dump(results, f)
        return
    cli = os.path.abspath(sys.argv[1])
    forms = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    jobs = int(os.environ.get("JOBS", "6"))
    chooser = random.Random(seed)
    work = tempfile.mkdtemp(prefix="zelnor-pages.")
    exports = []
    for index in range(forms):
        form = os.path.join(work, "form%03d.frm" % index)
        write_form(form, chooser)
        for extension in (".xls", ".xlsx"):
            for orientation in ([], ["--portrait"]):
                name = "form%03d%s%s" % (index, "-portrait" if orientation else "", extension)
                exports.append(([cli, "sheet", form, "-o", os.path.join(work, name)] + orientation, name))
    run = lambda command: subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(run, [command for command, _ in exports]))
    workbooks = [os.path.join(work, name) for _, name in exports]

    # Each LibreOffice, driven by a process of this script of its own, takes every jobs-th file, so
    # that the long and the short ones are shared out evenly; gnumeric's conversions are separate
    # processes anyway.
    shares = []
    for worker in range(jobs):
        share = os.path.join(work, "share%d.json" % worker)
        with open(share, "w", encoding="utf-8") as f:
            json.dump(workbooks[worker::jobs], f)
        shares.append((share, subprocess.Popen([sys.executable, os.path.abspath(__file__), "--share", share,
                                                work, str(worker)])))
    with concurrent.futures.ThreadPoolExecutor(jobs) as converters:
        gnumeric = dict(zip(workbooks, converters.map(gnumeric_pages, workbooks)))
    measured = []
    for share, process in shares:
        if process.wait() != 0:
            sys.exit("measuring %s failed" % share)
        with open(share + ".out", encoding="utf-8") as f:
            measured += json.load(f)

    if not os.environ.get("KEEP"):
        shutil.rmtree(work)
    print("%d generated forms, each exported as .xls and .xlsx, landscape and portrait" % forms)
    for extension in (".xls", ".xlsx"):
        for orientation in (None, "landscape", "portrait"):
            chosen = [r for r in measured if r["path"].endswith(extension) and
                      (orientation is None or ("-portrait" in r["path"]) == (orientation == "portrait"))]
            ours = sum(r["our pages"] for r in chosen)
            optimal = sum(r["optimal pages"] for r in chosen)
            at_ours = sum(r["pages at our heights"] for r in chosen)
            if orientation is not None:
                print("  %s %s: %d pages; LibreOffice's optimal layout: %d (%+.1f %%); at Zelnor's heights: %d" % (
                    extension, orientation, ours, optimal, 100.0 * (ours - optimal) / optimal, at_ours))
                continue
            rows = sum(r["rows"] for r in chosen)
            clipped = [e for r in chosen for e in r["clipped"]]
            taller = [e for r in chosen for e in r["taller"]]
            print("%s: %d rows (%d in Arabic or Chinese)" % (extension, rows, sum(r["complex rows"] for r in chosen)))
            print("  rows needing more lines than given: %d (%.2f %%)" % (len(clipped), 100.0 * len(clipped) / rows))
            print("  rows at least one line taller than needed: %d (%.2f %%)" % (len(taller), 100.0 * len(taller) / rows))
            print("  LibreOffice's own layout counted at %s %%" % "/".join(
                str(x) for x in sorted({r["scale"] for r in chosen})))
            print("  pages: %d; LibreOffice's optimal layout: %d (%+.1f %%)" % (
                ours, optimal, 100.0 * (ours - optimal) / optimal))
            print("  LibreOffice's layout of the same rows at Zelnor's heights: %d pages (%+.1f %%)" % (
                at_ours, 100.0 * (ours - at_ours) / at_ours))
            for example in clipped[:8]:
                print("    clipped: " + example)
            for example in taller[:8]:
                print("    taller: " + example)
    if os.environ.get("DETAIL"):
        for r in measured:
            print("%s at %s %%: %d pages; optimal layout %d; at Zelnor's heights %d" % (
                os.path.basename(r["path"]), r["scale"], r["our pages"], r["optimal pages"],
                r["pages at our heights"]))
    for program in ("LibreOffice", "gnumeric"):
        for extension in (".xls", ".xlsx"):
            counts = [0, 0, 0]
            for r in measured:
                if r["path"].endswith(extension):
                    printed = r["LibreOffice"] if program == "LibreOffice" else gnumeric[r["path"]]
                    counts = [a + b for a, b in zip(counts, printed)]
            print("%s prints %s: %d pages with text, %d not beginning with \"Legend\", %d blank" % (
                program, extension, *counts))


if __name__ == "__main__":
    main()
