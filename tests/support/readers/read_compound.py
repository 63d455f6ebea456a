"""Reads a compound file with xlrd's compound-file reader and prints the header's sector counts and
the named stream's size and CRC-32, one fact per line as "key<TAB>value".

Usage: read_compound.py FILE STREAM_NAME

Any inconsistency xlrd notices in the sector tables (it reports them only in its debug log) is
printed as "problem<TAB>...". The streams olefile finds by walking the directory's trees are
printed as "streams<TAB>" and their names, sorted, as JSON.
"""
import json
import io
import struct
import sys
import zlib

import olefile
from xlrd import compdoc


def main():
    path, name = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    log = io.StringIO()
    doc = compdoc.CompDoc(data, logfile=log, DEBUG=1)
    stream = doc.get_named_stream(name)
    fat_sectors, = struct.unpack("<I", data[44:48])
    difat_sectors, = struct.unpack("<I", data[72:76])
    sys.stdout.write("file size\t%d\n" % len(data))
    sys.stdout.write("fat sectors\t%d\n" % fat_sectors)
    sys.stdout.write("difat sectors\t%d\n" % difat_sectors)
    sys.stdout.write("stream size\t%d\n" % len(stream))
    sys.stdout.write("stream crc32\t%08x\n" % zlib.crc32(stream))
    # The sector tables must mark their own sectors: FAT sectors -3, DIFAT sectors -4.
    fat_ids = list(struct.unpack("<109i", data[76:512]))
    difat_id, = struct.unpack("<i", data[68:72])
    difat_ids = []
    while difat_id >= 0:
        difat_ids.append(difat_id)
        entries = struct.unpack("<128i", data[512 * (difat_id + 1):512 * (difat_id + 2)])
        fat_ids.extend(entries[:127])
        difat_id = entries[127]
    fat_ids = [sid for sid in fat_ids if sid >= 0]
    if len(fat_ids) != fat_sectors or len(difat_ids) != difat_sectors:
        sys.stdout.write("problem\tsector counts do not match the header\n")
    sat = doc.SAT
    for sid in fat_ids:
        if sat[sid] != -3:
            sys.stdout.write("problem\tFAT sector %d marked %d\n" % (sid, sat[sid]))
    for sid in difat_ids:
        if sat[sid] != -4:
            sys.stdout.write("problem\tDIFAT sector %d marked %d\n" % (sid, sat[sid]))
    for line in log.getvalue().splitlines():
        if "===>>>" in line or "WARNING" in line or "corrupt" in line.lower():
            sys.stdout.write("problem\t%s\n" % line)

    with olefile.OleFileIO(path) as ole:
        names = sorted("/".join(entry) for entry in ole.listdir())
    sys.stdout.write("streams\t%s\n" % json.dumps(names))


main()
