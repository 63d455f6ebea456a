"""Reads a workbook's document properties, one fact per line as "key<TAB>value", texts as JSON.

Usage: read_properties.py FILE

An Excel 97-2003 file is read with olefile, which parses both property-set streams and fails at any
defect it finds, however small. An Office Open XML file (as LibreOffice converts one) gives
the title of docProps/core.xml.
"""
import json
import sys
import zipfile
import xml.etree.ElementTree as ElementTree

import olefile


def put(key, value):
    sys.stdout.write("%s\t%s\n" % (key, value))


def text(value):
    # olefile gives a string's bytes with every zero byte removed, whatever the set's code page: a
    # UTF-16 string past ASCII comes back as bytes that are no text.
    return json.dumps(value.decode("latin-1") if isinstance(value, bytes) else value)


def describe_ole(path):
    with olefile.OleFileIO(path, raise_defects=olefile.DEFECT_UNSURE) as ole:
        for name in ("\x05SummaryInformation", "\x05DocumentSummaryInformation"):
            put("has " + name[1:], int(ole.exists(name)))
        meta = ole.get_metadata()
        put("title", text(meta.title))
        put("application", text(meta.creating_application))
        put("created", meta.create_time.strftime("%Y-%m-%d %H:%M:%S") if meta.create_time else "none")
        put("code page", meta.codepage)
        put("document code page", meta.codepage_doc)


def describe_xlsx(path):
    with zipfile.ZipFile(path) as archive:
        core = ElementTree.fromstring(archive.read("docProps/core.xml"))
    title = core.find("{http://purl.org/dc/elements/1.1/}title")
    put("title", text(title.text if title is not None and title.text else ""))


def main():
    path = sys.argv[1]
    (describe_xlsx if path.lower().endswith(".xlsx") else describe_ole)(path)


main()
