#!/usr/bin/env python3
"""Checks the built zavx.exe and zav.dll as Windows will load them.

usage: check_pe.py ZAVX_EXE ZAV_DLL VERSION
Prints one line per failed check and exits 1 if there is any.
"""
import struct
import sys
import xml.etree.ElementTree as ET

try:
    import pefile
except ImportError:
    sys.exit("check_pe.py needs python3-pefile (scripts/install-deps.sh installs it)")

RT_ICON, RT_MENU, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 4, 14, 16, 24
LANG_JAPANESE = 0x411
IMAGE_FILE_RELOCS_STRIPPED, IMAGE_FILE_DLL = 0x0001, 0x2000
DYNAMIC_BASE, NX_COMPAT = 0x0040, 0x0100
SUBSYSTEM_WINDOWS_GUI = 2
VFT_APP, VFT_DLL, VOS_NT_WINDOWS32, CODE_PAGE_UNICODE = 1, 2, 0x40004, 1200
MF_CHECKED, MF_POPUP, MF_END = 0x0008, 0x0010, 0x0080

# What a stock Windows has in System32; msvcrt.dll is MinGW's C runtime.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll",
               "comdlg32.dll", "advapi32.dll", "msvcrt.dll"}

SEPARATOR = (0, "", False)
MENU = ("ファイル(&F)", [
    (40005, "シードファイル指定(&S)", False),
    (40006, "シードファイル作成(&M)", False),
    (40009, "記号も用いる(&K)", True),
    (40011, "適当にシフトキーを押す(&F)", True),
    SEPARATOR,
    (2353, "終了(&X)", False),
])

# What Explorer's Properties and the task manager show of each file.
DESCRIPTIONS = {"zavx.exe": "通知領域に常駐するシードファイル作成ツール", "zav.dll": "zavx の付属ライブラリ"}

ASM = "{urn:schemas-microsoft-com:asm.v1}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
SUPPORTED_OS = {  # Vista, 7, 8, 8.1, 10 and 11
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
    return ok


def image_checks(pe, name):
    """PE32 for i386 with ASLR that can really move the image, and DEP."""
    check(pe.FILE_HEADER.Machine == 0x14C, f"{name}: machine is {pe.FILE_HEADER.Machine:#x}, not i386")
    check(pe.OPTIONAL_HEADER.Magic == 0x10B, f"{name}: not PE32")
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    check(flags & DYNAMIC_BASE, f"{name}: DYNAMIC_BASE not set")
    check(flags & NX_COMPAT, f"{name}: NX_COMPAT not set")
    check(not pe.FILE_HEADER.Characteristics & IMAGE_FILE_RELOCS_STRIPPED,
          f"{name}: relocations stripped, so ASLR cannot move it")
    # Two builds a second apart would differ.
    check(pe.FILE_HEADER.TimeDateStamp == 0, f"{name}: carries a time stamp")


def imports(pe):
    """{dll name in lower case: [(ordinal or None, name or None), ...]}"""
    found = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        found[entry.dll.decode().lower()] = [
            (i.ordinal if i.import_by_ordinal else None, i.name) for i in entry.imports]
    return found


def resource(pe, type_id, name, lang=None):
    """The data of one resource, checking its language when one is given."""
    types = pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []
    for t in types:
        if t.id != type_id:
            continue
        for n in t.directory.entries:
            key = str(n.name) if n.name is not None else n.id
            if key != name:
                continue
            langs = n.directory.entries
            ids = [l.id for l in langs]
            if lang is not None and not check(ids == [lang], f"resource {type_id}/{name}: languages {ids}, want [{lang:#x}]"):
                return None
            d = langs[0].data.struct
            return pe.get_data(d.OffsetToData, d.Size)
    check(False, f"resource {type_id}/{name} missing")
    return None


def utf16z(data, pos):
    end = pos
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def parse_menu(data):
    """A MENU template as [(popup text, [(id, text, checked), ...]), ...]."""
    _, header = struct.unpack_from("<HH", data, 0)
    pos = 4 + header

    def items():
        nonlocal pos
        out = []
        while True:
            (flags,) = struct.unpack_from("<H", data, pos)
            pos += 2
            check(flags & ~(MF_CHECKED | MF_POPUP | MF_END) == 0, f"menu: unexpected flags {flags:#x}")
            if flags & MF_POPUP:
                text, pos = utf16z(data, pos)
                out.append((text, items()))
            else:
                (ident,) = struct.unpack_from("<H", data, pos)
                text, pos = utf16z(data, pos + 2)
                out.append((ident, text, bool(flags & MF_CHECKED)))
            if flags & MF_END:
                return out

    return items()


def check_menu(pe):
    data = resource(pe, RT_MENU, "MYMENU", LANG_JAPANESE)
    if data is None:
        return
    menu = parse_menu(data)
    if check(menu == [MENU], f"menu differs:\n  got  {menu}\n  want {[MENU]}"):
        # The program reads the texts through the narrow calls.
        for item in [MENU] + MENU[1]:
            text = item[0] if isinstance(item[0], str) else item[1]
            try:
                text.encode("cp932")
            except UnicodeEncodeError:
                check(False, f"menu text {text!r} has no code page 932 form")


def check_icon(pe):
    group = resource(pe, RT_GROUP_ICON, 101, LANG_JAPANESE)
    if group is None:
        return
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1, "icon group 101: not an icon group")
    sizes = []
    for i in range(count):
        w, h, colours, _, planes, bits, size, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        sizes.append((w, h, bits))
        image = resource(pe, RT_ICON, ident, LANG_JAPANESE)
        if image is None:
            continue
        _, iw, ih, _, ibits = struct.unpack_from("<IiiHH", image, 0)
        check((iw, ih, ibits, colours) == (w, 2 * h, bits, 16),
              f"icon image {ident}: {iw}x{ih} {ibits}-bit {colours} colours does not match its group entry")
    check(sorted(sizes) == [(16, 16, 4), (32, 32, 4)], f"icon group 101 holds {sizes}, want 32x32 and 16x16 at 4 bits")


def check_manifest(pe, version):
    data = resource(pe, RT_MANIFEST, 1)
    if data is None:
        return
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        check(False, f"manifest is not well-formed XML ({e}): Windows would refuse to start the program")
        return
    # Any execution level, even asInvoker, turns off file virtualization, and
    # zav.ini under Program Files must go to the user's VirtualStore.
    own = [e.get("version") for e in root.iter(f"{ASM}assemblyIdentity") if e.get("name") == "zavx"]
    # The loader refuses to start a program whose identity is not four numbers.
    check(own == [version + ".0"], f"manifest: zavx's identity version {own}, want {version}.0")
    trust = {e.tag.split("}")[-1] for e in root.iter()} & {"trustInfo", "requestedExecutionLevel"}
    check(not trust, f"manifest: {sorted(trust)} would turn off file virtualization")
    oses = {e.get("Id") for e in root.iter(f"{COMPAT}supportedOS")}
    check(oses == SUPPORTED_OS, f"manifest: supportedOS {sorted(oses)}")
    controls = [e.get("version") for e in root.iter(f"{ASM}assemblyIdentity")
                if e.get("name") == "Microsoft.Windows.Common-Controls"]
    check(controls == ["6.0.0.0"], f"manifest: Common Controls versions {controls}, want 6.0.0.0")
    settings = {e.tag.split("}")[1] for e in root.iter() if "WindowsSettings" in e.tag}
    check({"dpiAware", "dpiAwareness"} <= settings, f"manifest: DPI settings {sorted(settings)}")
    check("activeCodePage" not in settings, "manifest: activeCodePage would replace code page 932")


def check_version_info(pe, name, file_type, version):
    """One VERSIONINFO in Japanese, its strings in a Japanese Unicode block,
    and the same version in the fixed part and the strings."""
    if resource(pe, RT_VERSION, 1, LANG_JAPANESE) is None:
        return
    if not check(getattr(pe, "VS_FIXEDFILEINFO", None) and getattr(pe, "FileInfo", None),
                 f"{name}: pefile reads no version information"):
        return
    numbers = [int(n) for n in version.split(".")] + [0]
    if not check(len(numbers) == 4, f"{name}: version {version} is not three numbers"):
        return
    fixed = pe.VS_FIXEDFILEINFO[0]

    def quad(ms, ls):
        return [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]
    check(quad(fixed.FileVersionMS, fixed.FileVersionLS) == numbers,
          f"{name}: fixed FileVersion {quad(fixed.FileVersionMS, fixed.FileVersionLS)}, want {numbers}")
    check(quad(fixed.ProductVersionMS, fixed.ProductVersionLS) == numbers,
          f"{name}: fixed ProductVersion {quad(fixed.ProductVersionMS, fixed.ProductVersionLS)}, want {numbers}")
    check((fixed.FileType, fixed.FileOS, fixed.FileFlags) == (file_type, VOS_NT_WINDOWS32, 0),
          f"{name}: file type {fixed.FileType}, OS {fixed.FileOS:#x}, flags {fixed.FileFlags:#x}")
    check(fixed.FileDateMS == fixed.FileDateLS == 0, f"{name}: the version information carries a date")
    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables += info.StringTable
        elif info.Key == b"VarFileInfo":
            translations += [v.entry.get(b"Translation") for v in info.Var]
    want_block = f"{LANG_JAPANESE:04X}{CODE_PAGE_UNICODE:04X}"
    blocks = [t.LangID.decode().upper() for t in tables]
    if not check(blocks == [want_block], f"{name}: string blocks {blocks}, want [{want_block}]"):
        return
    want_translation = f"{LANG_JAPANESE:#06x} {CODE_PAGE_UNICODE:#06x}"
    check(translations == [want_translation], f"{name}: Translation {translations}, want [{want_translation}]")
    strings = {k.decode(): v.decode() for k, v in tables[0].entries.items()}
    want = {"FileDescription": DESCRIPTIONS[name], "ProductName": "zavx", "FileVersion": version,
            "ProductVersion": version, "OriginalFilename": name}
    for key, value in want.items():
        check(strings.get(key) == value, f"{name}: {key} is {strings.get(key)!r}, want {value!r}")


def check_program(path, version):
    pe = pefile.PE(path)
    image_checks(pe, "zavx.exe")
    check(pe.OPTIONAL_HEADER.Subsystem == SUBSYSTEM_WINDOWS_GUI, "zavx.exe: not a GUI program")
    check(pe.OPTIONAL_HEADER.DATA_DIRECTORY[5].Size > 0, "zavx.exe: no base relocations for ASLR")
    found = imports(pe)
    for dll in sorted(set(found) - SYSTEM_DLLS - {"zav.dll"}):
        check(False, f"zavx.exe imports {dll}, which Windows does not have")
    companion = found.get("zav.dll", [])
    check(sorted(companion) == [(2, None), (3, None)],
          f"zavx.exe imports {companion} from zav.dll, want ordinals 2 and 3 without names")
    delayed = [e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
    check("zav.dll" not in delayed, "zav.dll is delay-loaded, not bound at load")
    check_manifest(pe, version)
    check_menu(pe)
    check_icon(pe)
    check_version_info(pe, "zavx.exe", VFT_APP, version)


def check_companion(path, version):
    pe = pefile.PE(path)
    image_checks(pe, "zav.dll")
    check_version_info(pe, "zav.dll", VFT_DLL, version)
    check(pe.FILE_HEADER.Characteristics & IMAGE_FILE_DLL, "zav.dll: not a DLL")
    for dll in sorted(set(imports(pe)) - SYSTEM_DLLS):
        check(False, f"zav.dll imports {dll}, which Windows does not have")
    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if check(exports is not None, "zav.dll exports nothing"):
        found = sorted((s.ordinal, s.name) for s in exports.symbols)
        check(found == [(2, None), (3, None)], f"zav.dll exports {found}, want ordinals 2 and 3 without names")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    check_program(sys.argv[1], sys.argv[3])
    check_companion(sys.argv[2], sys.argv[3])
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("zavx.exe and zav.dll: all checks passed")


if __name__ == "__main__":
    main()
