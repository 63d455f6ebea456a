"""Reads an Excel 97-2003 workbook back with xlrd and prints what the tests check, one fact per
line as "key<TAB>value", rows and columns counted from 1.

Usage: read_xls.py WORKBOOK [--cells | --rows R1,R2,...]

Cells (value and format) are printed for every row with --cells, for the rows listed with --rows.

xlrd does not report the page setup, so the SETUP and margin records are taken from the worksheet
stream that xlrd's compound-file reader returns.
"""
import json
import struct
import sys

import xlrd
from xlrd import compdoc


def put(key, value):
    sys.stdout.write("%s\t%s\n" % (key, value))


def page_setup(path):
    with open(path, "rb") as f:
        data = f.read()
    doc = compdoc.CompDoc(data, logfile=sys.stderr)
    stream = doc.get_named_stream("Workbook")
    pos = 0
    sheet_started = False
    while pos + 4 <= len(stream):
        rid, size = struct.unpack("<HH", stream[pos:pos + 4])
        body = stream[pos + 4:pos + 4 + size]
        pos += 4 + size
        if rid == 0x0809:
            sheet_started = struct.unpack("<H", body[2:4])[0] == 0x0010
        if rid == 0x00FC:
            put("strings", struct.unpack("<I", body[4:8])[0])
        if not sheet_started:
            continue
        names = {0x26: "left", 0x27: "right", 0x28: "top", 0x29: "bottom"}
        if rid in names:
            put("margin " + names[rid], repr(struct.unpack("<d", body)[0]))
        elif rid == 0x00A1:
            paper, scale, _, fit_wide, fit_tall, flags = struct.unpack("<6H", body[:12])
            header, footer = struct.unpack("<dd", body[16:32])
            put("paper", paper)
            put("scale", scale)
            put("fit pages", "%d %d" % (fit_wide, fit_tall))
            put("portrait", (flags >> 1) & 1)
            put("no printer settings", (flags >> 2) & 1)
            put("margin header", repr(header))
            put("margin footer", repr(footer))
        elif rid == 0x0014:
            put("header", json.dumps(body.hex()))
        elif rid == 0x0015:
            put("footer", json.dumps(body.hex()))
        elif rid == 0x0081:
            put("fit to page", (struct.unpack("<H", body)[0] >> 8) & 1)
        elif rid == 0x000A:
            break


def main():
    path = sys.argv[1]
    options = sys.argv[2:]
    cell_rows = None  # every row
    if "--rows" in options:
        cell_rows = set(int(r) - 1 for r in options[options.index("--rows") + 1].split(","))
    elif "--cells" not in options:
        cell_rows = set()
    book = xlrd.open_workbook(path, formatting_info=True, on_demand=False)
    sheet = book.sheet_by_index(0)
    put("sheets", book.nsheets)
    put("sheet name", sheet.name)
    put("rows", sheet.nrows)
    put("columns", sheet.ncols)
    for r in range(sheet.nrows):
        info = sheet.rowinfo_map.get(r)
        if info is not None:
            put("row height %d" % (r + 1), info.height)
            put("row custom %d" % (r + 1), info.height_mismatch)
        if cell_rows is not None and r not in cell_rows:
            continue
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY or cell.ctype == xlrd.XL_CELL_BLANK:
                continue
            if cell.ctype == xlrd.XL_CELL_TEXT:
                value = "text " + json.dumps(cell.value, ensure_ascii=True)
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                value = "number " + repr(cell.value)
            else:
                value = "ctype %d" % cell.ctype
            put("cell %d %d" % (r + 1, c + 1), value)
            xf = book.xf_list[sheet.cell_xf_index(r, c)]
            font = book.font_list[xf.font_index]
            put("format %d %d" % (r + 1, c + 1), "font %d weight %d bold %d wrap %d" % (
                xf.font_index, font.weight, font.bold, xf.alignment.text_wrapped))
    for c in sorted(sheet.colinfo_map):
        info = sheet.colinfo_map[c]
        put("column width %d" % (c + 1), "%d hidden %d" % (info.width, info.hidden))
    put("breaks", " ".join(str(row + 1) for row, _, _ in sheet.horizontal_page_breaks))
    for name in book.name_obj_list:
        if name.builtin and name.name == "Print_Area":
            # Rows and columns from 1, both ends included.
            _, row_first, row_end, column_first, column_end = name.area2d(clipped=False)
            put("print area", "sheet %d rows %d-%d columns %d-%d" % (
                name.scope, row_first + 1, row_end, column_first + 1, column_end))
    page_setup(path)


main()
