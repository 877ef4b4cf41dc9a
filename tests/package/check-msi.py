#!/usr/bin/env python3
"""Reads the Windows Installer packages back with msiinfo and msidump and
checks what an installation of each does: files and folders, Start menu
entry, autostart, event source, the profile's access list and that it is
kept, the upgrade code, the refusal while the other bitness is installed,
and the simulators' registration.

  check-msi.py MSI_DIR VERSION
"""
import os
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def tables(package):
    """{table: [ {column: value} ]} of every table of the package."""
    result = {}
    with tempfile.TemporaryDirectory(prefix="quorvel-msi-check-") as workdir:
        subprocess.run(["msidump", "-d", workdir, "-t", package], check=True, stdout=subprocess.DEVNULL)
        for name in os.listdir(workdir):
            if not name.endswith(".idt"):
                continue
            with open(os.path.join(workdir, name), encoding="utf-8", newline="") as f:
                lines = f.read().split("\r\n")
            columns = lines[0].split("\t")
            rows = [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]
            result[name[:-4]] = rows
    return result


def rows(t, table, **match):
    return [r for r in t.get(table, []) if all(r.get(k) == v for k, v in match.items())]


def directory_path(t, directory):
    parts = []
    while directory and directory != "TARGETDIR":
        row = rows(t, "Directory", Directory=directory)[0]
        name = row["DefaultDir"].split(":")[-1].split("|")[-1]
        parts.append(name if name != "." else directory)
        directory = row["Directory_Parent"]
    return "\\".join(reversed(parts))


def file_path(t, file_key):
    row = rows(t, "File", File=file_key)[0]
    component = rows(t, "Component", Component=row["Component_"])[0]
    return directory_path(t, component["Directory_"]) + "\\" + row["FileName"].split("|")[-1]


def summary(package):
    out = subprocess.run(["msiinfo", "suminfo", package], check=True, capture_output=True, text=True).stdout
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)


PROGRAM_UPGRADE_CODES = {
    "x64": "{6F1B3B52-2C43-4F0E-9A3C-7D7B7C1E5A01}",
    "x86": "{6F1B3B52-2C43-4F0E-9A3C-7D7B7C1E5A02}",
}
# msidbUpgradeAttributesOnlyDetect
ONLY_DETECT = 2


def check_program(package, arch, version, upgrade_code):
    name = os.path.basename(package)
    print(f"== {name}")
    t = tables(package)
    files_folder = "ProgramFiles64Folder" if arch == "x64" else "ProgramFilesFolder"
    # The summary names the 32-bit platform "Intel".
    template = {"x64": "x64", "x86": "Intel"}[arch]
    check(summary(package).get("Template") == f"{template};1033", f"{name}: platform {arch}")
    props = {r["Property"]: r["Value"] for r in t["Property"]}
    check(props.get("ALLUSERS") == "1", f"{name}: per machine")
    check(props.get("ProductVersion") == version, f"{name}: version {version}")
    check(props.get("UpgradeCode") == upgrade_code, f"{name}: upgrade code {upgrade_code}")
    upgrades = rows(t, "Upgrade", UpgradeCode=upgrade_code)
    check(any(r["VersionMax"] == version and r["ActionProperty"] == "WIX_UPGRADE_DETECTED" for r in upgrades),
          f"{name}: an older version is found and replaced")
    check(bool(rows(t, "InstallExecuteSequence", Action="RemoveExistingProducts")),
          f"{name}: the older version is removed")
    # One Quorvel a computer: the package of the other bitness, any version,
    # is found and not removed, and the install stops while it is there.
    other = PROGRAM_UPGRADE_CODES["x86" if arch == "x64" else "x64"]
    found = [r for r in rows(t, "Upgrade", UpgradeCode=other) if int(r["Attributes"] or 0) & ONLY_DETECT]
    check(len(found) == 1 and not found[0]["VersionMax"], f"{name}: the other bitness is detected, not removed")
    property_name = found[0]["ActionProperty"] if found else "?"
    check(any(property_name in r["Condition"] and r["Condition"].startswith("Installed OR NOT ")
              for r in t.get("LaunchCondition", [])), f"{name}: refused while the other bitness is installed")
    check(property_name in props.get("SecureCustomProperties", "").split(";"),
          f"{name}: the finding reaches the installing service")

    expected_files = {
        "QuorvelExe": f"{files_folder}\\Quorvel\\quorvel.exe",
        "Manual": f"{files_folder}\\Quorvel\\quorvel.txt",
        "Profile": f"{files_folder}\\Quorvel\\quorvel.cfg",
        "ProfileLock": f"{files_folder}\\Quorvel\\.quorvel.cfg.lock",
    }
    for key, path in expected_files.items():
        check(bool(rows(t, "File", File=key)) and file_path(t, key) == path, f"{name}: {path}")
    check(len(t["File"]) == len(expected_files), f"{name}: no other file")

    shortcut = rows(t, "Shortcut", Directory_="ProgramMenuFolder", Name="Quorvel", Target="[#QuorvelExe]")
    check(len(shortcut) == 1 and shortcut[0]["WkDir"] == "INSTALLDIR", f"{name}: Start menu entry")

    run_key = rows(t, "Registry", Root="2", Key=r"Software\Microsoft\Windows\CurrentVersion\Run", Name="Quorvel")
    check(len(run_key) == 1 and run_key[0]["Value"] == '"[#QuorvelExe]" /HIDE',
          f"{name}: autostart for every user, hidden")

    source = r"SYSTEM\CurrentControlSet\Services\EventLog\Application\Quorvel"
    message_file = rows(t, "Registry", Root="2", Key=source, Name="EventMessageFile")
    types = rows(t, "Registry", Root="2", Key=source, Name="TypesSupported")
    check(len(message_file) == 1 and message_file[0]["Value"] == "[#QuorvelExe]",
          f"{name}: event source Quorvel with the program's message table")
    check(len(types) == 1 and types[0]["Value"] == "#7", f"{name}: event source takes errors, warnings, information")

    profile = rows(t, "Component", Component="Profile")[0]
    attributes = int(profile["Attributes"])
    check(attributes & 16 != 0, f"{name}: the profile stays on uninstall (permanent)")
    check(attributes & 128 != 0, f"{name}: an upgrade keeps the profile (never overwritten)")
    program = rows(t, "Component", Component="Program")[0]
    check((int(program["Attributes"]) & 256 != 0) == (arch == "x64"), f"{name}: components of the platform")
    check(int(program["Attributes"]) & (16 | 128) == 0, f"{name}: the program itself is removed and replaced")

    locks = {(lock["LockObject"], lock["Table"]): lock["SDDL"] for lock in t.get("MsiLockPermissionsEx", [])}
    check(set(locks) == {("Profile", "File"), ("ProfileLock", "File")},
          f"{name}: only the profile and its lock file get access lists of their own")
    aces = lambda sddl: set(sddl[sddl.index("(") :].strip("()").split(")("))
    for lock_object in ("Profile", "ProfileLock"):
        sddl = locks.get((lock_object, "File"), "D:P()")
        check(sddl.startswith("D:P"), f"{name}: {lock_object}: the access list is complete, nothing inherited")
        check(aces(sddl) == {"A;;FA;;;SY", "A;;FA;;;BA", "A;;0x12019f;;;BU"},
              f"{name}: {lock_object}: users read and write it, only administrators and the system do more")
    check(not [r for r in t.get("Directory", []) if ".quorvel.cfg.journals" in r.get("DefaultDir", "")],
          f"{name}: no folder that all users share for the journals (each keeps his own)")
    check("LockPermissions" not in t, f"{name}: no access list by localised group names")


def check_sim(package, version):
    name = os.path.basename(package)
    print(f"== {name}")
    t = tables(package)
    check(summary(package).get("Template") == "x64;1033", f"{name}: platform x64")
    root = "ProgramFiles64Folder\\Quorvel Simulators"
    paths = {file_path(t, r["File"]) for r in t["File"]}
    for program in ("norvicaster-sim.exe", "fixsim.exe", "quorvel-trace.exe"):
        check(f"{root}\\{program}" in paths, f"{name}: {program}")
    for flavour in ("ifix", "fix32"):
        for dll in ("EDA.DLL", "FIXTOOLS.DLL", "NLSAPI.DLL", "VDBA.DLL"):
            check(f"{root}\\{flavour}-node\\{dll}" in paths, f"{name}: {flavour}-node\\{dll}")
    check(not any(p.startswith(root + "\\") and p.count("\\") == 2 and p.upper().endswith(".DLL") for p in paths),
          f"{name}: no node library beside the programs")

    sequence = {r["Action"]: r for r in t["InstallExecuteSequence"]}
    number = lambda action: int(sequence[action]["Sequence"])
    actions = {r["Action"]: r for r in t["CustomAction"]}
    for action, command, when in (("RegisterPagingServer", "/RegServer", 'NOT REMOVE="ALL"'),
                                  ("UnregisterPagingServer", "/UnregServer", 'REMOVE="ALL"')):
        ca = actions.get(action)
        check(ca is not None and ca["Source"] == "NorvicasterSim" and ca["Target"] == command,
              f"{name}: {action} runs norvicaster-sim.exe {command}")
        # 18: a program installed by the package; 1024 deferred; 2048 as the system.
        check(ca is not None and int(ca["Type"]) & (0x3F | 1024 | 2048) == 18 | 1024 | 2048,
              f"{name}: {action} runs deferred as the system")
        check(action in sequence and sequence[action]["Condition"] == when, f"{name}: {action} when {when}")
    check(number("InstallFiles") < number("RegisterPagingServer") < number("InstallFinalize"),
          f"{name}: registered once the file is installed")
    check(number("InstallInitialize") < number("UnregisterPagingServer") < number("RemoveFiles"),
          f"{name}: unregistered while the file is still there")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    directory, version = sys.argv[1:]
    for arch in ("x64", "x86"):
        check_program(os.path.join(directory, f"quorvel-{version}-{arch}.msi"), arch, version,
                      PROGRAM_UPGRADE_CODES[arch])
    check_sim(os.path.join(directory, f"quorvel-sim-{version}-x64.msi"), version)
    if failures:
        print("failed: " + "; ".join(failures), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
