"""Dumps the active sheet of a workbook: one line per non-empty cell (row, column, kind, value,
separated by tabs; kind "n" for a number, "s" for a text, with "b" added when its font is bold),
and for .xlsx the page orientation.

    list_cells.py FILE
"""
import sys
def esc(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\t', '\\t')
def number(v):
    return '%d' % v if float(v).is_integer() else repr(float(v))
path = sys.argv[1]
out = []
if path.lower().endswith('.xlsx'):
    import openpyxl
    ws = openpyxl.load_workbook(path).active
    out.append('orientation\t' + str(ws.page_setup.orientation))
    for row in ws.iter_rows():
        for c in row:
            if c.value is None or c.value == '':
                continue
            kind = 's' if isinstance(c.value, str) else 'n'
            value = c.value if kind == 's' else number(c.value)
            bold = 'b' if c.font is not None and c.font.b else ''
            out.append('%d\t%d\t%s%s\t%s' % (c.row, c.column, kind, bold, esc(value)))
else:
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    ws = book.sheet_by_index(0)
    for r in range(ws.nrows):
        for c in range(ws.ncols):
            cell = ws.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT and cell.value != '':
                kind, value = 's', cell.value
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                kind, value = 'n', number(cell.value)
            else:
                continue
            bold = 'b' if book.font_list[book.xf_list[cell.xf_index].font_index].bold else ''
            out.append('%d\t%d\t%s%s\t%s' % (r + 1, c + 1, kind, bold, esc(value)))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
