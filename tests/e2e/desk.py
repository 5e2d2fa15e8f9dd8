"""The Wine desk the suite works at: a virtual display, one Wine prefix (32-
or 64-bit) and its desktop with a taskbar, the inspector, the mouse and the
keyboard.

Everything the suite learns comes from what the desk shows (the inspector's
report, screenshots) and from the files the program leaves on disk.

    desk.py icon WINDOWS_BUILD   (scripts/run.sh) prints "x y", where a person
                                 clicks the first tray icon of the desktop on
                                 $DISPLAY, in the prefix $WINEPREFIX
"""

import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time


class Fail(Exception):
    pass


def shared_name(key):
    """A name that the tests share with the scripts, from its one home,
    scripts/names.env."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "names.env")
    with open(path) as names:
        for line in names:
            name, sep, value = line.strip().partition("=")
            if sep and name == key:
                return value
    raise Fail(f"{key} is not in {path}")


def check(condition, what):
    if not condition:
        raise Fail(what)


def wait_for(probe, what, timeout=20.0, interval=0.15):
    """Polls probe() until it returns something true, and returns that."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Fail("timed out waiting for " + what)
        time.sleep(interval)


def cp932(text):
    return text.encode("cp932")


# --- the inspector's report ----------------------------------------------

def unhex(field):
    return b"" if field == "-" else bytes.fromhex(field)


class Dialog:
    def __init__(self, pid, rect, title, wide_title=""):
        self.pid, self.rect, self.title = pid, rect, title
        self.wide_title = wide_title  # the title as the system holds it (str)
        self.controls = []  # (id, class, visible, rect, text)
        self.wide = {}      # (id, class) -> the control's text as the system holds it (str)
        self.entries = {}   # combo id -> [text, ...]
        self.wide_entries = {}  # combo id -> [text as the system holds it (str), ...]

    def control(self, ident, cls=None):
        for c in self.controls:
            if c[0] == ident and (cls is None or c[1] == cls):
                return c
        return None


class State:
    def __init__(self, text):
        self.mains, self.menus, self.dialogs, self.tooltips = [], [], [], []
        self.found = False
        self.taskbar = None
        self.foreground = None
        for line in text.splitlines():
            f = line.split()
            if not f:
                continue
            kind = f[0]
            if kind == "main":
                self.mains.append((int(f[1]), f[2] == "1", unhex(f[3])))
            elif kind == "find":
                self.found = f[1] == "1"
            elif kind == "menu":
                self.menus.append((int(f[1]), tuple(map(int, f[2:6]))))
            elif kind == "dialog":
                self.dialogs.append(Dialog(int(f[1]), tuple(map(int, f[2:6])), unhex(f[6]),
                                           unhex(f[7]).decode("utf-8", "replace") if len(f) > 7 else ""))
            elif kind == "control" and self.dialogs:
                self.dialogs[-1].controls.append(
                    (int(f[1]), f[2], f[3] == "1", tuple(map(int, f[4:8])), unhex(f[8])))
                if len(f) > 9:
                    self.dialogs[-1].wide.setdefault((int(f[1]), f[2]), unhex(f[9]).decode("utf-8", "replace"))
            elif kind == "entry" and self.dialogs:
                self.dialogs[-1].entries.setdefault(int(f[1]), []).append(unhex(f[3]))
                if len(f) > 4:
                    self.dialogs[-1].wide_entries.setdefault(int(f[1]), []).append(
                        unhex(f[4]).decode("utf-8", "replace"))
            elif kind == "tooltip":
                self.tooltips.append(unhex(f[6]))
            elif kind == "foreground":
                self.foreground = (f[1], int(f[2]))
            elif kind == "taskbar" and f[1] != "none":
                self.taskbar = tuple(map(int, f[2:6]))

    def dialog(self, title=None):
        for d in self.dialogs:
            if title is None or d.title == title:
                return d
        return None


# --- pictures --------------------------------------------------------------

class Picture:
    """A screenshot as RGB bytes."""

    def __init__(self, ppm):
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        check(m and m.group(3) == b"255", "the screenshot is no 8-bit PPM")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.rgb = ppm[m.end():m.end() + self.width * self.height * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def dark(self, x, y):
        r, g, b = self.pixel(x, y)
        return r + g + b < 240


def tray_icons(picture, bar):
    """The icons in the right end of the taskbar, as (left, right) columns,
    right to left: runs of columns that differ from the bar's own colour."""
    left, top, width, height = bar
    right = left + width
    rows = range(top + 2, top + height - 2)
    columns = range(max(left, right - 240), right)
    counts = {}
    for x in columns:
        for y in rows:
            counts[picture.pixel(x, y)] = counts.get(picture.pixel(x, y), 0) + 1
    background = max(counts, key=counts.get)

    def differs(p):
        return sum(abs(a - b) for a, b in zip(p, background)) > 60

    inked = [x for x in columns if any(differs(picture.pixel(x, y)) for y in rows)]
    runs = []
    for x in inked:
        if runs and x - runs[-1][1] <= 3:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    # Wine draws a frame at the bar's right edge; it is no icon.
    runs = [r for r in runs if r[1] - r[0] >= 8]
    return [tuple(r) for r in reversed(runs)]


def menu_rows(picture, rect):
    """Reads the open popup menu as a person does: the rows of text from top
    to bottom, each with whether a check mark stands in the left margin."""
    left, top, width, height = rect
    inner = range(left + 2, left + width - 2)
    ink_columns = [x for x in inner if any(picture.dark(x, y) for y in range(top + 2, top + height - 2))]
    check(ink_columns, "the menu shows no text")
    rows = []
    for y in range(top + 2, top + height - 2):
        if any(picture.dark(x, y) for x in inner):
            if rows and y - rows[-1][1] <= 2:
                rows[-1][1] = y
            else:
                rows.append([y, y])
    # The text starts at the same column in every row; the marks lie left of it.
    starts = []
    for y0, y1 in rows:
        xs = [x for x in inner if any(picture.dark(x, y) for y in range(y0, y1 + 1))]
        starts.append(xs[0])
    text_left = max(starts)
    result = []
    for (y0, y1), start in zip(rows, starts):
        marked = start < text_left - 4
        result.append(((y0 + y1) // 2, marked))
    return result


def remove_tree(path):
    """Removes what an earlier run left, folders it closed to writes included."""
    def reopen(func, p, _):
        os.chmod(os.path.dirname(p), 0o700)
        if os.path.isdir(p) and not os.path.islink(p):
            os.chmod(p, 0o700)
        func(p)
    if os.path.lexists(path):
        shutil.rmtree(path, onerror=reopen)


# The ANSI code page Wine takes from each locale; scripts/wine.env's own is
# Japanese, 932, the program's.
LOCALES = {932: "ja_JP.UTF-8", 1252: "en_US.UTF-8", 936: "zh_CN.UTF-8"}


def wine_environment(path):
    """The NAME=VALUE lines of scripts/wine.env: every Wine run's environment."""
    with open(path) as f:
        return dict(line.rstrip("\n").split("=", 1) for line in f if re.match(r"[A-Z_]+=", line))


# --- the desk itself -------------------------------------------------------

class Desk:
    def __init__(self, wine_build, out, program, companion, arch="win32", code_page=932):
        self.arch = arch  # the prefix's WINEARCH
        self.code_page = code_page  # its ANSI code page
        self.out = os.path.abspath(out)
        self.inspector = os.path.join(wine_build, "tests", "e2e", "zav-inspect.exe")
        self.program = program
        self.companion = companion
        self.display = None
        self.xvfb = None
        self.children = []
        self.round = 0  # repeated runs work in folders of their own
        # As root a file's mode does not stop a write: Wine then runs as the
        # test user, and files that must stay closed to the program are root's.
        self.as_other = os.geteuid() == 0
        self.user = pwd.getpwnam(shared_name("ZAV_TEST_USER")) if self.as_other else pwd.getpwuid(os.geteuid())
        self.home = self.prefix = self.drive_c = self.wine_prefix_sh = None
        self.env = dict(os.environ)

    # -- set-up and teardown

    def start(self):
        remove_tree(self.out)
        os.makedirs(self.out)
        if self.as_other:
            # The build folder may sit below a folder that only root can enter
            # (/root): the test user works in a folder of its own, with copies
            # of what it runs from the build.
            self.home = tempfile.mkdtemp(prefix="zavx-e2e-", dir="/tmp")
        else:
            self.home = os.path.join(self.out, "home")
            os.makedirs(self.home)
        self.prefix = os.path.join(self.home, "prefix")
        self.drive_c = os.path.join(self.prefix, "drive_c")
        with open(os.path.join(self.out, "home.path"), "w") as f:
            f.write(self.home + "\n")
        self.own(self.out)
        self.own(self.home)
        scripts = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
        self.wine_prefix_sh = os.path.join(scripts, "wine-prefix.sh")
        if self.as_other:
            self.inspector = self.reachable_copy(self.inspector)
            self.wine_prefix_sh = self.reachable_copy(self.wine_prefix_sh)
            self.reachable_copy(os.path.join(scripts, "wine.env"))
        self.display = self.start_xvfb()
        self.env.update(wine_environment(os.path.join(scripts, "wine.env")))
        locale = LOCALES[self.code_page]
        self.env.update({"LANG": locale, "LC_ALL": locale, "ZAV_WINE_LANG": locale})
        self.env.update({
            "DISPLAY": ":%d" % self.display, "WINEPREFIX": self.prefix,
            "HOME": self.home, "USER": self.user.pw_name, "LOGNAME": self.user.pw_name,
            "WINEARCH": self.arch,
        })
        for name in ("XAUTHORITY", "WINESERVER", "WINELOADER"):
            self.env.pop(name, None)
        # The desktop named "shell" has a taskbar with the tray; crashes must
        # not stop the run with a dialog. The shell is the prefix's own
        # explorer: 64-bit in a 64-bit prefix, as on Windows.
        self.run_as_user(["bash", self.wine_prefix_sh, "--desktop", self.prefix], timeout=120)
        self.spawn(["bash", self.wine_prefix_sh, "--shell", self.prefix], self.home)
        wait_for(lambda: self.state().taskbar, "the taskbar", 30)

    def stop(self):
        for proc in self.children:
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
        if self.display is not None:
            try:
                self.run_as_user(["bash", self.wine_prefix_sh, "--stop", self.prefix], timeout=30,
                                 check_result=False)
            except Exception:
                pass
        for proc in self.children:
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()
        try:
            os.remove(os.path.join(self.out, "xvfb.pid"))
        except FileNotFoundError:
            pass
        self.remove_server_folder()
        if self.as_other and self.home:
            remove_tree(self.home)
            os.remove(os.path.join(self.out, "home.path"))

    def remove_server_folder(self):
        """Wine keeps the socket of a prefix's server in a new folder under
        /tmp and names it in the prefix; the suite's prefix is made for one
        run, so the folder goes with it."""
        try:
            with open(os.path.join(self.prefix, "wineserver")) as f:
                name = f.read().strip()
        except (OSError, TypeError):
            return
        if not re.fullmatch(r"wine-[A-Za-z0-9]{6}", name):
            return
        folder = os.path.join(self.env.get("TMPDIR") or "/tmp", name)
        if os.path.isdir(folder) and os.stat(folder).st_uid == self.user.pw_uid:
            shutil.rmtree(folder, ignore_errors=True)

    def start_xvfb(self):
        """Starts Xvfb on a display it picks itself and returns the number.
        Xvfb writes the number once it accepts connections, so two suites
        started together never race for one display."""
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                pass_fds=(write_end,))
        finally:
            os.close(write_end)
        with open(os.path.join(self.out, "xvfb.pid"), "w") as f:
            f.write("%d\n" % self.xvfb.pid)
        number = b""
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            end = time.monotonic() + 10
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([pipe], [], [], max(0.0, end - time.monotonic()))
                chunk = pipe.read(16) if ready else b""
                if not chunk:
                    raise Fail("Xvfb did not start (exit %s)" % self.xvfb.poll())
                number += chunk
        return int(number)

    # -- running things as the test user

    def as_user(self, argv):
        if not self.as_other:
            return argv
        return ["setpriv", "--reuid=%d" % self.user.pw_uid, "--regid=%d" % self.user.pw_gid,
                "--clear-groups"] + argv

    def reachable_copy(self, path):
        copy = os.path.join(self.home, os.path.basename(path))
        shutil.copyfile(path, copy)
        os.chmod(copy, 0o755)
        return copy

    def own(self, path):
        if self.as_other:
            os.chown(path, self.user.pw_uid, self.user.pw_gid)

    def run_as_user(self, argv, timeout=30, cwd=None, check_result=True):
        proc = subprocess.run(self.as_user(argv), env=self.env, cwd=cwd or self.home,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
        if check_result and proc.returncode != 0:
            raise Fail("%s ended with %d" % (" ".join(argv), proc.returncode))
        return proc.stdout

    def spawn(self, argv, cwd):
        proc = subprocess.Popen(self.as_user(argv), env=self.env, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)
        self.children.append(proc)
        return proc

    # -- the program's folders

    def folder(self, *parts):
        """A new folder below C:\\e2e, owned by the test user; returns
        (unix path, windows path)."""
        path = os.path.join(self.drive_c, "e2e%s" % (self.round or ""), *parts)
        os.makedirs(path)
        p = path
        while p != self.drive_c:
            self.own(p)
            p = os.path.dirname(p)
        return path, self.windows_path(path)

    def windows_path(self, unix_path):
        rel = os.path.relpath(unix_path, self.drive_c)
        return "C:\\" + rel.replace("/", "\\")

    def install(self, folder, exe_name="zavx.exe"):
        """Puts the program and the logging companion into folder."""
        exe = os.path.join(folder, exe_name)
        shutil.copyfile(self.program, exe)
        shutil.copyfile(self.companion, os.path.join(folder, "zav.dll"))
        self.own(exe)
        self.own(os.path.join(folder, "zav.dll"))
        return exe

    def write_file(self, path, data, owner_user=True):
        with open(path, "wb") as f:
            f.write(data)
        if owner_user:
            self.own(path)

    def launch(self, exe):
        folder = os.path.dirname(exe)
        return self.spawn(["wine", self.windows_path(exe)], folder)

    @staticmethod
    def calls(folder):
        """The companion calls logged in folder: a list of (ordinal, pid)."""
        try:
            with open(os.path.join(folder, "zav-calls.log")) as f:
                return [tuple(map(int, line.split())) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    # -- what the screen shows

    def state(self):
        return State(self.run_as_user(["wine", self.inspector, "state"], timeout=30).decode("ascii"))

    def wow64(self):
        """What the inspector, a 32-bit program like zavx, is told of its
        system: {"self": "0"/"1", "shell": "0"/"1"/"none", "syswow64": bytes,
        "programfiles": bytes}."""
        facts = {}
        for line in self.inspect("wow64").splitlines():
            f = line.split()
            if len(f) == 2:
                facts[f[0]] = unhex(f[1]) if f[0] in ("syswow64", "programfiles") else f[1]
        return facts

    def inspect(self, command, *args):
        return self.run_as_user(["wine", self.inspector, command] + list(args), timeout=30,
                                check_result=False).decode("ascii")

    def picture(self):
        ppm = subprocess.run(["import", "-display", ":%d" % self.display, "-window", "root", "-depth", "8", "ppm:-"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
        return Picture(ppm)

    def screenshot(self, name, crop=None):
        path = os.path.join(self.out, name)
        argv = ["import", "-display", ":%d" % self.display, "-window", "root"]
        if crop:
            argv += ["-crop", "%dx%d+%d+%d" % crop, "+repage"]
        subprocess.run(argv + [path], check=True, env=self.env)
        return path

    def icons(self):
        bar = wait_for(lambda: self.state().taskbar, "the taskbar", 10)
        return tray_icons(self.picture(), bar)

    def icon_spot(self, index=0):
        """Where a person clicks an icon: the middle of its columns, halfway
        up the taskbar."""
        icons = self.icons()
        check(len(icons) > index, "the tray shows %d icons" % len(icons))
        left, right = icons[index]
        bar = self.state().taskbar
        return (left + right) // 2, bar[1] + bar[3] // 2

    def wait_icons(self, count, what, timeout=20.0):
        found = []

        def probe():
            found[:] = self.icons()
            return len(found) == count
        wait_for(probe, what, timeout)
        return found

    # -- the person's hands

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def move(self, x, y):
        self.xdo("mousemove", x, y)

    def click(self, x, y, button=1):
        self.xdo("mousemove", x, y, "click", button)

    def click_control(self, control):
        _, _, _, (x, y, w, h), _ = control
        self.click(x + w // 2, y + h // 2)

    def focus_window_at(self, rect):
        """Gives the X window showing rect the keyboard, as a window manager
        would for the window under the user's hands. Without a window manager
        nothing else does it for a popup menu."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, check=True).stdout.decode("utf-8", "replace")
        want = "%dx%d+%d+%d" % (rect[2], rect[3], rect[0], rect[1])
        for line in tree.splitlines():
            m = re.match(r"\s*(0x[0-9a-f]+) .*\s(\d+x\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$", line)
            if m and "%s+%s+%s" % (m.group(2), m.group(3), m.group(4)) == want:
                self.xdo("windowfocus", m.group(1))
                return
        raise Fail("no X window shows %s" % want)

    def key(self, *names):
        self.xdo("key", "--delay", 40, *names)

    def type(self, text):
        self.xdo("type", "--delay", 40, text)


def main(argv):
    """The desk that scripts/run.sh set up, seen through the same inspector."""
    if len(argv) != 3 or argv[1] != "icon":
        raise SystemExit("usage: desk.py icon WINDOWS_BUILD")
    desk = Desk(argv[2], ".", None, None)
    desk.as_other = False  # the program runs as whoever started it
    desk.user = pwd.getpwuid(os.geteuid())
    desk.home = os.getcwd()
    desk.display = int(os.environ["DISPLAY"].lstrip(":").split(".")[0])
    try:
        desk.wait_icons(1, "the icon in the tray", 30)
        print("%d %d" % desk.icon_spot())
    except Fail as e:
        raise SystemExit("desk.py: " + str(e))


if __name__ == "__main__":
    import sys
    main(sys.argv)

