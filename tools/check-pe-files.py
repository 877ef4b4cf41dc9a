#!/usr/bin/python3
"""Checks the Windows files of an optimised build tree without running them.

    tools/check-pe-files.py --bits 32 build-windows32
    tools/check-pe-files.py --bits 64 build-windows-release

quorvel.exe: the machine of its bitness and a manifest that names it (x86 or
amd64: Windows refuses to start a program whose manifest names another
processor, "side-by-side configuration is incorrect"), a window program, only system DLLs
imported (none of the compiler's runtime), ASLR and DEP (and on 64-bit
high-entropy ASLR) with the relocations ASLR needs, built with the stack
protector, stripped, and linked to its debug information in quorvel.exe.debug.
The simulated node's DLLs: the same machine and hardening, and exactly the
exports of their .def files, by ordinal: on 32-bit with the __stdcall names
as decorated there, on 64-bit without the decoration. Prints every fault and
exits non-zero when there is one.
"""
import argparse
import os
import xml.etree.ElementTree as ElementTree
import re
import subprocess
import sys
import zlib

import pefile

HERE = os.path.dirname(os.path.abspath(__file__))
DEF_DIR = os.path.join(HERE, "..", "sim", "ifix", "win32")

MACHINE = {32: 0x14C, 64: 0x8664}
MAGIC = {32: 0x10B, 64: 0x20B}
MINGW_PREFIX = {32: "i686-w64-mingw32", 64: "x86_64-w64-mingw32"}
MANIFEST_ARCHITECTURE = {32: "x86", 64: "amd64"}

# What a program of ours may import: DLLs every Windows has in its system
# directory. Anything else (libstdc++-6.dll, libgcc_s_*.dll,
# libwinpthread-1.dll, libssp-0.dll) would have to be shipped beside it.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "uxtheme.dll", "version.dll", "ws2_32.dll",
}

NODE_LIBRARIES = ["TASKREG", "OSXLIB", "NOHLIB", "NLSAPI", "FCATABLE", "EDA", "FIXTOOLS", "VDBA"]

DLLCHAR = pefile.DLL_CHARACTERISTICS
SUBSYSTEM_WINDOWS_GUI = 2

faults = []


def fault(path, text):
    faults.append(f"{path}: {text}")


def def_exports(name, bits):
    """Ordinal -> name as the .def file lists them; on 64-bit undecorated."""
    exports = {}
    next_ordinal = 1
    with open(os.path.join(DEF_DIR, name + ".def"), encoding="ascii") as f:
        in_exports = False
        for line in f:
            line = line.split(";", 1)[0].strip()
            if not line:
                continue
            if line.upper() == "EXPORTS":
                in_exports = True
                continue
            if not in_exports:
                continue
            match = re.fullmatch(r"(\S+)(?:\s+@(\d+))?", line)
            symbol, ordinal = match.group(1), match.group(2)
            ordinal = int(ordinal) if ordinal else next_ordinal
            next_ordinal = ordinal + 1
            exports[ordinal] = symbol if bits == 32 else re.sub(r"@\d+$", "", symbol)
    return exports


def check_image(path, bits, dll):
    if not os.path.isfile(path):
        fault(path, "missing")
        return None
    pe = pefile.PE(path)
    if pe.FILE_HEADER.Machine != MACHINE[bits]:
        fault(path, f"machine 0x{pe.FILE_HEADER.Machine:x}, not that of {bits}-bit Windows")
    if pe.OPTIONAL_HEADER.Magic != MAGIC[bits]:
        fault(path, f"optional header magic 0x{pe.OPTIONAL_HEADER.Magic:x}")
    if bool(pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]) != dll:
        fault(path, "DLL flag " + ("missing" if dll else "set"))

    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    wanted = ["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
    if bits == 64:
        wanted.append("IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA")
    for flag in wanted:
        if not flags & DLLCHAR[flag]:
            fault(path, f"{flag} not set")
    # An image without relocations is loaded at its preferred address
    # whatever DYNAMIC_BASE says.
    relocations = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if relocations.Size == 0 or pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_RELOCS_STRIPPED"]:
        fault(path, "no base relocations: ASLR cannot move it")

    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        name = entry.dll.decode("ascii", "replace")
        if name.lower() not in SYSTEM_DLLS:
            fault(path, f"imports {name}, which is no system DLL")
    return pe


def section_names(pe):
    """The sections' names; a name longer than eight characters is "/N",
    N its offset in the string table after the COFF symbols."""
    strings_at = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0")
        if name.startswith(b"/") and name[1:].isdigit() and pe.FILE_HEADER.PointerToSymbolTable:
            start = strings_at + int(name[1:])
            name = pe.__data__[start:pe.__data__.find(b"\0", start)]
        names.append(name.decode("ascii", "replace"))
    return names


def export_table(pe):
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
    table = {}
    for symbol in getattr(getattr(pe, "DIRECTORY_ENTRY_EXPORT", None), "symbols", []):
        table[symbol.ordinal] = symbol.name.decode("ascii") if symbol.name else None
    return table


def tool_output(bits, tool, *arguments):
    return subprocess.run([f"{MINGW_PREFIX[bits]}-{tool}", *arguments], check=True,
                          capture_output=True, text=True).stdout


def check_program(build_dir, bits):
    path = os.path.join(build_dir, "gui", "win32", "quorvel.exe")
    pe = check_image(path, bits, dll=False)
    if pe is None:
        return
    if pe.OPTIONAL_HEADER.Subsystem != SUBSYSTEM_WINDOWS_GUI:
        fault(path, f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not a window program")
    check_message_table(path, pe)
    check_manifest(path, pe, bits)

    # Stripped: no symbols (the string table of long section names stays),
    # no debug sections.
    if pe.FILE_HEADER.NumberOfSymbols:
        fault(path, "not stripped: it has a symbol table")
    names = section_names(pe)
    for name in names:
        if name.startswith(".debug"):
            fault(path, f"not stripped: section {name}")

    # The debug link: the file name, NUL, padding to 4 bytes, the CRC-32 of
    # the debug file.
    debug_path = path + ".debug"
    link = [section for section, name in zip(pe.sections, names) if name == ".gnu_debuglink"]
    if not link:
        fault(path, "no .gnu_debuglink section")
    elif not os.path.isfile(debug_path):
        fault(debug_path, "missing")
    else:
        data = link[0].get_data()
        name = data.split(b"\0", 1)[0].decode("ascii", "replace")
        crc_at = (len(name) + 1 + 3) // 4 * 4
        crc = int.from_bytes(data[crc_at:crc_at + 4], "little")
        with open(debug_path, "rb") as f:
            actual = zlib.crc32(f.read())
        if name != os.path.basename(debug_path):
            fault(path, f"debug link names {name}")
        if crc != actual:
            fault(path, f"debug link checksum 0x{crc:08x}, the file's is 0x{actual:08x}")
        if ".debug_info" not in tool_output(bits, "objdump", "-h", debug_path):
            fault(debug_path, "holds no debug information")
        # The stack protector's check, called from the protected functions.
        symbols = tool_output(bits, "nm", debug_path)
        if not re.search(r"\b_{2,3}stack_chk_fail$", symbols, re.M):
            fault(path, "built without the stack protector (no __stack_chk_fail)")


def resources_of_kind(pe, kind_id):
    """(name or number, data) of every resource of that type."""
    found = []
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        if kind.id != kind_id:
            continue
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                found.append((entry.id, pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)))
    return found


# The event log's message table: every event number the program writes has
# a message there, whose one insertion string is the whole text.
RT_MESSAGETABLE = 11


def event_ids():
    """The numbers of the program's events, as util/EventReporter.h gives them."""
    header = os.path.join(HERE, "..", "util", "EventReporter.h")
    with open(header, encoding="utf-8") as source:
        text = source.read()
    body = text[text.index("enum class ProgramEvent"):]
    body = body[:body.index("};")]
    return [int(number) for number in re.findall(r"=\s*(\d+)\s*,", body)]


EVENT_IDS = event_ids()


def message_table(pe):
    """Message number -> text of the program's message table."""
    messages = {}
    for _, data in resources_of_kind(pe, RT_MESSAGETABLE):
        count = int.from_bytes(data[0:4], "little")
        for block in range(count):
            low, high, offset = (int.from_bytes(data[4 + 12 * block + 4 * i:8 + 12 * block + 4 * i], "little")
                                 for i in range(3))
            for number in range(low, high + 1):
                length = int.from_bytes(data[offset:offset + 2], "little")
                flags = int.from_bytes(data[offset + 2:offset + 4], "little")
                raw = data[offset + 4:offset + length]
                text = raw.decode("utf-16-le" if flags & 1 else "cp1252").rstrip("\0")
                messages[number] = text
                offset += length
    return messages


def check_message_table(path, pe):
    messages = message_table(pe)
    for number in EVENT_IDS:
        if messages.get(number, "").rstrip("\r\n") != "%1":
            fault(path, f"event message {number} missing from the message table")


# The application manifest: resource type 24, number 1 for a program.
RT_MANIFEST = 24
ASSEMBLY_NS = "{urn:schemas-microsoft-com:asm.v1}"


def check_manifest(path, pe, bits):
    manifests = resources_of_kind(pe, RT_MANIFEST)
    if [number for number, _ in manifests] != [1]:
        fault(path, f"{len(manifests)} manifests (numbers {[n for n, _ in manifests]}), not the one numbered 1")
        return
    try:
        assembly = ElementTree.fromstring(manifests[0][1])
    except ElementTree.ParseError as error:
        fault(path, f"its manifest is no XML: {error}")
        return
    identity = assembly.find(ASSEMBLY_NS + "assemblyIdentity")
    architecture = identity.get("processorArchitecture") if identity is not None else None
    if architecture != MANIFEST_ARCHITECTURE[bits]:
        fault(path, f"its manifest names the processor {architecture}, not {MANIFEST_ARCHITECTURE[bits]}")


def check_node(build_dir, bits):
    expected = {"EDA": def_exports("EDA", bits), "FIXTOOLS": def_exports("FIXTOOLS", bits)}
    for flavour in ("ifix", "fix32"):
        for library in NODE_LIBRARIES:
            path = os.path.join(build_dir, "sim", "ifix", "win32", f"{flavour}-node", library + ".DLL")
            pe = check_image(path, bits, dll=True)
            if pe is None:
                continue
            if library in expected:
                wanted = expected[library]
            elif library == "VDBA" and flavour == "ifix":
                wanted = def_exports("VDBA-ifix", bits)
            else:
                wanted = {}
            actual = export_table(pe)
            if actual != wanted:
                fault(path, f"exports {actual}, not {wanted}")
            if bits == 32 and library in expected:
                for ordinal, name in actual.items():
                    if not name or not re.fullmatch(r"\w+@\d+", name):
                        fault(path, f"export {ordinal} ({name}) lacks its __stdcall decoration")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("build_dir")
    args = parser.parse_args()
    check_program(args.build_dir, args.bits)
    check_node(args.build_dir, args.bits)
    for line in faults:
        print(line, file=sys.stderr)
    print(f"check-pe-files: {args.build_dir} ({args.bits}-bit): " + ("faults above" if faults else "all as required"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
