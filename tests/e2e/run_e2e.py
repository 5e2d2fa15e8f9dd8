#!/usr/bin/env python3
"""The end-to-end suite: the windows build's zavx.exe under Wine, on a virtual
display with a taskbar, used with the mouse and the keyboard as a person uses
it. Every verdict comes from what the screen shows and what is left on disk.

    run_e2e.py --build BUILD [--arch win32|win64] [--out build/e2e]
               [--program zavx.exe] [--only 1-4,5,...] [--repeat N]

--arch win64 runs the program in a 64-bit prefix, through WoW64 as on 64-bit
Windows (default out: build/e2e-64).
"""

import argparse
import os
import random
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "seed"))
from desk import Desk, Fail, check, cp932, menu_rows, wait_for  # noqa: E402
import seed_check  # noqa: E402

MENU_ROWS = 5  # four commands, then Exit; the separator holds no text
ROW_SELECT, ROW_CREATE, ROW_SYMBOLS, ROW_SHIFT, ROW_EXIT = range(5)

SEED_LIST = [cp932("シードファイル(*.sed)"), cp932("ファイル(*.*)")]
SOURCE_LIST = [cp932("ファイル(*.*)")]
DESTINATION_LIST = [cp932("シードファイル(*.*)")]
SOURCE_TITLE = cp932("シードの元にするファイルの指定 100kb以上のファイルを指定してください")
DESTINATION_TITLE = cp932("作成するシードファイルの指定")
ERROR = b"error"
TOO_SMALL = cp932("もっとサイズの大きいファイルにしてください")
SOURCE_UNREADABLE = cp932("シードの元にするファイルを読み込めませんでした。")
DESTINATION_UNWRITABLE = cp932("シードファイルを書き込めませんでした。")
SETTINGS_UNWRITABLE = cp932("設定ファイルに書き込めません: ")
INEXACT_NAME = cp932("ファイル名かフォルダー名に、このシステムの文字コードで表せない文字があります。"
                     "別の名前を指定してください。")
STRIPPED_NAME = cp932("ファイル名かフォルダー名が、ピリオドかスペースで終わっています。別の名前を指定してください。")
CONTROL_CHARACTER = cp932("ファイル名かフォルダー名に、改行などの制御文字があります。別の名前を指定してください。")
LONG_PATH = cp932("ファイルのパスが長すぎます。もっと短いフォルダーか名前を指定してください。")

# What Explorer's Properties and the task manager show of the product's files.
DESCRIPTIONS = {"zavx.exe": "通知領域に常駐するシードファイル作成ツール", "zav.dll": "zavx の付属ライブラリ"}

# Control ids of the common file dialog.
FILE_TYPES, LOOK_IN, FILE_NAME, OK, CANCEL, YES = 0x470, 0x471, 0x47C, 1, 2, 6


def show(text):
    """Bytes of code page 932, for a readable failure message."""
    return repr(text.decode("cp932", "backslashreplace"))


# --- reading what the program left ------------------------------------------

def read_ini(path):
    """The settings file as [(section, [(key, value), ...])], bytes as stored."""
    sections = []
    with open(path, "rb") as f:
        for raw in f.read().splitlines():
            line = raw.strip()
            if not line:
                continue
            if line.startswith(b"[") and line.endswith(b"]"):
                sections.append((line[1:-1], []))
            else:
                check(sections and b"=" in line, "zav.ini has a stray line %r" % raw)
                key, value = line.split(b"=", 1)
                sections[-1][1].append((key, value))
    return sections


def ini_is(path, pairs):
    try:
        return read_ini(path) == [(b"zavx", pairs)]
    except FileNotFoundError:
        return False


def listing(folder):
    """Each entry of folder with its bytes (or, where the test closed it, its
    size and time)."""
    entries = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            entries[name] = None
            continue
        try:
            with open(path, "rb") as f:
                entries[name] = f.read()
        except PermissionError:
            st = os.stat(path)
            entries[name] = (st.st_size, st.st_mtime_ns)
    return entries


def verify_seed(seed, source, guid):
    try:
        return seed_check.verify_seed(seed, source, guid)
    except seed_check.BadSeed as e:
        raise Fail(str(e))


# --- the person at the desk ---------------------------------------------------

class Person:
    def __init__(self, desk):
        self.desk = desk
        self.retyped = 0

    def start(self, folder, exe_name="zavx.exe", before=0):
        exe = os.path.join(folder, exe_name)
        if not os.path.exists(exe):
            self.desk.install(folder, exe_name)
        proc = self.desk.launch(exe)
        wait_for(lambda: len(self.desk.state().mains) == before + 1, "the window zavx")
        self.desk.wait_icons(before + 1, "the icon in the tray")
        return proc

    def open_menu(self, icon=0):
        x, y = self.desk.icon_spot(icon)
        self.desk.click(x, y)
        st = wait_for(lambda: (lambda s: s if s.menus else None)(self.desk.state()), "the menu")
        rect = st.menus[0][1]
        self.desk.move(400, 300)  # hands off the menu: no row lit, no tooltip
        time.sleep(0.3)
        rows = wait_for(lambda: self.read_menu(rect), "the menu to be drawn", 5)
        return (x, y), rect, rows

    def read_menu(self, rect):
        try:
            rows = menu_rows(self.desk.picture(), rect)
        except Fail:
            return None
        return rows if len(rows) == MENU_ROWS else None

    def marks(self):
        _, rect, rows = self.open_menu()
        self.escape_menu(rect)
        return [m for _, m in rows]

    def escape_menu(self, rect):
        self.desk.focus_window_at(rect)
        self.desk.key("Escape")
        wait_for(lambda: not self.desk.state().menus, "the menu to close")

    def choose(self, row=None, key=None):
        """Chooses a menu item: by clicking its row, or by its access key."""
        _, rect, rows = self.open_menu()
        if key:
            self.desk.focus_window_at(rect)
            self.desk.key(key)
        else:
            self.desk.click(rect[0] + rect[2] // 3, rows[row][0])
        wait_for(lambda: not self.desk.state().menus, "the menu to close")

    def dialog(self, title=None, where=None):
        def probe():
            st = self.desk.state()
            for d in st.dialogs:
                if (title is None or d.title == title) and (where is None or where(d)):
                    return d
            return None
        return wait_for(probe, "a dialog %s" % (show(title) if title else ""))

    def no_dialog(self):
        wait_for(lambda: not self.desk.state().dialogs, "the dialogs to close")

    def enter_name(self, d, path):
        """Types path into the name field and confirms it. Like a person, it
        looks at the field first: xdotool's characters outside the keyboard
        map now and then arrive wrong, and are typed again. A name outside
        code page 932 is looked at in the field's wide text."""
        try:
            want = cp932(path)
        except UnicodeEncodeError:
            want = None

        def field():
            st = self.desk.state()
            now = st.dialog(d.title)
            edit = now and now.control(FILE_NAME, "Edit")
            if not edit:
                return False
            return edit[4] == want if want is not None else now.wide.get((FILE_NAME, "Edit")) == path
        edit = d.control(FILE_NAME, "Edit")
        check(edit, "the file dialog has no name field")
        for _ in range(3):
            self.desk.click_control(edit)
            self.desk.key("End", "shift+Home", "BackSpace")
            self.desk.type(path)
            try:
                wait_for(field, "the typed name", 3)
                break
            except Fail:
                self.retyped += 1
        else:
            raise Fail("the name field does not take %r" % path)
        self.desk.key("Return")

    def press(self, d, ident):
        button = d.control(ident, "Button")
        check(button, "dialog %s has no button %d" % (show(d.title), ident))
        self.desk.click_control(button)

    def error_box(self, want, what, screenshot=None):
        """Waits for the error box, checks its whole text and dismisses it."""
        box, text = self.message()
        check(text == want, "%s: %s" % (what, show(text)))
        if screenshot:
            self.desk.screenshot(screenshot)
        self.press(box, OK)
        self.no_dialog()

    def message(self, title=ERROR):
        d = self.dialog(title, lambda d: d.control(0xFFFF, "Static") or d.control(65535))
        return d, (d.control(0xFFFF, "Static") or d.control(65535))[4]

    def stop(self, proc):
        self.desk.inspect("close")
        code = proc.wait(timeout=20)
        check(code == 0, "the program ended with %d" % code)


# --- scenarios ---------------------------------------------------------------

def scenario_start_menu_toggles_exit(desk, p):
    """1-4: a fresh start, the menu, the toggles, Exit and a restart."""
    folder, _ = desk.folder("s1")
    proc = p.start(folder)
    st = desk.state()
    check(st.found and len(st.mains) == 1, "FindWindowA finds no window zavx")
    pid, visible, title = st.mains[0]
    check(not visible and title == b"zavx", "the window zavx is visible or misnamed")
    x, y = desk.icon_spot()
    desk.move(x - 3, y)
    desk.move(x, y)
    wait_for(lambda: b"ZAV" in desk.state().tooltips, "the tip ZAV over the icon")
    check(desk.calls(folder) == [(2, pid)], "ordinal 2 calls: %s" % desk.calls(folder))
    check(not os.path.exists(os.path.join(folder, "zav.ini")), "zav.ini exists after start")
    print("  1: hidden window, icon with tip ZAV, ordinal 2 once, no zav.ini")

    (cx, cy), rect, rows = p.open_menu()
    left, top, width, height = rect
    gap_x = max(left - cx, 0, cx - (left + width))
    gap_y = max(top - cy, 0, cy - (top + height))
    check(gap_x <= 24 and gap_y <= 24, "the menu %s is not at the cursor %s" % (rect, (cx, cy)))
    check([m for _, m in rows] == [False, False, True, True, False], "fresh marks %s" % rows)
    desk.screenshot("menu.png")
    # The corner a person looks at: the menu over the tray, for the README.
    desk.screenshot("menu-corner.png", (400, 768 - (top - 24), 1024 - 400, top - 24))
    p.escape_menu(rect)
    check(len(desk.state().mains) == 1, "Esc ended the program")
    print("  2: menu at the cursor, both options checked, Esc closes it")

    ini = os.path.join(folder, "zav.ini")
    p.choose(row=ROW_SYMBOLS)
    wait_for(lambda: ini_is(ini, [(b"Kigou", b"0")]), "Kigou=0 alone in zav.ini")
    check(p.marks() == [False, False, False, True, False], "marks after one toggle")
    p.choose(key="k")
    wait_for(lambda: ini_is(ini, [(b"Kigou", b"1")]), "Kigou=1 in zav.ini")
    p.choose(key="f")
    wait_for(lambda: ini_is(ini, [(b"Kigou", b"1"), (b"Shift", b"0")]), "Shift=0 in zav.ini")
    check(p.marks() == [False, False, True, False, False], "marks after the Shift toggle")
    print("  3: Kigou 0 then 1, Shift 0, marks follow")

    p.choose(row=ROW_EXIT)
    code = proc.wait(timeout=20)
    check(code == 0, "Exit ended the program with %d" % code)
    desk.wait_icons(0, "the icon to go")
    check(desk.calls(folder) == [(2, pid), (3, pid)], "ordinal calls: %s" % desk.calls(folder))
    desk.write_file(ini, b"[zavx]\r\nKigou=2\r\nShift=0\r\n")
    proc = p.start(folder)
    check(p.marks() == [False, False, True, False, False], "marks after restart with Kigou=2 Shift=0")
    p.stop(proc)
    print("  4: Exit: icon gone, ordinal 3 once, code 0; restart shows the stored states")


def scenario_select_seed(desk, p):
    """5: the select-seed dialog, cancelled and confirmed."""
    folder, win = desk.folder("s5")
    seeds, seeds_win = desk.folder("s5", "シード 表", "ソ の seed")
    desk.write_file(os.path.join(seeds, "my seed ソ.sed"), os.urandom(2496))
    chosen = seeds_win + "\\my seed ソ.sed"
    proc = p.start(folder)
    ini = os.path.join(folder, "zav.ini")

    p.choose(key="s")
    d = p.dialog()
    check(d.entries.get(FILE_TYPES) == SEED_LIST, "file types %s" % [show(e) for e in d.entries.get(FILE_TYPES, [])])
    check(d.control(FILE_TYPES)[4] == SEED_LIST[0], "the first file type is not the one shown")
    check(d.title not in (SOURCE_TITLE, DESTINATION_TITLE, b""), "select dialog title %s" % show(d.title))
    desk.screenshot("open-dialog.png")
    p.press(d, CANCEL)
    p.no_dialog()
    check(not os.path.exists(ini), "cancelling wrote zav.ini")

    p.choose(key="s")
    d = p.dialog()
    p.enter_name(d, chosen)
    p.no_dialog()
    wait_for(lambda: ini_is(ini, [(b"seed", cp932(chosen))]), "seed=%s in zav.ini" % chosen)
    p.stop(proc)
    print("  5: seed list first, cancel changes nothing, the chosen path stored exactly")


def create_seed(p, source_win, destination_win=None, yes=False):
    """Runs the create-seed command through both dialogs."""
    p.choose(key="m")
    d = p.dialog(SOURCE_TITLE)
    check(d.entries.get(FILE_TYPES) == SOURCE_LIST, "source types %s" % [show(e) for e in d.entries.get(FILE_TYPES, [])])
    p.enter_name(d, source_win)
    d = p.dialog(DESTINATION_TITLE)
    check(d.entries.get(FILE_TYPES) == DESTINATION_LIST, "save types %s" % [show(e) for e in d.entries.get(FILE_TYPES, [])])
    if destination_win is None:
        p.press(d, OK)
    else:
        p.enter_name(d, destination_win)
    if yes:
        prompt = p.dialog(where=lambda d: d.control(YES, "Button"))
        p.press(prompt, YES)
    return d


def scenario_create_seed(desk, p):
    """6: a seed file built from a 102400-byte source, checked independently."""
    folder, win = desk.folder("s6")
    source = random.Random(6).randbytes(102400)
    desk.write_file(os.path.join(folder, "source.bin"), source)
    proc = p.start(folder)
    p.choose(key="m")
    d = p.dialog(SOURCE_TITLE)
    check(d.entries.get(FILE_TYPES) == SOURCE_LIST, "source types %s" % [show(e) for e in d.entries.get(FILE_TYPES, [])])
    p.enter_name(d, win + "\\source.bin")
    d = p.dialog(DESTINATION_TITLE)
    check(d.entries.get(FILE_TYPES) == DESTINATION_LIST, "save types %s" % [show(e) for e in d.entries.get(FILE_TYPES, [])])
    name = d.control(FILE_NAME, "Edit")[4]
    check(name in (b"zav.sed", cp932(win + "\\zav.sed")), "the save dialog proposes %s" % show(name))
    desk.screenshot("save-dialog.png")
    p.press(d, OK)
    p.no_dialog()
    seed_path = os.path.join(folder, "zav.sed")
    wait_for(lambda: os.path.exists(seed_path) and os.path.getsize(seed_path) == 2496, "zav.sed")
    tick = verify_seed(open(seed_path, "rb").read(), source, seed_check.WINE_GUID)
    check(not os.path.exists(os.path.join(folder, "zav.ini")), "building wrote zav.ini")
    check(sorted(os.listdir(folder)) == ["source.bin", "zav-calls.log", "zav.dll", "zav.sed", "zavx.exe"],
          "files after the build: %s" % sorted(os.listdir(folder)))
    p.stop(proc)
    print("  6: 2496 bytes, all 39 records match SHA-512 of the source blocks (tick %d)" % tick)


def scenario_too_small(desk, p):
    """7: a 1000-byte source: the message, and the old seed file kept."""
    folder, win = desk.folder("s7")
    desk.write_file(os.path.join(folder, "zav.sed"), random.Random(7).randbytes(2496))
    desk.write_file(os.path.join(folder, "small.bin"), random.Random(70).randbytes(1000))
    proc = p.start(folder)
    before = listing(folder)
    create_seed(p, win + "\\small.bin", yes=True)
    p.error_box(TOO_SMALL, "the message reads", "error-box.png")
    check(listing(folder) == before, "the folder changed: %s" % sorted(set(listing(folder)) ^ set(before)))
    check(len(desk.state().mains) == 1, "the program ended")
    p.stop(proc)
    print("  7: the too-small box; zav.sed byte-identical, no other file")


def refuse_missing(p, d, win):
    """An open dialog with OFN_FILEMUSTEXIST warns about a missing name and
    stays; then it is cancelled."""
    p.enter_name(d, win + "\\missing.sed")
    warning = p.dialog(where=lambda w: w.title != d.title and w.control(0xFFFF))
    p.press(warning, OK)
    p.press(p.dialog(d.title), CANCEL)
    p.no_dialog()


def scenario_cancel(desk, p):
    """8: cancel at each dialog of the create-seed command."""
    folder, win = desk.folder("s8")
    desk.write_file(os.path.join(folder, "source.bin"), random.Random(8).randbytes(102400))
    proc = p.start(folder)
    before = listing(folder)
    p.choose(key="m")
    p.press(p.dialog(SOURCE_TITLE), CANCEL)
    p.no_dialog()
    check(listing(folder) == before, "cancelling the source dialog changed the folder")

    p.choose(key="m")
    p.enter_name(p.dialog(SOURCE_TITLE), win + "\\source.bin")
    p.press(p.dialog(DESTINATION_TITLE), CANCEL)
    p.no_dialog()
    check(listing(folder) == before, "cancelling the save dialog changed the folder")

    # After a save dialog, each open dialog still sets its own flags and
    # title: a name that does not exist is refused.
    p.choose(key="m")
    refuse_missing(p, p.dialog(SOURCE_TITLE), win)

    p.choose(key="s")
    d = p.dialog()
    name = d.control(FILE_NAME, "Edit")[4]
    check(name in (b"zav.sed", cp932(win + "\\zav.sed")), "the next dialog starts with %s" % show(name))
    check(name != b"zav.sed" or d.control(LOOK_IN)[4] == b"s8", "the next dialog is not in the program's folder")
    check(d.title not in (SOURCE_TITLE, DESTINATION_TITLE), "select dialog kept title %s" % show(d.title))
    refuse_missing(p, d, win)
    check(listing(folder) == before, "an open dialog accepted a missing file")
    p.stop(proc)
    print("  8: nothing built or written; the next dialog proposes zav.sed and checks existence")


def scenario_denied(desk, p):
    """9: an unreadable source, an unwritable folder, an unwritable zav.ini."""
    folder, win = desk.folder("s9")
    locked, locked_win = desk.folder("s9", "locked")
    good = random.Random(9).randbytes(102400)
    desk.write_file(os.path.join(folder, "good.bin"), good)
    old_seed = random.Random(90).randbytes(2496)
    ini = os.path.join(folder, "zav.ini")
    ini_text = b"[zavx]\r\nKigou=1\r\n"
    unreadable = os.path.join(folder, "unreadable.bin")
    if desk.as_other:  # root's files, closed to the program's user
        desk.write_file(unreadable, good, owner_user=False)
        os.chmod(unreadable, 0o600)
        desk.write_file(os.path.join(locked, "zav.sed"), old_seed, owner_user=False)
        os.chown(locked, 0, 0)
        os.chmod(locked, 0o755)
        desk.write_file(ini, ini_text, owner_user=False)
    else:
        desk.write_file(unreadable, good)
        os.chmod(unreadable, 0)
        desk.write_file(os.path.join(locked, "zav.sed"), old_seed)
        os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
        desk.write_file(ini, ini_text)
        os.chmod(ini, stat.S_IRUSR)
    proc = p.start(folder)
    before, locked_before = listing(folder), listing(locked)

    create_seed(p, win + "\\unreadable.bin", locked_win + "\\zav.sed", yes=True)
    p.error_box(SOURCE_UNREADABLE + b"\n" + cp932(win + "\\unreadable.bin"), "unreadable source",
                "error-unreadable.png")

    create_seed(p, win + "\\good.bin", locked_win + "\\zav.sed", yes=True)
    p.error_box(DESTINATION_UNWRITABLE + b"\n" + cp932(locked_win + "\\zav.sed"), "unwritable destination")
    check(listing(locked) == locked_before, "the locked folder changed")

    p.choose(row=ROW_SYMBOLS)
    p.error_box(SETTINGS_UNWRITABLE + cp932(win + "\\zav.ini"), "the settings message", "error-settings.png")
    check(p.marks() == [False, False, False, True, False], "the toggle did not hold for the run")
    check(listing(folder) == before, "the program folder changed")
    p.stop(proc)
    print("  9: each denial named in its box; nothing lost")


def scenario_closing_and_copies(desk, p):
    """10: a right click, a WM_CLOSE from outside, and two copies."""
    folder, _ = desk.folder("s10")
    proc = p.start(folder)
    pid = desk.state().mains[0][0]
    x, y = desk.icon_spot()
    desk.click(x, y, button=3)
    code = proc.wait(timeout=10)
    check(code == 0, "the right click ended the program with %d" % code)
    check(desk.calls(folder) == [(2, pid), (3, pid)], "calls after the right click %s" % desk.calls(folder))
    desk.wait_icons(0, "the icon to go after the right click")

    proc = p.start(folder)
    pid2 = desk.state().mains[0][0]
    check(desk.inspect("close").startswith("closed 1"), "WM_CLOSE found no window")
    check(proc.wait(timeout=10) == 0, "WM_CLOSE: exit code")
    check(desk.calls(folder)[2:] == [(2, pid2), (3, pid2)], "calls after WM_CLOSE %s" % desk.calls(folder))
    desk.wait_icons(0, "the icon to go after WM_CLOSE")

    first = p.start(folder)
    second = p.start(folder, before=1)
    check(len(desk.state().mains) == 2 and len(desk.icons()) == 2, "two copies, two windows, two icons")
    desk.inspect("close")
    check(first.wait(timeout=10) == 0 and second.wait(timeout=10) == 0, "two copies: exit codes")
    desk.wait_icons(0, "both icons to go")
    print("  10: right click and WM_CLOSE end it like Exit; two copies, two icons")


def scenario_taskbar_created(desk, p):
    """11: the icon comes back when the notification area says it restarted."""
    folder, _ = desk.folder("s11")
    proc = p.start(folder)
    desk.inspect("taskbar-created")
    time.sleep(0.5)
    check(len(desk.icons()) == 1, "the broadcast changed the icons")
    desk.inspect("drop-icon")
    desk.wait_icons(0, "the icon to be dropped")
    desk.inspect("taskbar-created")
    desk.wait_icons(1, "the icon to come back")
    x, y = desk.icon_spot()
    desk.move(x - 3, y)
    desk.move(x, y)
    wait_for(lambda: b"ZAV" in desk.state().tooltips, "the tip ZAV over the icon again")
    p.stop(proc)
    print("  11: TaskbarCreated keeps the icon and brings a dropped one back")


def scenario_japanese_folder(desk, p):
    """12: a folder and a program name holding the byte 0x5C inside a character."""
    folder, win = desk.folder("s12", "ソフト 表")
    exe = "ソフト.exe"
    desk.install(folder, exe)
    ini = os.path.join(folder, "zav.ini")
    desk.write_file(ini, b"[zavx]\r\nKigou=0\r\n")
    proc = p.start(folder, exe)
    check(p.marks() == [False, False, False, True, False], "zav.ini in the folder was not read")
    p.choose(key="f")
    wait_for(lambda: ini_is(ini, [(b"Kigou", b"0"), (b"Shift", b"0")]), "Shift=0 in the folder's zav.ini")
    p.stop(proc)
    print("  12: %s finds and writes its zav.ini" % (win + "\\" + exe))


def attributes(desk, win):
    """The DOS attributes that Wine's attrib reports for a file, as letters."""
    out = desk.run_as_user(["wine", "cmd", "/c", "attrib", win]).decode("ascii", "replace")
    line = out.strip().splitlines()[-1] if out.strip() else ""
    check(line.upper().endswith(win.upper()), "attrib printed %r" % out)
    return set(line[:len(line) - len(win)].replace(" ", "").upper())


def scenario_replace_keeps(desk, p):
    """13: replacing through the menu keeps a hidden seed file hidden and
    refuses a read-only one, which stays as it was."""
    folder, win = desk.folder("s13")
    source = random.Random(13).randbytes(102400)
    desk.write_file(os.path.join(folder, "good.bin"), source)
    hidden, readonly = os.path.join(folder, "hidden.sed"), os.path.join(folder, "readonly.sed")
    old = random.Random(130).randbytes(2496)
    desk.write_file(hidden, old)
    desk.write_file(readonly, old)
    desk.run_as_user(["wine", "cmd", "/c", "attrib", "+h", win + "\\hidden.sed"])
    desk.run_as_user(["wine", "cmd", "/c", "attrib", "+r", win + "\\readonly.sed"])
    check("H" in attributes(desk, win + "\\hidden.sed"), "attrib +h did not take")
    check("R" in attributes(desk, win + "\\readonly.sed"), "attrib +r did not take")
    proc = p.start(folder)

    create_seed(p, win + "\\good.bin", win + "\\hidden.sed", yes=True)
    p.no_dialog()
    wait_for(lambda: open(hidden, "rb").read() != old, "hidden.sed replaced")
    verify_seed(open(hidden, "rb").read(), source, seed_check.WINE_GUID)
    check("H" in attributes(desk, win + "\\hidden.sed"), "the replaced seed file is no longer hidden")

    create_seed(p, win + "\\good.bin", win + "\\readonly.sed", yes=True)
    p.error_box(DESTINATION_UNWRITABLE + b"\n" + cp932(win + "\\readonly.sed"), "read-only seed file")
    check(open(readonly, "rb").read() == old, "the read-only seed file changed")
    check("R" in attributes(desk, win + "\\readonly.sed"), "the read-only seed file lost its attribute")
    left = sorted(n for n in os.listdir(folder) if n not in ("zavx.exe", "zav.dll", "zav-calls.log"))
    check(left == ["good.bin", "hidden.sed", "readonly.sed"], "files after the builds: %s" % left)
    p.stop(proc)
    print("  13: a hidden seed file replaced stays hidden; a read-only one is refused and kept")


def scenario_onto_own_source(desk, p):
    """14: a seed file asked for onto its own source is refused with the box
    naming the path, and the source stays byte for byte."""
    folder, win = desk.folder("s14")
    source = random.Random(14).randbytes(102400)
    path = os.path.join(folder, "source.bin")
    desk.write_file(path, source)
    proc = p.start(folder)
    before = listing(folder)
    create_seed(p, win + "\\source.bin", win + "\\source.bin", yes=True)
    p.error_box(DESTINATION_UNWRITABLE + b"\n" + cp932(win + "\\source.bin"), "the source as its own seed file",
                "error-same-file.png")
    check(open(path, "rb").read() == source, "the source changed")
    check(listing(folder) == before, "the folder changed: %s" % sorted(set(listing(folder)) ^ set(before)))
    p.stop(proc)
    print("  14: the source as its own seed file: the box names it; the source kept byte for byte")


def refused_name(p, title, path, what, screenshot=None, want=INEXACT_NAME, replaces=False):
    """Types a name that would reach another file (code page 932 holds it
    only as a look-alike, or Windows drops its trailing dot or space): the
    box says why, and once it is dismissed the dialog is still open. A save
    dialog asks first whether to replace a file the name reaches."""
    p.enter_name(p.dialog(title), path)
    if replaces:
        p.press(p.dialog(where=lambda d: d.control(YES, "Button")), YES)
    box, text = p.message()
    check(text == want, "%s: the box reads %s" % (what, show(text)))
    if screenshot:
        p.desk.screenshot(screenshot)
    p.press(box, OK)
    wait_for(lambda: not p.desk.state().dialog(ERROR), "%s: the box to close" % what)
    check(p.desk.state().dialog(title) if title else p.desk.state().dialogs, "%s: the dialog closed" % what)


def scenario_inexact_names(desk, p):
    """15: names that code page 932 holds only as look-alikes (café as cafe),
    or that end in a dot or a space (cafe.bin. as cafe.bin), keep each
    dialog open with a message; no other file is read, replaced or stored."""
    folder, win = desk.folder("s15")
    source = random.Random(15).randbytes(102400)
    desk.write_file(os.path.join(folder, "source.bin"), source)
    desk.write_file(os.path.join(folder, "café.bin"), source)
    desk.write_file(os.path.join(folder, "cafe.bin"), random.Random(150).randbytes(102400))
    desk.write_file(os.path.join(folder, "cafe.sed"), random.Random(151).randbytes(2496))
    proc = p.start(folder)
    before = listing(folder)

    p.choose(key="m")
    refused_name(p, SOURCE_TITLE, win + "\\café.bin", "the source dialog")
    refused_name(p, SOURCE_TITLE, win + "\\cafe.bin.", "the source dialog, a trailing dot", want=STRIPPED_NAME)
    p.enter_name(p.dialog(SOURCE_TITLE), win + "\\source.bin")
    refused_name(p, DESTINATION_TITLE, win + "\\café.sed", "the save dialog", "inexact-name.png")
    p.press(p.dialog(DESTINATION_TITLE), CANCEL)
    p.no_dialog()

    p.choose(key="s")
    refused_name(p, None, win + "\\café.bin", "the select dialog")
    refused_name(p, None, win + "\\cafe.sed ", "the select dialog, a trailing space", "stripped-name.png",
                 want=STRIPPED_NAME)
    p.press(p.dialog(), CANCEL)
    p.no_dialog()
    check(listing(folder) == before, "the folder changed: %s" % sorted(set(listing(folder)) ^ set(before)))
    p.stop(proc)
    print("  15: café.bin, café.sed, 'cafe.bin.' and 'cafe.sed ': each dialog stays open with the message;"
          " the folder unchanged")


def scenario_quoted_names(desk, p):
    """16: a name typed in quotes, which the dialog takes without them, is
    refused like a bare one in each dialog; seed.sed is not replaced."""
    folder, win = desk.folder("s16")
    desk.write_file(os.path.join(folder, "source.bin"), random.Random(16).randbytes(102400))
    desk.write_file(os.path.join(folder, "seed.sed"), random.Random(160).randbytes(2496))
    proc = p.start(folder)
    before = listing(folder)

    p.choose(key="m")
    refused_name(p, SOURCE_TITLE, '"%s\\source.bin."' % win, "the source dialog, quoted", want=STRIPPED_NAME)
    p.enter_name(p.dialog(SOURCE_TITLE), win + "\\source.bin")
    refused_name(p, DESTINATION_TITLE, '"%s\\seed.sed "' % win, "the save dialog, quoted", want=STRIPPED_NAME,
                 replaces=True)
    refused_name(p, DESTINATION_TITLE, '"seed.sed."', "the save dialog, a quoted name", want=STRIPPED_NAME,
                 replaces=True)
    p.press(p.dialog(DESTINATION_TITLE), CANCEL)
    p.no_dialog()

    p.choose(key="s")
    refused_name(p, None, '"%s\\seed.sed."' % win, "the select dialog, quoted", want=STRIPPED_NAME)
    p.press(p.dialog(), CANCEL)
    p.no_dialog()
    check(listing(folder) == before, "the folder changed: %s" % sorted(set(listing(folder)) ^ set(before)))
    p.stop(proc)
    print("  16: quoted names ending in a dot or a space refused in each dialog; seed.sed kept")


def only_dialog(p, title, what):
    """After a second command had time to open one: the one dialog open is
    the one that was."""
    time.sleep(1.5)
    st = p.desk.state()
    check(len(st.mains) == 1, "%s: the program ended" % what)
    check([d.title for d in st.dialogs] == [title],
          "%s: the dialogs are %s" % (what, [show(d.title) for d in st.dialogs]))


def scenario_nested_commands(desk, p):
    """17: a seed command from the menu or posted while a dialog is open does
    nothing: the open dialog keeps its checks (the overwrite question, a
    missing file refused)."""
    folder, win = desk.folder("s17")
    source = random.Random(17).randbytes(102400)
    desk.write_file(os.path.join(folder, "source.bin"), source)
    old = random.Random(170).randbytes(2496)
    seed = os.path.join(folder, "old.sed")
    desk.write_file(seed, old)
    proc = p.start(folder)

    p.choose(key="m")
    p.dialog(SOURCE_TITLE)
    p.choose(key="s")
    desk.inspect("post", "40005")
    only_dialog(p, SOURCE_TITLE, "select inside the source dialog")
    p.enter_name(p.dialog(SOURCE_TITLE), win + "\\source.bin")
    d = p.dialog(DESTINATION_TITLE)
    p.choose(key="s")
    desk.inspect("post", "40005")
    desk.inspect("post", "40006")
    only_dialog(p, DESTINATION_TITLE, "select inside the save dialog")
    p.enter_name(p.dialog(DESTINATION_TITLE), win + "\\old.sed")
    prompt = p.dialog(where=lambda w: w.control(YES, "Button"))
    p.press(prompt, YES)
    p.no_dialog()
    wait_for(lambda: open(seed, "rb").read() != old, "old.sed replaced")
    verify_seed(open(seed, "rb").read(), source, seed_check.WINE_GUID)

    p.choose(key="s")
    d = p.dialog()
    p.choose(key="m")
    desk.inspect("post", "40006")
    only_dialog(p, d.title, "create inside the select dialog")
    refuse_missing(p, p.dialog(d.title), win)
    check(not os.path.exists(os.path.join(folder, "zav.ini")), "a missing file was stored")
    p.stop(proc)
    print("  17: seed commands by menu and posted inside each dialog do nothing; its checks hold")


def ended_once(desk, proc, folder, pid, what):
    code = proc.wait(timeout=20)
    check(code == 0, "%s: the program ended with %d" % (what, code))
    calls = desk.calls(folder)
    check(calls[-2:] == [(2, pid), (3, pid)] and calls.count((3, pid)) == 1, "%s: calls %s" % (what, calls))
    desk.wait_icons(0, "%s: the icon to go" % what)


def scenario_close_at_boxes(desk, p):
    """18: a close that arrives while a dialog shows a box of its own (the
    overwrite question, the hook's refusal) ends the program once the dialog
    is gone, without a crash: WM_CLOSE from outside, a right click, Exit."""
    folder, win = desk.folder("s18")
    source = random.Random(18).randbytes(102400)
    desk.write_file(os.path.join(folder, "source.bin"), source)
    seed = os.path.join(folder, "old.sed")
    old = random.Random(180).randbytes(2496)
    desk.write_file(seed, old)
    desk.write_file(os.path.join(folder, "café.bin"), source)

    proc = p.start(folder)
    pid = desk.state().mains[0][0]
    p.choose(key="m")
    p.enter_name(p.dialog(SOURCE_TITLE), win + "\\source.bin")
    p.enter_name(p.dialog(DESTINATION_TITLE), win + "\\old.sed")
    prompt = p.dialog(where=lambda w: w.control(YES, "Button"))
    check(desk.inspect("close").startswith("closed 1"), "WM_CLOSE found no window")
    time.sleep(1.5)
    st = desk.state()
    check(len(st.mains) == 1 and [d for d in st.dialogs if d.control(YES, "Button")],
          "WM_CLOSE at the overwrite question ended the program under it")
    p.press(prompt, YES)
    ended_once(desk, proc, folder, pid, "WM_CLOSE at the overwrite question")
    verify_seed(open(seed, "rb").read(), source, seed_check.WINE_GUID)

    proc = p.start(folder)
    pid = desk.state().mains[0][0]
    p.choose(key="m")
    p.enter_name(p.dialog(SOURCE_TITLE), win + "\\source.bin")
    p.enter_name(p.dialog(DESTINATION_TITLE), win + "\\café.sed")
    box, _ = p.message()
    x, y = desk.icon_spot()
    desk.click(x, y, button=3)
    time.sleep(1.5)
    check(len(desk.state().mains) == 1, "the right click at the refusal ended the program under it")
    p.press(box, OK)
    p.press(p.dialog(DESTINATION_TITLE), CANCEL)
    ended_once(desk, proc, folder, pid, "a right click at the hook's refusal")

    proc = p.start(folder)
    pid = desk.state().mains[0][0]
    p.choose(key="s")
    d = p.dialog()
    p.enter_name(d, win + "\\café.bin")
    box, _ = p.message()
    p.choose(row=ROW_EXIT)
    time.sleep(1.5)
    check(len(desk.state().mains) == 1, "Exit at the refusal ended the program under it")
    p.press(box, OK)
    p.press(p.dialog(d.title), CANCEL)
    ended_once(desk, proc, folder, pid, "Exit at the hook's refusal")
    check(not os.path.exists(os.path.join(folder, "café.sed")) and not os.path.exists(os.path.join(folder, "zav.ini")),
          "a refused name was used")
    print("  18: WM_CLOSE, a right click and Exit at a dialog's box end the program once it is gone")


def scenario_long_path(desk, p):
    """19: a path under 260 characters but over 259 bytes in code page 932,
    which the narrow dialog would hand back cut: each dialog refuses it."""
    parts = ("表" * 62, "ソ" * 62)
    folder, win = desk.folder("s19")
    deep, deep_win = desk.folder("s19", *parts)
    desk.write_file(os.path.join(folder, "source.bin"), random.Random(19).randbytes(102400))
    desk.write_file(os.path.join(deep, "s.sed"), random.Random(190).randbytes(2496))
    long_name = deep_win + "\\s.sed"
    check(len(long_name) < 260 and len(cp932(long_name)) > 259, "the path is %d characters, %d bytes"
          % (len(long_name), len(cp932(long_name))))
    proc = p.start(folder)
    before, deep_before = listing(folder), listing(deep)

    p.choose(key="s")
    refused_name(p, None, long_name, "the select dialog", "long-path.png", want=LONG_PATH)
    p.press(p.dialog(), CANCEL)
    p.no_dialog()
    p.choose(key="m")
    p.enter_name(p.dialog(SOURCE_TITLE), win + "\\source.bin")
    refused_name(p, DESTINATION_TITLE, deep_win + "\\new.sed", "the save dialog", want=LONG_PATH)
    p.press(p.dialog(DESTINATION_TITLE), CANCEL)
    p.no_dialog()
    check(listing(folder) == before and listing(deep) == deep_before, "a folder changed")
    p.stop(proc)
    print("  19: a path of %d characters and %d bytes refused in the select and save dialogs"
          % (len(long_name), len(cp932(long_name))))


def scenario_many_failed_writes(desk, p):
    """20: 4000 toggles posted at once while zav.ini cannot be written: one
    box at a time, and the program lives on."""
    folder, win = desk.folder("s20")
    ini = os.path.join(folder, "zav.ini")
    text = b"[zavx]\r\nKigou=1\r\n"
    if desk.as_other:  # root's file, closed to the program's user
        desk.write_file(ini, text, owner_user=False)
    else:
        desk.write_file(ini, text)
        os.chmod(ini, stat.S_IRUSR)
    proc = p.start(folder)
    check(desk.inspect("post", "40009", "4000").startswith("posted 4000"), "the toggles were not posted")
    boxes = 0
    while True:
        try:
            box = wait_for(lambda: p.desk.state().dialog(ERROR), "a box", 5 if boxes else 20)
        except Fail:
            break
        time.sleep(2)  # the queue drains inside the box
        st = desk.state()
        check(len(st.mains) == 1, "the program ended after %d boxes" % boxes)
        check(len([d for d in st.dialogs if d.title == ERROR]) == 1, "boxes inside boxes")
        boxes += 1
        check(boxes < 50, "a box for every toggle")
        p.press(box, OK)
        wait_for(lambda: not p.desk.state().dialog(ERROR), "the box to close")
    check(boxes >= 1, "no box for the failed writes")
    check(p.marks() == [False, False, True, True, False], "4000 toggles left the mark changed")
    check(open(ini, "rb").read() == text, "zav.ini changed")
    p.stop(proc)
    print("  20: 4000 failed toggles showed %d box(es), one at a time; the program lives on" % boxes)


def scenario_control_characters(desk, p):
    """21: a seed file whose Linux name holds line feeds, chosen in the list:
    the select dialog refuses it, and zav.ini gains no line."""
    folder, win = desk.folder("s21")
    seeds, seeds_win = desk.folder("s21", "seeds")
    desk.write_file(os.path.join(seeds, "a\nShift=0\n.sed"), random.Random(21).randbytes(2496))
    proc = p.start(folder)
    p.choose(key="s")
    d = p.dialog()
    p.enter_name(d, seeds_win)  # into the folder; the dialog stays
    listed = wait_for(lambda: (lambda now: now and now.control(1, "SysListView32"))(desk.state().dialog(d.title)),
                      "the file list")
    left, top = listed[3][0], listed[3][1]
    desk.click(left + 40, top + 10)
    wait_for(lambda: desk.state().dialog(d.title).control(FILE_NAME, "Edit")[4] not in (b"", cp932(seeds_win)),
             "the name of the file clicked")
    p.press(desk.state().dialog(d.title), OK)
    box, text = p.message()
    desk.screenshot("control-character.png")
    check(text == CONTROL_CHARACTER, "the box reads %s" % show(text))
    p.press(box, OK)
    p.press(p.dialog(d.title), CANCEL)
    p.no_dialog()
    check(not os.path.exists(os.path.join(folder, "zav.ini")), "zav.ini was written")
    p.stop(proc)
    print("  21: a name holding line feeds refused by the select dialog; no zav.ini")


def fill(folder):
    """Writes a file until the disk is full."""
    try:
        with open(os.path.join(folder, "filler"), "wb") as f:
            while True:
                f.write(b"\0" * 4096)
                f.flush()
    except OSError:  # the write that did not fit, or the close's flush of it
        pass


def scenario_full_disk(desk, p):
    """22: on a full disk Wine rewrites zav.ini in place, stops at the limit
    and reports success: the write read back is told like a failed one. The
    disk is a small tmpfs mounted on the program's folder, so as root only."""
    if os.geteuid() != 0:
        print("  22: skipped: mounting a tmpfs needs root")
        return
    folder, win = desk.folder("s22")
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755,uid=%d,gid=%d"
                    % (desk.user.pw_uid, desk.user.pw_gid), "tmpfs", folder], check=True)
    try:
        ini = os.path.join(folder, "zav.ini")
        # One page exactly, [zavx] last: a key added goes past the page.
        head, tail = b"[other]\r\nx=", b"\r\n[zavx]\r\nKigou=1\r\n"
        text = head + b"a" * (4096 - len(head) - len(tail)) + tail
        desk.write_file(ini, text)
        proc = p.start(folder)
        fill(folder)
        p.choose(key="f")
        p.error_box(SETTINGS_UNWRITABLE + cp932(win + "\\zav.ini"), "a write cut by the full disk")
        check(open(ini, "rb").read() == text, "zav.ini changed")
        os.remove(os.path.join(folder, "filler"))
        p.choose(key="f")
        wait_for(lambda: open(ini, "rb").read().endswith(b"Kigou=1\r\nShift=1\r\n"), "Shift=1 in zav.ini")
        check(not desk.state().dialog(ERROR), "a box for a write that held")
        p.stop(proc)
    finally:
        clear_desk(desk)
        subprocess.run(["umount", "-l", folder], check=False)
    print("  22: a write cut by a full disk and reported as done: the box; with room again, the key stored")


SCENARIOS = [
    ("1-4", scenario_start_menu_toggles_exit),
    ("5", scenario_select_seed),
    ("6", scenario_create_seed),
    ("7", scenario_too_small),
    ("8", scenario_cancel),
    ("9", scenario_denied),
    ("10", scenario_closing_and_copies),
    ("11", scenario_taskbar_created),
    ("12", scenario_japanese_folder),
    ("13", scenario_replace_keeps),
    ("14", scenario_onto_own_source),
    ("15", scenario_inexact_names),
    ("16", scenario_quoted_names),
    ("17", scenario_nested_commands),
    ("18", scenario_close_at_boxes),
    ("19", scenario_long_path),
    ("20", scenario_many_failed_writes),
    ("21", scenario_control_characters),
    ("22", scenario_full_disk),
]


def check_arch(desk):
    """The prefix is what it says: in a 64-bit one the program runs through
    WoW64, with SysWOW64 and "Program Files (x86)", beside a 64-bit shell that
    holds its tray icon."""
    facts = desk.wow64()
    if desk.arch == "win64":
        want = {"self": "1", "shell": "0", "syswow64": b"c:\\windows\\syswow64",
                "programfiles": b"C:\\Program Files (x86)"}
    else:
        want = {"self": "0", "shell": "0", "syswow64": b"", "programfiles": b"C:\\Program Files"}
    got = dict(facts, syswow64=facts.get("syswow64", b"").lower())
    check(got == want, "the %s prefix shows a 32-bit program %s, want %s" % (desk.arch, got, want))
    if desk.arch == "win64":
        print("e2e: 64-bit prefix: 32-bit programs run through WoW64 (%s, %s), the taskbar's explorer is 64-bit"
              % (want["syswow64"].decode(), want["programfiles"].decode()))
    else:
        print("e2e: 32-bit prefix: no WoW64 (%s)" % want["programfiles"].decode())


def project_version(root):
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        m = re.search(r"^project\(zavx VERSION ([0-9]+\.[0-9]+\.[0-9]+) ", f.read(), re.M)
    check(m, "CMakeLists.txt names no version")
    return m.group(1)


def check_version_info(desk, files, version):
    """The version information of the product's zavx.exe and zav.dll as
    Windows' own calls read it for Explorer: Japanese, Unicode, and the
    project's version."""
    folder, win = desk.folder("version")
    want_fixed = "%s.0 %s.0" % (version, version)
    for name, path in files:
        shutil.copyfile(path, os.path.join(folder, name))
        desk.own(os.path.join(folder, name))
        got = {}
        for line in desk.inspect("version", win + "\\" + name).splitlines():
            f = line.split()
            if f and f[0] == "string" and len(f) == 3:
                got[f[1]] = bytes.fromhex(f[2]).decode("utf-8") if f[2] != "-" else ""
            elif f:
                got[f[0]] = " ".join(f[1:])
        want = {"translation": "0411 04b0", "fixed": want_fixed, "FileDescription": DESCRIPTIONS[name],
                "ProductName": "zavx", "FileVersion": version, "ProductVersion": version}
        check(got == want, "%s's version information reads %s, want %s" % (name, got, want))
    print("e2e: zavx.exe and zav.dll show %s, zavx %s through the version calls (0411, Unicode)"
          % (" / ".join(DESCRIPTIONS[n] for n, _ in files), version))


def clear_desk(desk):
    """Ends whatever a failed scenario left open."""
    for proc in desk.children[1:]:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    try:
        wait_for(lambda: not desk.state().mains, "the desk to clear", 10)
    except Fail:
        desk.inspect("close")


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", required=True, help="the windows preset's build folder (tests/e2e/run.sh passes it)")
    ap.add_argument("--arch", choices=("win32", "win64"), default="win32", help="the Wine prefix's WINEARCH")
    ap.add_argument("--out", help="screenshots and logs (default: build/e2e, for win64 build/e2e-64)")
    ap.add_argument("--program", help="zavx.exe to drive (default: BUILD/app/zavx.exe)")
    ap.add_argument("--only", help="comma-separated scenario names, e.g. 1-4,6")
    ap.add_argument("--repeat", type=int, default=1, help="run the scenarios this many times")
    args = ap.parse_args()
    known = [name for name, _ in SCENARIOS]
    chosen = [name for name in args.only.split(",") if name] if args.only is not None else None
    if chosen is not None:
        unknown = [name for name in chosen if name not in known]
        if unknown:
            ap.error("--only: no scenario named %s; the scenarios are %s" % (", ".join(unknown), ", ".join(known)))
        if not chosen:
            ap.error("--only %r names no scenario; the scenarios are %s" % (args.only, ", ".join(known)))
    if args.repeat < 1:
        ap.error("--repeat: %d is not a number of runs" % args.repeat)
    args.build = os.path.abspath(args.build)
    args.out = args.out or os.path.join(root, "build", "e2e" if args.arch == "win32" else "e2e-64")
    program = os.path.abspath(args.program or os.path.join(args.build, "app", "zavx.exe"))
    companion = os.path.join(args.build, "tests", "e2e", "logging", "zav.dll")
    for path in (program, companion, os.path.join(args.build, "tests", "e2e", "zav-inspect.exe")):
        if not os.path.exists(path):
            print("e2e: %s is missing; build the windows preset first" % path)
            return 2
    # A stop from outside still takes the desk down (the finally below).
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda number, frame: sys.exit(128 + number))
    started = time.monotonic()
    desk = Desk(args.build, args.out, program, companion, args.arch)
    failures = []
    try:
        desk.start()
        print("e2e: desk ready on display :%d in %.1f s" % (desk.display, time.monotonic() - started))
        try:
            check_arch(desk)
            check_version_info(desk, [("zavx.exe", os.path.join(args.build, "app", "zavx.exe")),
                                      ("zav.dll", os.path.join(args.build, "app", "zav.dll"))],
                               project_version(root))
        except Fail as e:
            failures.append("set-up")
            print("FAIL set-up: %s" % e)
        person = Person(desk)
        for round_, (name, scenario) in ((r, s) for r in range(args.repeat) for s in SCENARIOS):
            if chosen and name not in chosen:
                continue
            desk.round = round_
            if round_:
                name = "%s.%d" % (name, round_)
            t0 = time.monotonic()
            try:
                scenario(desk, person)
                print("PASS %s (%.1f s)" % (name, time.monotonic() - t0))
            except Exception as e:  # one scenario's failure must not hide the others
                failures.append(name)
                desk.screenshot("failure-%s.png" % name)
                print("FAIL %s: %s" % (name, e))
                if not isinstance(e, Fail):
                    traceback.print_exc()
                clear_desk(desk)
        if person.retyped:
            print("e2e: a typed name arrived wrong %d times and was typed again" % person.retyped)
    finally:
        desk.stop()
    print("e2e: %s in %.1f s; screenshots in %s" % ("FAILED " + ",".join(failures) if failures else "passed",
                                                   time.monotonic() - started, desk.out))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
