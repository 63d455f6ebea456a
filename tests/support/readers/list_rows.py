"""Prints the first sheet of a workbook a row a line, the cells separated by "|" and whole numbers
without a fraction; for .xlsx first the orientation, whether A1 is bold and the width of column A.

    list_rows.py FILE
"""
import sys
path = sys.argv[1]
def show(value):
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return "" if value is None else str(value)
if path.endswith(".xlsx"):
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    rows = [[show(cell.value) for cell in row] for row in sheet.iter_rows()]
    print("orientation=" + str(sheet.page_setup.orientation))
    print("bold=" + str(bool(sheet["A1"].font.b)))
    print("widthA=%.0f" % sheet.column_dimensions["A"].width)
else:
    import xlrd
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    rows = [[show(sheet.cell_value(r, c)) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
for row in rows:
    print("|".join(row))
