#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk, the Shell Link format) starts.

  lnk-target.py FILE.lnk

Three lines: the target's path, its working directory and its arguments
(empty lines where the shortcut has none). The path comes from the link
information (local base path and common suffix); a shortcut without one
fails, as it names no file.
"""
import struct
import sys

HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
HAS_NAME = 0x04
HAS_RELATIVE_PATH = 0x08
HAS_WORKING_DIR = 0x10
HAS_ARGUMENTS = 0x20
HAS_ICON_LOCATION = 0x40
IS_UNICODE = 0x80
HEADER_SIZE = 0x4C
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")


def c_string(data, offset, unicode):
    if unicode:
        end = offset
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[offset:end].decode("utf-16-le")
    return data[offset:data.index(b"\0", offset)].decode("cp1252")


def link_info_path(data, start):
    size, header_size, _flags, _volume, base, _network, suffix = struct.unpack_from("<7I", data, start)
    if header_size >= 0x24:
        base_unicode, suffix_unicode = struct.unpack_from("<2I", data, start + 28)
        if base_unicode:
            return (c_string(data, start + base_unicode, True)
                    + c_string(data, start + suffix_unicode, True)), size
    path = c_string(data, start + base, False) if base else ""
    if suffix:
        path += c_string(data, start + suffix, False)
    return path, size


def read_shortcut(data):
    if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE \
            or data[4:20] != LINK_CLSID:
        raise ValueError("not a shortcut")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    offset = HEADER_SIZE
    if flags & HAS_ID_LIST:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    path = ""
    if flags & HAS_LINK_INFO:
        path, size = link_info_path(data, offset)
        offset += size
    strings = {}
    unicode = bool(flags & IS_UNICODE)
    for flag in (HAS_NAME, HAS_RELATIVE_PATH, HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION):
        if flags & flag:
            count = struct.unpack_from("<H", data, offset)[0]
            width = 2 if unicode else 1
            raw = data[offset + 2:offset + 2 + count * width]
            # Some writers count the terminating NUL as well.
            strings[flag] = raw.decode("utf-16-le" if unicode else "cp1252").rstrip("\0")
            offset += 2 + count * width
    if not path:
        raise ValueError("the shortcut names no local file")
    return path, strings.get(HAS_WORKING_DIR, ""), strings.get(HAS_ARGUMENTS, "")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        print("\n".join(read_shortcut(data)))
    except (ValueError, struct.error, IndexError) as error:
        sys.exit(f"lnk-target: {sys.argv[1]}: {error}")


if __name__ == "__main__":
    main()
