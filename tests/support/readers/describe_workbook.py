"""Describes the first worksheet of a workbook as read by an independent reader, one fact a line:
a key, a tab, a value. Rows and columns count from 1; texts are JSON strings; a break is the row
at whose top a new page begins; widths are in characters of the default font.

    describe_workbook.py openpyxl|xlrd FILE
"""
import json
import sys
import zipfile


def chars_from_stored(stored):
    # Files store a column's width with the cell padding of 5 pixels (at 7 pixels a character).
    return round(max(0.0, (stored * 7 - 5) / 7), 2) if stored else 0.0


def value_text(value):
    # "s" and a JSON string for a text, "n" and the shortest form of the number otherwise.
    if isinstance(value, str):
        return "s " + json.dumps(value)
    return "n " + repr(float(value))


def describe_openpyxl(path, out):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            out("cell %d %d" % (cell.row, cell.column), value_text(cell.value))
            out("bold %d %d" % (cell.row, cell.column), int(bool(cell.font.b)))
            out("wrap %d %d" % (cell.row, cell.column), int(bool(cell.alignment.wrap_text)))
            out("font %d %d" % (cell.row, cell.column), "%s %g" % (cell.font.name, cell.font.sz))
    hidden = []
    for key, dimension in sheet.column_dimensions.items():
        if dimension.hidden:
            index = openpyxl.utils.column_index_from_string(key)
            hidden.append("%d-%d" % (index, dimension.max or index))
        elif dimension.customWidth:
            index = openpyxl.utils.column_index_from_string(key)
            for column in range(index, (dimension.max or index) + 1):
                out("width %d" % column, chars_from_stored(dimension.width))
    # Ranges of hidden columns, "first-last".
    out("hidden columns", " ".join(hidden))
    for index, dimension in sorted(sheet.row_dimensions.items()):
        if dimension.height is not None:
            out("height %d" % index, "%g%s" % (dimension.height, "" if dimension.customHeight else " auto"))
    out("breaks", " ".join(str(b.id + 1) for b in sheet.row_breaks.brk))
    out("manual breaks", sum(1 for b in sheet.row_breaks.brk if b.man))
    setup = sheet.page_setup
    out("paper", setup.paperSize)
    out("orientation", setup.orientation)
    out("scale", setup.scale if setup.scale is not None else 100)
    properties = sheet.sheet_properties.pageSetUpPr
    out("fit to page", int(bool(properties is not None and properties.fitToPage)))
    margins = sheet.page_margins
    for side in ("left", "right", "top", "bottom", "header", "footer"):
        out("margin " + side, "%g" % getattr(margins, side))
    # Both counts are 1 when the file leaves them out.
    fit = [1 if count is None else count for count in (setup.fitToWidth, setup.fitToHeight)]
    out("fit pages", "%d %d" % tuple(fit))
    out("header text", json.dumps(sheet.oddHeader.center.text or ""))
    out("print area", json.dumps(sheet.print_area or ""))
    out("print titles", json.dumps(sheet.print_title_rows or ""))
    # The cells' own markup: a formula element would mean a text was taken for a formula.
    with zipfile.ZipFile(path) as archive:
        xml = archive.read("xl/worksheets/sheet1.xml").decode("utf-8")
    out("formulas", xml.count("<f>") + xml.count("<f "))
    # An explicit empty header and footer, so that no reader prints its own.
    out("empty header and footer", int("<oddHeader></oddHeader><oddFooter></oddFooter>" in xml))
    # The row breaks again as column breaks (for gnumeric, which reads the two the wrong way round).
    out("column breaks", " ".join(str(b.id) for b in sheet.col_breaks.brk))


def describe_xlrd(path, out):
    import xlrd

    is_xls = not path.lower().endswith(".xlsx")
    book = xlrd.open_workbook(path, formatting_info=is_xls)
    sheet = book.sheet_by_index(0)
    for row in range(sheet.nrows):
        for column in range(sheet.ncols):
            cell = sheet.cell(row, column)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            out("cell %d %d" % (row + 1, column + 1), value_text(cell.value))
            if is_xls:
                xf = book.xf_list[cell.xf_index]
                font = book.font_list[xf.font_index]
                out("bold %d %d" % (row + 1, column + 1), int(font.weight >= 700 and bool(font.bold)))
                out("wrap %d %d" % (row + 1, column + 1), int(bool(xf.alignment.text_wrapped)))
                out("font %d %d" % (row + 1, column + 1), "%s %g" % (font.name, font.height / 20))
    if not is_xls:
        return
    for column, info in sorted(sheet.colinfo_map.items()):
        out("width %d" % (column + 1), chars_from_stored(info.width / 256))
    for row, info in sorted(sheet.rowinfo_map.items()):
        out("height %d" % (row + 1), "%g%s" % (info.height / 20, "" if info.height_mismatch else " auto"))
    out("breaks", " ".join(str(b[0] + 1) for b in sheet.horizontal_page_breaks))


def main():
    reader, path = sys.argv[1], sys.argv[2]
    lines = []
    out = lambda key, value: lines.append("%s\t%s" % (key, value))
    {"openpyxl": describe_openpyxl, "xlrd": describe_xlrd}[reader](path, out)
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
