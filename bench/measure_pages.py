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

Needs python3-uno, LibreOffice, gnumeric (ssconvert) and poppler-utils.
"""
import os
import random
import shutil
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

    def __init__(self, work):
        self.pipe = "zelnor_measure_%d" % os.getpid()
        self.process = subprocess.Popen(
            ["soffice", "--headless", "--invisible", "--norestore", "--nologo",
             "-env:UserInstallation=file://" + os.path.join(work, "profile"),
             "--accept=pipe,name=%s;urp;StarOffice.ComponentContext" % self.pipe],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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

    def load(self, path):
        return self.desktop.loadComponentFromURL(uno.systemPathToFileUrl(path), "_blank", 0, (prop("Hidden", True),))

    def close(self):
        try:
            self.desktop.terminate()
        except Exception:
            pass
        self.process.wait(60)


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


def measure_workbook(office, path, totals):
    document = office.load(path)
    sheet = document.Sheets.getByIndex(0)
    scale = print_scale(document, sheet)
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    last_row = cursor.RangeAddress.EndRow + 1
    our_pages = page_count(document)
    texts = [[sheet.getCellByPosition(c, r).String for c in range(6)] for r in range(last_row)]
    given_hmm = [sheet.Rows.getByIndex(r).Height for r in range(last_row)]
    given = [height / 2540 * 72 for height in given_hmm]
    metrics = line_metrics(sheet, last_row + 2, 3)
    sheet.Rows.OptimalHeight = True
    for r in range(1, last_row):
        if texts[r][0] == "Legend":
            continue  # a repeated heading
        complex_script = any(COMPLEX.search(t) for t in texts[r])
        optimal = sheet.Rows.getByIndex(r).Height / 2540 * 72
        needed = lines_for(optimal, metrics[complex_script])
        # Zelnor's rows: 15 pt, then its line spacing for each further line.
        spacing = 13.5 if complex_script else 11.25
        ours = 1 + max(0, round((given[r] - 15) / spacing))
        totals["rows"] += 1
        totals["complex rows"] += complex_script
        if needed > ours:
            totals["clipped"] += 1
            if len(totals["clipped examples"]) < 8:
                totals["clipped examples"].append("%s row %d: %d lines needed, %d given: %s" % (
                    os.path.basename(path), r + 1, needed, ours, max(texts[r], key=len)[:60]))
        if ours >= needed + 1:
            totals["taller"] += 1
            if len(totals["taller examples"]) < 8:
                totals["taller examples"].append("%s row %d: %d lines needed, %d given: %s" % (
                    os.path.basename(path), r + 1, needed, ours, max(texts[r], key=len)[:60]))
    # LibreOffice's own layout: the same rows without the repeated headings, paginated by
    # LibreOffice with the heading as a print title, first at Zelnor's heights, then at the
    # optimal ones.
    kept = [r for r in range(last_row) if r == 0 or texts[r][0] != "Legend"]
    for r in range(last_row - 1, 0, -1):
        if texts[r][0] == "Legend":
            sheet.Rows.removeByIndex(r, 1)
    sheet.removeAllManualPageBreaks()
    for index, r in enumerate(kept):
        sheet.Rows.getByIndex(index).Height = given_hmm[r]
    title = sheet.getCellRangeByPosition(0, 0, 5, 0).RangeAddress
    sheet.setTitleRows(title)
    sheet.setPrintTitleRows(True)
    set_print_scale(document, sheet, scale)
    totals["scales"].add(scale)
    totals["our pages"] += our_pages
    totals["pages at our heights"] += page_count(document)
    sheet.Rows.OptimalHeight = True
    totals["optimal pages"] += page_count(document)
    document.close(True)


def pages_without_heading(pdf, work):
    text_file = os.path.join(work, "pages.txt")
    subprocess.run(["pdftotext", "-layout", pdf, text_file], check=True)
    with open(text_file, encoding="utf-8", errors="replace") as f:
        pages = f.read().split("\f")[:-1]
    # pdftotext marks the direction of runs on pages with right-to-left text.
    pages = [re.sub("[\u200e\u200f\u202a-\u202e]", "", p) for p in pages]
    printed = [p for p in pages if p.strip()]
    bad = sum(1 for p in printed if not p.strip().startswith("Legend"))
    return len(printed), bad, len(pages) - len(printed)


def main():
    cli = os.path.abspath(sys.argv[1])
    forms = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    chooser = random.Random(seed)
    work = tempfile.mkdtemp(prefix="zelnor-pages.")
    workbooks = []
    for index in range(forms):
        form = os.path.join(work, "form%03d.frm" % index)
        write_form(form, chooser)
        for extension in (".xls", ".xlsx"):
            for orientation in ([], ["--portrait"]):
                name = "form%03d%s%s" % (index, "-portrait" if orientation else "", extension)
                path = os.path.join(work, name)
                subprocess.run([cli, "sheet", form, "-o", path] + orientation, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                workbooks.append(path)

    office = Office(work)
    results = {}
    try:
        for extension in (".xls", ".xlsx"):
            totals = {"rows": 0, "complex rows": 0, "clipped": 0, "taller": 0, "our pages": 0, "optimal pages": 0,
                      "pages at our heights": 0, "clipped examples": [], "taller examples": [], "scales": set()}
            for path in workbooks:
                if path.endswith(extension):
                    measure_workbook(office, path, totals)
            results[extension] = totals
    finally:
        office.close()

    printed = {}
    for program in ("LibreOffice", "gnumeric"):
        for extension in (".xls", ".xlsx"):
            counts = [0, 0, 0]
            for path in workbooks:
                if not path.endswith(extension):
                    continue
                if program == "LibreOffice":
                    outdir = os.path.join(work, "pdf")
                    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                                    "--headless", "--norestore", "--convert-to", "pdf", "--outdir", outdir, path],
                                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    pdf = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".pdf")
                else:
                    pdf = path + ".gnumeric.pdf"
                    subprocess.run(["ssconvert", path, pdf], check=True,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for i, value in enumerate(pages_without_heading(pdf, work)):
                    counts[i] += value
            printed[(program, extension)] = counts

    if not os.environ.get("KEEP"):
        shutil.rmtree(work)
    print("%d generated forms, each exported as .xls and .xlsx, landscape and portrait" % forms)
    for extension, t in results.items():
        rows = t["rows"]
        print("%s: %d rows (%d in Arabic or Chinese)" % (extension, rows, t["complex rows"]))
        print("  rows needing more lines than given: %d (%.2f %%)" % (t["clipped"], 100.0 * t["clipped"] / rows))
        print("  rows at least one line taller than needed: %d (%.2f %%)" % (t["taller"], 100.0 * t["taller"] / rows))
        print("  LibreOffice's own layout counted at %s %%" % "/".join(str(x) for x in sorted(t["scales"])))
        print("  pages: %d; LibreOffice's optimal layout: %d (%+.1f %%)" % (
            t["our pages"], t["optimal pages"], 100.0 * (t["our pages"] - t["optimal pages"]) / t["optimal pages"]))
        print("  LibreOffice's layout of the same rows at Zelnor's heights: %d pages (%+.1f %%)" % (
            t["pages at our heights"],
            100.0 * (t["our pages"] - t["pages at our heights"]) / t["pages at our heights"]))
        for example in t["clipped examples"]:
            print("    clipped: " + example)
        for example in t["taller examples"]:
            print("    taller: " + example)
    for (program, extension), (pages, bad, blank) in printed.items():
        print("%s prints %s: %d pages with text, %d not beginning with \"Legend\", %d blank" % (
            program, extension, pages, bad, blank))


if __name__ == "__main__":
    main()
