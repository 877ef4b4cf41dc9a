#!/usr/bin/env python3
"""Builds the Windows Installer packages of Quorvel with wixl (msitools).

  make-msi.py program ARCH VERSION BUILD_DIR MANUAL OUT.msi
  make-msi.py sim VERSION BUILD_DIR OUT.msi

program: quorvel.exe from a release build (ARCH x64 or x86), per machine in
Program Files\\Quorvel, with the manual, a Start menu entry, autostart for
every user (/HIDE), the event source and the profile. sim: the simulators,
the node libraries of each kind in a folder of their own, norvicaster-sim
registered as the paging server's class on install and unregistered on
uninstall.

wixl has no Permanent, NeverOverwrite or permission elements; those are set
on the built package with msidump and msibuild (see finish_profile).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

# Fixed for the life of the product: a newer package with the same upgrade
# code replaces the installed one (major upgrade). The 32-bit and the 64-bit
# program are packages of their own in folders of their own, but a computer
# runs one Quorvel: each refuses to install while the other is installed
# (two would both start with Windows, and share one event source and one
# Start menu entry that removing either would take from the other). The
# other one is not replaced, as its profile and its users' alarm journals
# are in its own folder: whoever changes the bitness moves them.
UPGRADE_CODES = {
    "x64": "6F1B3B52-2C43-4F0E-9A3C-7D7B7C1E5A01",
    "x86": "6F1B3B52-2C43-4F0E-9A3C-7D7B7C1E5A02",
    "sim": "6F1B3B52-2C43-4F0E-9A3C-7D7B7C1E5A03",
}
# Component and product codes are derived from names, so the same component
# keeps its code from one version to the next, as Windows Installer expects.
NAMESPACE = uuid.UUID("3C9E4C1A-5B0E-4E43-8F55-0B4F2D1C7E10")
MANUFACTURER = "Quorvel"
EVENT_SOURCE_KEY = r"SYSTEM\CurrentControlSet\Services\EventLog\Application\Quorvel"
RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"
# The profile's access list, in full: SYSTEM and the administrators may do
# anything, the users may read and change the file (FILE_GENERIC_READ |
# FILE_GENERIC_WRITE) but neither delete it nor change its access list. The
# folder keeps the access list of Program Files, so no user can replace the
# program or put a library beside it. SDDL names the groups by their
# well-known SIDs, which holds on a German Windows too.
PROFILE_SDDL = "D:PAI(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x12019f;;;BU)"
# The lock file held around each write of the profile: the same list, so only
# the profile's writers may hold it.
# Each user's alarm journal lives in the user's own %LOCALAPPDATA%\Quorvel,
# which the program makes with an access list of the user and the system: the
# package makes no folder for it. (Earlier packages made a shared folder
# ".quorvel.cfg.journals" beside the profile; an upgrade removes it when it
# is empty, and the program takes over a journal left in it.)
# Component attributes: msidbComponentAttributesPermanent and
# msidbComponentAttributesNeverOverwrite.
PERMANENT_NEVER_OVERWRITE = 16 | 128


def guid(*names):
    return str(uuid.uuid5(NAMESPACE, "/".join(names))).upper()


# wixl takes only paths relative to the .wxs file, which is written here.
WORK_DIR = tempfile.mkdtemp(prefix="quorvel-msi-")


def source(path):
    if not os.path.isfile(path):
        sys.exit(f"make-msi: {path} is missing")
    return quoteattr(os.path.relpath(os.path.abspath(path), WORK_DIR))


def run(*command, **kwargs):
    subprocess.run(command, check=True, **kwargs)


def product(name, code_name, version, arch, body):
    win64 = "yes" if arch == "x64" else "no"
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{guid('product', code_name, version)}" Name={quoteattr(name)} Language="1033"
           Version="{version}" Manufacturer="{MANUFACTURER}" UpgradeCode="{UPGRADE_CODES[code_name]}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description={quoteattr(name)} Manufacturer="{MANUFACTURER}"/>
    <Media Id="1" Cabinet="quorvel.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of {name} is already installed."/>
{body.replace('WIN64', win64)}
  </Product>
</Wix>
"""


def program_wxs(arch, version, build_dir, manual):
    exe = os.path.join(build_dir, "gui", "win32", "quorvel.exe")
    files_folder = "ProgramFiles64Folder" if arch == "x64" else "ProgramFilesFolder"
    profile = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "quorvel.cfg")
    lock = os.path.join(WORK_DIR, "quorvel.cfg.lock")
    open(lock, "w").close()
    c = lambda name: guid(arch, name)
    other = "x86" if arch == "x64" else "x64"
    bits = {"x64": "64-bit", "x86": "32-bit"}
    body = f"""
    <Upgrade Id="{UPGRADE_CODES[other]}">
      <UpgradeVersion OnlyDetect="yes" Property="QUORVELOTHERBITNESS" Minimum="0.0.0" IncludeMinimum="yes"/>
    </Upgrade>
    <Condition Message="The {bits[other]} Quorvel is installed on this computer. A computer runs one Quorvel: remove the {bits[other]} one first, then install the {bits[arch]} one.">Installed OR NOT QUORVELOTHERBITNESS</Condition>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{files_folder}">
        <Directory Id="INSTALLDIR" Name="Quorvel">
          <Component Id="Program" Guid="{c('Program')}" Win64="WIN64">
            <File Id="QuorvelExe" Name="quorvel.exe" Source={source(exe)} KeyPath="yes"/>
            <RegistryValue Root="HKLM" Key="{EVENT_SOURCE_KEY}" Name="EventMessageFile"
                           Type="string" Value="[#QuorvelExe]"/>
            <RegistryValue Root="HKLM" Key="{EVENT_SOURCE_KEY}" Name="TypesSupported"
                           Type="integer" Value="7"/>
          </Component>
          <Component Id="Manual" Guid="{c('Manual')}" Win64="WIN64">
            <File Id="Manual" Name="quorvel.txt" Source={source(manual)} KeyPath="yes"/>
          </Component>
          <Component Id="Profile" Guid="{c('Profile')}" Win64="WIN64">
            <File Id="Profile" Name="quorvel.cfg" Source={source(profile)} KeyPath="yes"/>
          </Component>
          <Component Id="ProfileLock" Guid="{c('ProfileLock')}" Win64="WIN64">
            <File Id="ProfileLock" Name=".quorvel.cfg.lock" Source={source(lock)} KeyPath="yes"/>
          </Component>
          <Component Id="Autostart" Guid="{c('Autostart')}" Win64="WIN64">
            <RegistryValue Root="HKLM" Key="{RUN_KEY}" Name="Quorvel" Type="string"
                           Value="&quot;[#QuorvelExe]&quot; /HIDE" KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder">
        <Component Id="StartMenu" Guid="{c('StartMenu')}" Win64="WIN64">
          <Shortcut Id="StartMenuShortcut" Name="Quorvel" Description="iFIX-Alarme an Norvicaster"
                    Target="[#QuorvelExe]" WorkingDirectory="INSTALLDIR"/>
          <RegistryValue Root="HKLM" Key="Software\\Quorvel" Name="StartMenuShortcut" Type="integer"
                         Value="1" KeyPath="yes"/>
        </Component>
      </Directory>
    </Directory>
    <Feature Id="Quorvel" Level="1">
      <ComponentRef Id="Program"/>
      <ComponentRef Id="Manual"/>
      <ComponentRef Id="Profile"/>
      <ComponentRef Id="ProfileLock"/>
      <ComponentRef Id="Autostart"/>
      <ComponentRef Id="StartMenu"/>
    </Feature>"""
    return product("Quorvel", arch, version, arch, body)


def sim_wxs(version, build_dir):
    c = lambda name: guid("sim", name)
    sim = os.path.join(build_dir, "sim")
    programs = [
        ("NorvicasterSim", "norvicaster-sim.exe", os.path.join(sim, "paging", "win32", "norvicaster-sim.exe")),
        ("FixSim", "fixsim.exe", os.path.join(sim, "ifix", "win32", "fixsim.exe")),
        ("QuorvelTrace", "quorvel-trace.exe", os.path.join(sim, "trace", "win32", "quorvel-trace.exe")),
    ]
    components = []
    lines = []
    for key, name, path in programs:
        lines.append(f'          <Component Id="{key}" Guid="{c(key)}" Win64="yes">\n'
                     f'            <File Id="{key}" Name="{name}" Source={source(path)} KeyPath="yes"/>\n'
                     f'          </Component>')
        components.append(key)
    for flavour in ("ifix", "fix32"):
        folder = os.path.join(sim, "ifix", "win32", f"{flavour}-node")
        dlls = sorted(n for n in os.listdir(folder) if n.upper().endswith(".DLL"))
        if not dlls:
            sys.exit(f"make-msi: no node libraries in {folder}")
        key = f"Node_{flavour}"
        files = "\n".join(f'              <File Id="{flavour}_{n.replace(".", "_")}" Name="{n}" '
                          f'Source={source(os.path.join(folder, n))}/>' for n in dlls)
        lines.append(f'          <Directory Id="{flavour.upper()}NODEDIR" Name="{flavour}-node">\n'
                     f'            <Component Id="{key}" Guid="{c(key)}" Win64="yes">\n{files}\n'
                     f'            </Component>\n          </Directory>')
        components.append(key)
    refs = "\n".join(f'      <ComponentRef Id="{k}"/>' for k in components)
    body = f"""
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="Quorvel Simulators">
{chr(10).join(lines)}
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Simulators" Level="1">
{refs}
    </Feature>
    <!-- The paging server's class: registered once the file is there
         (InstallFiles is 4000), unregistered while it still is (RemoveFiles
         is 3500). Numbers, as wixl places After= past InstallFinalize.
         Deferred and without impersonation, so it writes the machine's
         registry. -->
    <CustomAction Id="RegisterPagingServer" FileKey="NorvicasterSim" ExeCommand="/RegServer"
                  Execute="deferred" Impersonate="no" Return="check"/>
    <CustomAction Id="UnregisterPagingServer" FileKey="NorvicasterSim" ExeCommand="/UnregServer"
                  Execute="deferred" Impersonate="no" Return="ignore"/>
    <InstallExecuteSequence>
      <Custom Action="UnregisterPagingServer" Sequence="3499">REMOVE="ALL"</Custom>
      <Custom Action="RegisterPagingServer" Sequence="4001">NOT REMOVE="ALL"</Custom>
    </InstallExecuteSequence>"""
    return product("Quorvel Simulators", "sim", version, "x64", body)


def msidump_table(package, table, workdir):
    run("msidump", "-d", workdir, "-t", package, stdout=subprocess.DEVNULL)
    with open(os.path.join(workdir, f"{table}.idt"), encoding="utf-8", newline="") as f:
        return f.read()


def finish_profile(package, workdir):
    """Keeps the profile on upgrade and uninstall, and lets users change it."""
    rows = msidump_table(package, "Component", workdir).split("\r\n")
    header = rows[0].split("\t")
    attributes = header.index("Attributes")
    for i, row in enumerate(rows[3:], start=3):
        cells = row.split("\t")
        if cells[0] == "Profile":
            cells[attributes] = str(int(cells[attributes] or 0) | PERMANENT_NEVER_OVERWRITE)
            rows[i] = "\t".join(cells)
    component = os.path.join(workdir, "Component.idt")
    with open(component, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(rows))
    lock = os.path.join(workdir, "MsiLockPermissionsEx.idt")
    with open(lock, "w", encoding="utf-8", newline="") as f:
        f.write("MsiLockPermissionsEx\tLockObject\tTable\tSDDL\tCondition\r\n"
                "s72\ts72\ts32\tl0\tS255\r\n"
                "MsiLockPermissionsEx\tMsiLockPermissionsEx\r\n"
                f"ProfileAccess\tProfile\tFile\t{PROFILE_SDDL}\t\r\n"
                f"ProfileLockAccess\tProfileLock\tFile\t{PROFILE_SDDL}\t\r\n")
    run("msibuild", package, "-i", component)
    run("msibuild", package, "-i", lock)


def main():
    kind = sys.argv[1] if len(sys.argv) > 1 else ""
    if kind == "program" and len(sys.argv) == 7:
        arch, version, build_dir, manual, output = sys.argv[2:]
        wxs = program_wxs(arch, version, build_dir, manual)
    elif kind == "sim" and len(sys.argv) == 5:
        version, build_dir, output = sys.argv[2:]
        arch = "x64"
        wxs = sim_wxs(version, build_dir)
    else:
        sys.exit(__doc__)
    try:
        wxs_file = os.path.join(WORK_DIR, "package.wxs")
        with open(wxs_file, "w", encoding="utf-8") as f:
            f.write(wxs)
        built = os.path.join(WORK_DIR, "package.msi")
        run("wixl", "-a", arch, "-o", built, wxs_file)
        if kind == "program":
            finish_profile(built, WORK_DIR)
        shutil.move(built, output)
    finally:
        shutil.rmtree(WORK_DIR, ignore_errors=True)


if __name__ == "__main__":
    main()
