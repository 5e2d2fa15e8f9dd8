#!/usr/bin/env python3
"""How `zav-seed build` replaces a seed file, seen from outside: builds killed
at random moments, a reader polling the seed file while it is replaced,
builds racing for one seed file, builds through several views of one folder,
and (under Wine) what the replaced file keeps, storage that fails a step,
files of two file systems with one inode number and a source past 4 GiB.

    zav_seed_replace_test.py [--wine [--dacl-tool ZAV_DACL] [--beside HOST_ZAV_SEED]
                             [--second-prefix]] [--kills N] ZAV_SEED
    zav_seed_replace_test.py --serve-mirror WAY FOLDER MOUNT

With --wine, ZAV_SEED is the Windows build, run by `wine` with the caller's
WINEPREFIX and WINEDEBUG (the windows tests' Wine server stays up meanwhile).
Every case works in a scratch folder of its own under /tmp, removed at the end;
each failure says which case and run, and what it found.
"""

import argparse
import ctypes
import errno
import os
import random
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seed_check import WINE_GUID, BadSeed, verify_seed  # noqa: E402

SEED_SIZE = 2496
# Every build that replaced its own source, which no case may see.
REPLACED_SOURCES = []
SEED = "zav.sed"
SOURCE = "source.bin"


def shared_name(key):
    """A name that the tests share with the scripts, from its one home,
    scripts/names.env."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "names.env")
    with open(path) as names:
        for line in names:
            name, sep, value = line.strip().partition("=")
            if sep and name == key:
                return value
    raise KeyError(f"{key} is not in {path}")


class Failures:
    def __init__(self):
        self.lines = []

    def add(self, case, what):
        self.lines.append("%s: %s" % (case, what))
        print("FAIL %s: %s" % (case, what), flush=True)


def host_guid():
    """The GUID text the host build makes of /etc/machine-id."""
    with open("/etc/machine-id") as f:
        h = f.read().strip()[:32].upper()
    return ("{%s-%s-%s-%s-%s}" % (h[:8], h[8:12], h[12:16], h[16:20], h[20:])).encode()


class Tool:
    def __init__(self, path, wine, prefix=None):
        self.path = os.path.abspath(path)
        self.wine = wine
        self.guid = WINE_GUID if wine else host_guid()
        # Another Wine prefix than the caller's, with a server of its own.
        self.env = dict(os.environ, WINEPREFIX=prefix) if prefix else None

    def name_of(self, path):
        """An absolute path as the program is given it: under Wine, on drive Z:."""
        return "Z:" + path.replace("/", "\\") if self.wine else path

    def argv(self, *args):
        return (["wine", self.path] if self.wine else [self.path]) + list(args)

    def start(self, folder, *args, output=subprocess.DEVNULL):
        # Under Wine the process started is the Windows program's own: the
        # launcher script and the loader exec, keeping the process id. Its
        # output goes to a file, not a pipe: a Wine server that it starts
        # would hold a pipe open long after the program has gone.
        return subprocess.Popen(self.argv(*args), cwd=folder, stdin=subprocess.DEVNULL,
                                stdout=output, stderr=output, env=self.env)

    def build(self, folder, source=SOURCE, destination=SEED):
        # The source held open through the build: should it lose its last
        # name meanwhile, the build has replaced it, whatever it said.
        host_source = source[2:].replace("\\", "/") if source.startswith("Z:") else source
        try:
            held = os.open(os.path.join(folder, host_source), os.O_RDONLY | os.O_NONBLOCK)
        except OSError:
            held = None
        try:
            proc, output = self.start_logged(folder, source, destination)
            rc, text = self.finish(proc, output)
            if held is not None and os.fstat(held).st_nlink == 0:
                REPLACED_SOURCES.append("%s from %s: exit %d, %r" % (destination, source, rc, text))
            return rc, text
        finally:
            if held is not None:
                os.close(held)

    def start_logged(self, folder, source=SOURCE, destination=SEED):
        output = tempfile.TemporaryFile()
        return self.start(folder, "build", source, destination, output=output), output

    @staticmethod
    def finish(proc, output, timeout=300):
        """The exit code and the output, as text with plain line ends."""
        rc = proc.wait(timeout=timeout)
        output.seek(0)
        text = output.read().replace(b"\r\n", b"\n").decode("utf-8", "backslashreplace")
        output.close()
        return rc, text


def entries(folder):
    return sorted(os.listdir(folder))


def what_is(path, old, source, guid):
    """'old', 'new', or a description of what lies at path instead."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return "missing"
    if data == old:
        return "old"
    try:
        verify_seed(data, source, guid)
    except BadSeed as e:
        return "partial or foreign (%s)" % e
    return "new"


def lay_out(tag, rng):
    """A scratch folder with a source of 102400 random bytes: (folder, source)."""
    folder = tempfile.mkdtemp(prefix="zav-replace-%s-" % tag, dir="/tmp")
    source = rng.randbytes(102400)
    with open(os.path.join(folder, SOURCE), "wb") as f:
        f.write(source)
    return folder, source


def take_leftovers(folder):
    """Removes and names whatever lies beside the source and the seed file."""
    left = [n for n in entries(folder) if n not in (SOURCE, SEED)]
    for name in left:
        os.remove(os.path.join(folder, name))
    return left


def calibrate(tool, folder):
    """The median time of a whole build, unkilled, for the kills' delays."""
    times = []
    for _ in range(5):
        t0 = time.monotonic()
        rc, text = tool.build(folder)
        times.append(time.monotonic() - t0)
        if rc != 0:
            raise SystemExit("calibration build failed with %d: %s" % (rc, text.strip()))
    return statistics.median(times)


# The temporary's full name; the shortened near-limit forms never occur here.
TEMPORARY = re.compile(r"\.zav-[0-9a-f]{8}\.tmp")


def what_is_left(path, source, guid):
    """'empty', 'whole', or a description of a leftover that is neither."""
    with open(path, "rb") as f:
        data = f.read()
    if not data:
        return "empty"
    return "whole" if what_is(path, None, source, guid) == "new" else "%d bytes, not a seed" % len(data)


def leftovers_settled(tool, folder, source):
    """What is left beside the seed file once the kill has taken effect, with
    each file's mode. Under Wine the server closes a killed process's handles,
    and so removes a temporary that still has its delete disposition, a moment
    after the process is gone: what is left counts once it has stayed the same
    for half a second, or after three seconds."""
    def listing():
        left = {}
        for name in entries(folder):
            if name in (SOURCE, SEED):
                continue
            path = os.path.join(folder, name)
            try:
                left[name] = (what_is_left(path, source, tool.guid), os.stat(path).st_mode & 0o7777)
            except FileNotFoundError:
                pass
        return left
    left = listing()
    if not tool.wine:
        return left
    end = time.monotonic() + 3
    stable_since = time.monotonic()
    while time.monotonic() < end and time.monotonic() - stable_since < 0.5:
        time.sleep(0.02)
        now = listing()
        if now != left:
            left, stable_since = now, time.monotonic()
    return left


def case_kills(tool, kills, failures, rng):
    """Killed at random moments: the seed file is always the old one or a whole
    new one; beside it at most a temporary of the full name, empty or a whole
    seed (mode 0600 on the host), which the next build leaves as it is. At the
    end one clean build leaves nothing but the seed file."""
    case = "killed builds"
    folder, source = lay_out("kill", rng)
    try:
        seed = os.path.join(folder, SEED)
        span = calibrate(tool, folder)
        found = {"old": 0, "new": 0}
        kinds = {"empty": 0, "whole": 0}
        for run in range(kills):
            old = rng.randbytes(SEED_SIZE)
            with open(seed, "wb") as f:
                f.write(old)
            proc = tool.start(folder, "build", SOURCE, SEED)
            if tool.wine and run % 2:
                # Wine's start-up takes most of a run: every other kill waits
                # for the temporary file to show and comes within 3 ms of it.
                moment = "after its temporary showed"
                end = time.monotonic() + 10 * span
                while proc.poll() is None and time.monotonic() < end and not any(
                        n not in (SOURCE, SEED) for n in os.listdir(folder)):
                    pass
                delay = rng.uniform(0, 0.003)
            else:
                # From the start of the process to a little past its usual end.
                moment = "after its start"
                delay = rng.uniform(0, 1.2 * span)
            time.sleep(delay)
            proc.send_signal(signal.SIGKILL)
            proc.wait(timeout=60)
            when = "run %d, killed %.2f ms %s" % (run, delay * 1e3, moment)
            outcome = what_is(seed, old, source, tool.guid)
            if outcome in found:
                found[outcome] += 1
            else:
                failures.add(case, "%s: the seed file is %s" % (when, outcome))
            left = leftovers_settled(tool, folder, source)
            if not left:
                continue
            print("  %s, left %s" % (when, left), flush=True)
            # Linux has no call that puts an unnamed file in place of a name,
            # nor Windows one that creates a file already going with its
            # handle: a kill between naming or creating the temporary and the
            # rename leaves it, empty or whole. Anything else is a fault.
            for name, (kind, mode) in left.items():
                if TEMPORARY.fullmatch(name) and kind in kinds and (tool.wine or mode == 0o600):
                    kinds[kind] += 1
                else:
                    failures.add(case, "%s: left beside the seed file: %s, %s, mode %o"
                                 % (when, name, kind, mode))
            # No build removes what another left.
            kept = {n: open(os.path.join(folder, n), "rb").read() for n in left}
            rc, text = tool.build(folder)
            after = {n: open(os.path.join(folder, n), "rb").read()
                     for n in entries(folder) if n not in (SOURCE, SEED)}
            if rc != 0 or after != kept:
                failures.add(case, "%s: the next build exited %d (%r) and left %s, not %s"
                             % (when, rc, text, sorted(after), sorted(kept)))
            take_leftovers(folder)
        rc, text = tool.build(folder)
        if rc != 0 or entries(folder) != sorted([SOURCE, SEED]):
            failures.add(case, "the clean build at the end exited %d (%r) and left %s"
                         % (rc, text, entries(folder)))
        print("%s: %d kills over %.1f ms builds: old seed %d, new seed %d; temporaries left"
              " %d empty, %d whole, each kept by the next build"
              % (case, kills, span * 1e3, found["old"], found["new"], kinds["empty"], kinds["whole"]),
              flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_leftovers(tool, failures, rng):
    """A build removes nothing beside the seed file, whatever its name: a
    temporary's full name (a killed build's, or the user's own file), other
    forms, links and folders all stay as they were. A user's seed file of the
    temporary's name is replaced like any other."""
    case = "leftovers"
    folder, source = lay_out("left", rng)
    try:
        path = lambda name: os.path.join(folder, name)  # noqa: E731
        small = rng.randbytes(SEED_SIZE)
        for name, data in ((".zav-0badf00d.tmp", small), (".zav-1badf00d.tmp", b""),
                           (".zav-2badf00d.tmp", small + b"!"), (".ZAV-3BADF00D.tmp", small),
                           ("0badf00d", small), (SEED + ".4badf00d.tmp", small),
                           (".zav-5badf00d.tmp.old", small), (".zav-6badf00d.tmp", small),
                           ("small", b"")):
            with open(path(name), "wb") as f:
                f.write(data)
        os.link(path(".zav-6badf00d.tmp"), path("second-name"))
        os.symlink("small", path(".zav-7badf00d.tmp"))
        os.symlink(".zav-0badf00d.tmp", path("link-to-a-temporary"))
        os.mkdir(path(".zav-8badf00d.tmp"))
        before = {n: open(path(n), "rb").read() if os.path.isfile(path(n)) else None
                  for n in entries(folder)}
        rc, text = tool.build(folder)
        after = {n: open(path(n), "rb").read() if os.path.isfile(path(n)) else None
                 for n in entries(folder)}
        expected = dict(before)
        expected[SEED] = after.get(SEED)
        if rc != 0 or what_is(path(SEED), None, source, tool.guid) != "new":
            failures.add(case, "the build exited %d (%r)" % (rc, text))
        if after != expected or not os.path.islink(path(".zav-7badf00d.tmp")):
            failures.add(case, "removed %s, changed %s; expected to touch none"
                         % (sorted(set(before) - set(after)),
                            sorted(n for n in after if n in before and after[n] != before[n])))
        # The user's own seed file under a temporary's name.
        mine = ".zav-0123abcd.tmp"
        rc, text = tool.build(folder, destination=mine)
        if rc != 0 or what_is(path(mine), None, source, tool.guid) != "new":
            failures.add(case, "building %s exited %d (%r)" % (mine, rc, text))
        print("%s: %d names beside the seed file, none removed" % (case, len(before) - 1),
              flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def poll(path, stop):
    """The reader: opens and reads path until stop is readable; returns the
    number of reads, of misses and of reads that were not SEED_SIZE bytes."""
    reads = misses = short = 0
    while True:
        for _ in range(64):
            try:
                with open(path, "rb") as f:
                    if len(f.read()) != SEED_SIZE:
                        short += 1
            except FileNotFoundError:
                misses += 1
            reads += 1
        if select.select([stop], [], [], 0)[0]:
            return reads, misses, short


def case_reader(tool, replaces, failures, rng):
    """A reader polling the seed file while it is replaced never finds it
    missing or partial. The reader is this Linux process on the Unix path:
    Wine's file calls land on the same Unix files, so it sees what a Windows
    reader would, many times more often, and it takes no Windows share lock
    that could refuse the build's rename (a different outcome, not this one)."""
    case = "reader during replaces"
    folder, _ = lay_out("read", rng)
    try:
        seed = os.path.join(folder, SEED)
        with open(seed, "wb") as f:
            f.write(rng.randbytes(SEED_SIZE))
        stop_r, stop_w = os.pipe()
        result_r, result_w = os.pipe()
        pid = os.fork()
        if pid == 0:
            os.close(stop_w)
            os.close(result_r)
            counts = poll(seed, stop_r)
            os.write(result_w, (" ".join(map(str, counts))).encode())
            os._exit(0)
        os.close(stop_r)
        os.close(result_w)
        try:
            for run in range(replaces):
                rc, text = tool.build(folder)
                if rc != 0:
                    failures.add(case, "replace %d: exit %d, %r" % (run, rc, text))
        finally:
            os.close(stop_w)
            with os.fdopen(result_r, "rb") as r:
                answer = r.read().decode()
            os.waitpid(pid, 0)
        reads, misses, short = map(int, answer.split())
        print("%s: %d replaces, %d reads, %d missing, %d not %d bytes"
              % (case, replaces, reads, misses, short, SEED_SIZE), flush=True)
        if misses or short:
            failures.add(case, "%d of %d reads found the seed file missing, %d found it not %d bytes"
                         % (misses, reads, short, SEED_SIZE))
        if reads < replaces:
            failures.add(case, "the reader read only %d times" % reads)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_race(tool, builders, rounds, failures, rng):
    """Builds racing for one seed file: each succeeds silently or fails with
    one line naming the seed file; one whole seed file is left, nothing else.
    Under Wine a build's rename waits a moment for a name that another build
    holds open, and says the file is busy when it waited in vain."""
    case = "racing builds"
    folder, source = lay_out("race", rng)
    try:
        seed = os.path.join(folder, SEED)
        succeeded = idle = 0
        reasons = {}
        for round_ in range(rounds):
            old = rng.randbytes(SEED_SIZE)
            with open(seed, "wb") as f:
                f.write(old)
            started = [tool.start_logged(folder) for _ in range(builders)]
            round_succeeded = 0
            for n, (proc, output) in enumerate(started):
                rc, text = tool.finish(proc, output)
                if rc == 0 and not text:
                    round_succeeded += 1
                    continue
                lines = text.splitlines()
                # The name is quoted as coreutils quote it.
                found = len(lines) == 1 and re.fullmatch(
                    r"zav-seed: cannot write '?%s'?: (.+)" % re.escape(SEED), lines[0])
                if rc != 1 or not found:
                    failures.add(case, "round %d, build %d: exit %s, output %r" % (round_, n, rc, text))
                else:
                    reasons[found.group(1)] = reasons.get(found.group(1), 0) + 1
            # After any success a new seed file; after none, the old one.
            outcome = what_is(seed, old, source, tool.guid)
            if outcome != ("new" if round_succeeded else "old"):
                failures.add(case, "round %d: %d builds succeeded, and the seed file is %s"
                             % (round_, round_succeeded, outcome))
            succeeded += round_succeeded
            idle += not round_succeeded
            left = take_leftovers(folder)
            if left:
                failures.add(case, "round %d: left beside the seed file: %s" % (round_, left))
        print("%s: %d rounds of %d at once, %d succeeded; failed: %s"
              % (case, rounds, builders, succeeded, reasons or "none"), flush=True)
        if idle == rounds:
            failures.add(case, "no build of any round succeeded")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def case_views(case, views, rounds, failures, rng):
    """Builds of one seed file at once through several views of its folder
    (another mount of it, Linux beside Wine, two Wine prefixes), where no lock
    or sharing check reaches from one view to the other: every build
    succeeds, since none touches a file it did not make. views: (label, tool,
    the folder as that view shows it)."""
    folder, source = lay_out("views", rng)
    try:
        seed = os.path.join(folder, SEED)
        builds = 0
        for round_ in range(rounds):
            started = [(label, tool, tool.start_logged(view(folder)))
                       for label, tool, view in views for _ in range(2)]
            for label, tool, (proc, output) in started:
                rc, text = tool.finish(proc, output)
                builds += 1
                if rc != 0 or text:
                    failures.add(case, "round %d, %s: exit %s, output %r" % (round_, label, rc, text))
            if all(what_is(seed, None, source, tool.guid) != "new" for _, tool, _ in views):
                failures.add(case, "round %d: the seed file is not a whole new one" % round_)
            left = take_leftovers(folder)
            if left:
                failures.add(case, "round %d: left beside the seed file: %s" % (round_, left))
        print("%s: %d builds in %d rounds, through %s" % (case, builds, rounds,
              " and ".join(label for label, _, _ in views)), flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def mirror_missing(case):
    """Says so when no FUSE mirror can be made here."""
    if shutil.which("bindfs") and os.path.exists("/dev/fuse") and os.geteuid() == 0:
        return False
    print("%s: skipped (needs root, bindfs and /dev/fuse)" % case, flush=True)
    return True


def own_mirror_missing(case):
    """Says so when the test's own mirror cannot be made here: it needs what
    bindfs does, and libfuse3."""
    if mirror_missing(case):
        return True
    try:
        ctypes.CDLL("libfuse3.so.3")
    except OSError:
        print("%s: skipped (no libfuse3)" % case, flush=True)
        return True
    return False


def case_mirror(tool, failures, rng):
    """The folder through a FUSE mirror (bindfs, which makes no unnamed files)
    beside the folder itself."""
    case = "a mirror beside its folder"
    if mirror_missing(case):
        return
    mirror = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
    mounted = []

    def view(folder):
        if not mounted:
            subprocess.run(["bindfs", folder, mirror], check=True)
            mounted.append(folder)
        return mirror
    try:
        case_views(case, [("the folder", tool, lambda f: f), ("its mirror", tool, view)],
                   20, failures, rng)
    finally:
        if mounted:
            subprocess.run(["umount", mirror], check=False)
        os.rmdir(mirror)


def case_mirror_source(tool, failures, rng):
    """The source through a FUSE mirror of its folder, which shows it under
    another device and inode, as the destination, and the source through the
    mirror with the destination direct: each refused as the source itself,
    which stays byte for byte as it was, with nothing beside it."""
    case = "the source through a mirror"
    if mirror_missing(case):
        return
    folder, source = lay_out("mirror-source", rng)
    mirror = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
    try:
        subprocess.run(["bindfs", folder, mirror], check=True)
        try:
            through = tool.name_of(os.path.join(mirror, SOURCE))
            for what, src, dst in (("to the mirror", SOURCE, through),
                                   ("from the mirror", through, SOURCE)):
                rc, text = tool.build(folder, src, dst)
                if rc != 1 or "are the same file" not in text:
                    failures.add(case, "%s: exit %d, output %r" % (what, rc, text))
                with open(os.path.join(folder, SOURCE), "rb") as f:
                    changed = f.read() != source
                if changed:
                    failures.add(case, "%s: the source was changed" % what)
                    with open(os.path.join(folder, SOURCE), "wb") as f:
                        f.write(source)  # for the other direction
                if entries(folder) != [SOURCE]:
                    failures.add(case, "%s: the folder holds %s" % (what, entries(folder)))
        finally:
            subprocess.run(["umount", mirror], check=False)
        print("%s: a build each way" % case, flush=True)
    finally:
        os.rmdir(mirror)
        shutil.rmtree(folder, ignore_errors=True)


class Timespec(ctypes.Structure):
    _fields_ = [("sec", ctypes.c_int64), ("nsec", ctypes.c_int64)]


class Stat(ctypes.Structure):
    """struct stat of x86-64 Linux."""
    _fields_ = [("dev", ctypes.c_uint64), ("ino", ctypes.c_uint64), ("nlink", ctypes.c_uint64),
                ("mode", ctypes.c_uint32), ("uid", ctypes.c_uint32), ("gid", ctypes.c_uint32),
                ("pad", ctypes.c_int32), ("rdev", ctypes.c_uint64), ("size", ctypes.c_int64),
                ("blksize", ctypes.c_int64), ("blocks", ctypes.c_int64), ("atim", Timespec),
                ("mtim", Timespec), ("ctim", Timespec), ("reserved", ctypes.c_int64 * 3)]


def serve_mirror(way, real, mount):
    """A FUSE mirror of the folder real at mount, through libfuse3, that lies
    in one way, as mirrors over SFTP and the like and network mounts do:
    "round:UNIT" shows every time cut to a multiple of UNIT nanoseconds (none
    at all for 0), read-only; "own-numbers" shows FUSE's own inode numbers;
    "close-fails" loses what was written to a file
    when it is closed (empties it) and reports EIO there; "fsync-fails"
    fails every flush to the disk with EIO; "no-inode" numbers every file 0.
    Runs until unmounted."""
    fuse = ctypes.CDLL("libfuse3.so.3")
    text, pointer, size_t, off_t = ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int64
    c_int, c_uint = ctypes.c_int, ctypes.c_uint
    kinds = {
        "getattr": (text, ctypes.POINTER(Stat), pointer), "readlink": (text, pointer, size_t),
        "unlink": (text,), "rename": (text, text, c_uint), "link": (text, text),
        "chmod": (text, c_uint, pointer), "chown": (text, c_uint, c_uint, pointer),
        "truncate": (text, off_t, pointer), "open": (text, pointer),
        "read": (text, ctypes.POINTER(ctypes.c_char), size_t, off_t, pointer),
        "write": (text, ctypes.POINTER(ctypes.c_char), size_t, off_t, pointer),
        "flush": (text, pointer), "release": (text, pointer), "fsync": (text, c_int, pointer),
        "readdir": (text, pointer, pointer, off_t, pointer, c_int),
        "create": (text, c_uint, pointer), "utimens": (text, pointer, pointer)}
    filler_type = ctypes.CFUNCTYPE(c_int, pointer, text, pointer, off_t, c_int)
    # struct fuse_operations up to utimens, in its order.
    names = ["getattr", "readlink", "mknod", "mkdir", "unlink", "rmdir", "symlink", "rename",
             "link", "chmod", "chown", "truncate", "open", "read", "write", "statfs", "flush",
             "release", "fsync", "setxattr", "getxattr", "listxattr", "removexattr", "opendir",
             "readdir", "releasedir", "fsyncdir", "init", "destroy", "access", "create", "lock",
             "utimens"]
    types = {n: ctypes.CFUNCTYPE(c_int, *a) for n, a in kinds.items()}
    types["init"] = ctypes.CFUNCTYPE(pointer, pointer, pointer)

    class Operations(ctypes.Structure):
        _fields_ = [(n, types.get(n, pointer)) for n in names]

    unit = int(way.split(":")[1]) if way.startswith("round:") else None
    written = set()  # what close-fails loses at the next close

    def errors(call):
        def guarded(*args):
            try:
                return call(*args)
            except OSError as e:
                return -e.errno
        return guarded

    def real_of(path):
        return real + path.decode()

    def getattr_(path, out, _):
        st = os.lstat(real_of(path))
        o = out.contents
        o.dev, o.ino, o.nlink, o.mode = st.st_dev, st.st_ino, st.st_nlink, st.st_mode
        o.uid, o.gid, o.size, o.blksize, o.blocks = (st.st_uid, st.st_gid, st.st_size, 4096,
                                                     st.st_blocks)
        if way == "no-inode":
            o.ino = 0
        for field, ns in (("atim", st.st_atime_ns), ("mtim", st.st_mtime_ns),
                          ("ctim", st.st_ctime_ns)):
            cut = ns if unit is None else ns - ns % unit if unit else 0
            setattr(o, field, Timespec(cut // 10**9, cut % 10**9))
        return 0

    def readlink_(path, buffer, size):
        target = os.readlink(real_of(path)).encode()[:size - 1] + b"\0"
        ctypes.memmove(buffer, target, len(target))
        return 0

    def open_(path, _):
        return 0 if os.access(real_of(path), os.R_OK) else -errno.EACCES

    def read_(path, buffer, size, offset, _):
        with open(real_of(path), "rb") as f:
            f.seek(offset)
            data = f.read(size)
        ctypes.memmove(buffer, data, len(data))
        return len(data)

    def write_(path, buffer, size, offset, _):
        if way == "close-fails":
            written.add(path)
        fd = os.open(real_of(path), os.O_WRONLY)
        try:
            return os.pwrite(fd, ctypes.string_at(buffer, size), offset)
        finally:
            os.close(fd)

    def flush_(path, _):
        if path in written:
            written.discard(path)
            os.truncate(real_of(path), 0)
            return -errno.EIO
        return 0

    def create_(path, mode, _):
        os.close(os.open(real_of(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode))
        return 0

    def truncate_(path, size, _):
        os.truncate(real_of(path), size)
        return 0

    def utimens_(path, times, _):
        return 0

    def readdir_(path, buffer, filler, *_):
        fill = filler_type(filler)
        for name in [".", ".."] + os.listdir(real_of(path)):
            fill(buffer, name.encode(), None, 0, 0)
        return 0

    calls = {"getattr": getattr_, "readlink": readlink_, "open": open_, "read": read_,
             "readdir": readdir_}
    if unit is None:
        calls.update(
            unlink=lambda path: os.unlink(real_of(path)) or 0,
            rename=lambda old, new, _: os.rename(real_of(old), real_of(new)) or 0,
            link=lambda old, new: os.link(real_of(old), real_of(new)) or 0,
            chmod=lambda path, mode, _: os.chmod(real_of(path), mode) or 0,
            chown=lambda path, uid, gid, _: os.chown(real_of(path), uid, gid) or 0,
            truncate=truncate_, write=write_, flush=flush_, release=lambda *_: 0,
            fsync=lambda *_: -errno.EIO if way == "fsync-fails" else 0, create=create_, utimens=utimens_)
    operations = Operations(**{n: types[n](errors(call)) for n, call in calls.items()})

    def init_(_, config):
        # struct fuse_config's use_ino, after six ints, three doubles and four
        # ints: the numbers getattr gives are the ones shown.
        ctypes.c_int.from_address(config + 64).value = 1
        return None
    if way == "no-inode":
        operations.init = types["init"](init_)
    options = "attr_timeout=0,entry_timeout=0" + (",ro" if unit is not None else "")
    argv = [b"zav-mirror", b"-f", b"-s", b"-o", options.encode(), mount.encode()]
    return fuse.fuse_main_real(len(argv), (ctypes.c_char_p * len(argv))(*argv),
                               ctypes.byref(operations), ctypes.sizeof(operations), None)


def mirrored(way, folder, mirror):
    """Serves the mirror of folder at mirror; the server, once it is up, or None."""
    server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve-mirror", way,
                               folder, mirror], stdin=subprocess.DEVNULL)
    end = time.monotonic() + 10
    while not os.path.ismount(mirror) and time.monotonic() < end:
        time.sleep(0.02)
    if os.path.ismount(mirror):
        return server
    server.kill()
    server.wait()
    return None


def unmount(mirror, server):
    subprocess.run(["umount", mirror], check=False, stderr=subprocess.DEVNULL)
    server.wait(timeout=30)


def case_mirror_rounded_times(tool, failures, rng):
    """The source through a mirror that shows its time in whole seconds, in
    microseconds, or not at all: the destination is still the source itself,
    refused, byte for byte as it was."""
    case = "the source through a mirror that rounds times"
    if own_mirror_missing(case):
        return
    folder, source = lay_out("mirror-time", rng)
    mirror = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
    path = os.path.join(folder, SOURCE)
    fine = 1_577_836_800_123_456_789
    os.utime(path, ns=(fine, fine))
    try:
        for what, unit in (("whole seconds", 10**9), ("microseconds", 10**3), ("no time", 0)):
            server = mirrored("round:%d" % unit, folder, mirror)
            if server is None:
                failures.add(case, "%s: the mirror did not come up" % what)
                continue
            try:
                through = os.path.join(mirror, SOURCE)
                shown = fine - fine % unit if unit else 0
                if os.stat(through).st_mtime_ns != shown:
                    failures.add(case, "%s: the mirror did not come up as meant" % what)
                    continue
                rc, text = tool.build(folder, tool.name_of(through), SOURCE)
                if rc != 1 or "are the same file" not in text:
                    failures.add(case, "%s: exit %d, output %r" % (what, rc, text))
                with open(path, "rb") as f:
                    if f.read() != source:
                        failures.add(case, "%s: the source was changed" % what)
                        with open(path, "wb") as g:
                            g.write(source)
                        os.utime(path, ns=(fine, fine))
                if entries(folder) != [SOURCE]:
                    failures.add(case, "%s: the folder holds %s" % (what, entries(folder)))
            finally:
                unmount(mirror, server)
        print("%s: refused in whole seconds, microseconds and no time" % case, flush=True)
    finally:
        os.rmdir(mirror)
        shutil.rmtree(folder, ignore_errors=True)


def case_lying_mirrors(tool, failures, rng):
    """Through the test's own mirror: one that takes every write and reports
    its error only at close, as network mounts do, fails the build and keeps
    the old seed whole, with nothing beside it; one that numbers every file
    0 tells the source from an old seed by its bytes, and still refuses the
    source itself."""
    case = "mirrors that lie"
    if own_mirror_missing(case):
        return
    mirror = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
    try:
        for way, builds in (("close-fails", [(SEED, 1, "Input/output error", "old")]),
                            ("no-inode", [(SEED, 0, "", "new"),
                                          (SOURCE, 1, "are the same file", None)])):
            folder, source = lay_out("lying", rng)
            seed = os.path.join(folder, SEED)
            old = rng.randbytes(SEED_SIZE)
            with open(seed, "wb") as f:
                f.write(old)
            server = mirrored(way, folder, mirror)
            if server is None:
                failures.add(case, "%s: the mirror did not come up" % way)
                shutil.rmtree(folder, ignore_errors=True)
                continue
            try:
                if way == "no-inode" and os.stat(os.path.join(mirror, SOURCE)).st_ino != 0:
                    failures.add(case, "%s: the mirror did not come up as meant" % way)
                    continue
                for destination, want_rc, said, outcome in builds:
                    what = "%s, %s" % (way, destination)
                    rc, text = tool.build(mirror, SOURCE, destination)
                    if rc != want_rc or said not in text or (not said and text):
                        failures.add(case, "%s: exit %d, output %r" % (what, rc, text))
                    if outcome and what_is(seed, old, source, tool.guid) != outcome:
                        failures.add(case, "%s: the seed file is %s, not %s"
                                     % (what, what_is(seed, old, source, tool.guid), outcome))
                    with open(os.path.join(folder, SOURCE), "rb") as f:
                        if f.read() != source:
                            failures.add(case, "%s: the source was changed" % what)
                    if entries(folder) != sorted([SOURCE, SEED]):
                        failures.add(case, "%s: the folder holds %s" % (what, entries(folder)))
            finally:
                unmount(mirror, server)
                shutil.rmtree(folder, ignore_errors=True)
        print("%s: a close that fails and inodes of 0, each as it should" % case, flush=True)
    finally:
        os.rmdir(mirror)


def case_mirror_without_xattrs(tool, failures, rng):
    """A seed file in a mirror that holds no extended attributes, or only
    shows them: it is built, and built again, since a file system that holds
    no ACL has none to keep or remove."""
    case = "a mirror without xattrs"
    if mirror_missing(case):
        return
    mirror = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
    try:
        for option in ("--xattr-none", "--xattr-ro"):
            folder, source = lay_out("xattr", rng)
            subprocess.run(["bindfs", option, folder, mirror], check=True)
            try:
                for run in ("the first build", "a rebuild"):
                    rc, text = tool.build(mirror)
                    outcome = what_is(os.path.join(folder, SEED), None, source, tool.guid)
                    if rc != 0 or outcome != "new":
                        failures.add(case, "%s, %s: exit %d, %r, the seed file is %s"
                                     % (option, run, rc, text, outcome))
                if entries(folder) != sorted([SOURCE, SEED]):
                    failures.add(case, "%s: the folder holds %s" % (option, entries(folder)))
            finally:
                subprocess.run(["umount", mirror], check=False)
                shutil.rmtree(folder, ignore_errors=True)
        print("%s: built twice through --xattr-none and --xattr-ro" % case, flush=True)
    finally:
        os.rmdir(mirror)


def case_mirror_hides(tool, failures, rng):
    """The source as the destination through a mirror that still shows its
    length from before it was rewritten (an attribute cache, as sshfs keeps
    for 20 s), or that hides read permission from the user who builds: a
    view that cannot tell it apart may be the source, so it is refused, and
    the source stays byte for byte as it was."""
    case = "the source through a mirror that caches or hides"
    if mirror_missing(case):
        return
    test_user = shared_name("ZAV_TEST_USER")
    other = not tool.wine and shutil.which("runuser") and subprocess.run(
        ["id", test_user], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    rows = [("a cached length", ["-o", "attr_timeout=30"], None, "are the same file")]
    if other:
        rows.append(("read permission hidden", ["--perms=a-r"], test_user,
                     "it may be the source seen another way, and cannot be read to tell"))
    mirror = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
    os.chmod(mirror, 0o777)
    try:
        for what, options, user, said in rows:
            folder, source = lay_out("mirror-hides", rng)
            os.chmod(folder, 0o777)
            path = os.path.join(folder, SOURCE)
            os.chmod(path, 0o666)
            subprocess.run(["bindfs"] + options + [folder, mirror], check=True)
            try:
                through = os.path.join(mirror, SOURCE)
                os.stat(through)  # the length the mirror keeps
                with open(path, "ab") as f:
                    f.write(rng.randbytes(50000))
                with open(path, "rb") as f:
                    source = f.read()
                if user:
                    argv = ["runuser", "-u", user, "--"] + tool.argv("build", SOURCE, through)
                    done = subprocess.run(argv, cwd=folder, stdin=subprocess.DEVNULL,
                                          capture_output=True, timeout=300)
                    rc, text = done.returncode, (done.stdout + done.stderr).decode()
                else:
                    rc, text = tool.build(folder, SOURCE, tool.name_of(through))
                if rc != 1 or said not in text:
                    failures.add(case, "%s: exit %d, output %r" % (what, rc, text))
                with open(path, "rb") as f:
                    if f.read() != source:
                        failures.add(case, "%s: the source was changed" % what)
                if entries(folder) != [SOURCE]:
                    failures.add(case, "%s: the folder holds %s" % (what, entries(folder)))
            finally:
                subprocess.run(["umount", mirror], check=False)
                shutil.rmtree(folder, ignore_errors=True)
        print("%s: refused with %s" % (case, " and ".join(r[0] for r in rows)), flush=True)
    finally:
        os.rmdir(mirror)


def case_mirror_append_only(tool, failures, rng):
    """A seed in an append-only folder seen through a mirror, whose flags no
    statx shows there: the rename and the removal both fail, so the build
    fails, the old seed stays, and the temporary left is empty and named."""
    case = "an append-only folder through a mirror"
    if mirror_missing(case) or not shutil.which("chattr"):
        return
    folder, source = lay_out("append-only", rng)
    mirror = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
    seed = os.path.join(folder, SEED)
    old = rng.randbytes(SEED_SIZE)
    with open(seed, "wb") as f:
        f.write(old)
    try:
        if subprocess.run(["chattr", "+a", folder], stderr=subprocess.DEVNULL).returncode != 0:
            print("%s: skipped (no chattr here)" % case, flush=True)
            return
        subprocess.run(["bindfs", folder, mirror], check=True)
        try:
            rc, text = tool.build(folder, SOURCE, tool.name_of(os.path.join(mirror, SEED)))
        finally:
            subprocess.run(["umount", mirror], check=False)
        left = [n for n in entries(folder) if n not in (SOURCE, SEED)]
        said = re.fullmatch(r"zav-seed: cannot write '.*': Operation not permitted; an empty"
                            r" temporary file '(.*)' is left beside it\n", text)
        if rc != 1 or not said or left != [said.group(1)]:
            failures.add(case, "exit %d, output %r, left %s" % (rc, text, left))
        for name in left:
            if os.path.getsize(os.path.join(folder, name)) != 0:
                failures.add(case, "%s is left with %d bytes" % (name, os.path.getsize(os.path.join(folder, name))))
        if what_is(seed, old, source, tool.guid) != "old":
            failures.add(case, "the old seed is not whole")
        print("%s: refused, %s left empty" % (case, left), flush=True)
    finally:
        subprocess.run(["chattr", "-a", folder], check=False, stderr=subprocess.DEVNULL)
        os.rmdir(mirror)
        shutil.rmtree(folder, ignore_errors=True)


def case_ntfs_modes(tool, failures, rng):
    """A seed on ntfs-3g without its permissions option, whose every file
    shows 0777 whatever chmod asks: written, exit 0, and zav-seed says which
    mode it has."""
    case = "a volume that keeps no mode"
    if tool.wine or not (shutil.which("mkntfs") and shutil.which("ntfs-3g")) or mirror_missing(case):
        if tool.wine or not shutil.which("ntfs-3g"):
            print("%s: skipped (needs the host build and ntfs-3g)" % case, flush=True)
        return
    folder, source = lay_out("ntfs", rng)
    volume = os.path.join(folder, "volume")
    image = folder + ".img"
    os.mkdir(volume)
    try:
        with open(image, "wb") as f:
            f.truncate(8 << 20)
        subprocess.run(["mkntfs", "-F", "-f", "-Q", image], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["ntfs-3g", image, volume], check=True)
        try:
            seed = os.path.join(volume, SEED)
            for run in ("a new seed", "a rebuild"):
                rc, text = tool.build(folder, SOURCE, seed)
                want = "zav-seed: warning: %s has mode 0777: its storage does not keep the mode" \
                       " it was given\n" % seed
                if rc != 0 or text != want or what_is(seed, None, source, tool.guid) != "new":
                    failures.add(case, "%s: exit %d, output %r" % (run, rc, text))
        finally:
            subprocess.run(["umount", volume], check=False)
        print("%s: built twice, the mode said each time" % case, flush=True)
    finally:
        os.remove(image)
        shutil.rmtree(folder, ignore_errors=True)


def wine(folder, *argv):
    """Runs a Windows program; its exit code and output (through a file, as above)."""
    output = tempfile.TemporaryFile()
    proc = subprocess.Popen(["wine"] + list(argv), cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=output, stderr=output)
    return Tool.finish(proc, output, timeout=60)


def attributes(folder, name):
    out = wine(folder, "cmd", "/c", "attrib", name)[1]
    line = out.strip().splitlines()[-1] if out.strip() else ""
    # "A  SH        Z:\\tmp\\...\\zav.sed": the letters before the path.
    return set(line.split("Z:\\")[0].replace(" ", "").upper()) if "Z:\\" in line else None


def case_keeps(tool, dacl_tool, failures, rng):
    """Under Wine a replaced seed file keeps the hidden and system attributes,
    and none comes out more open than 0644 on the Unix side, not even one made
    private through Windows security (which Wine turns into 0770 or 0775)."""
    case = "what a replace keeps"
    folder, source = lay_out("keep", rng)
    try:
        rows = [(0o600, "HS", False), (0o640, "H", False), (0o644, "S", False), (0o600, "", False)]
        if dacl_tool:
            rows.append((0o600, "H", True))
        for mode, flags, private in rows:
            what = "a %04o seed file with attributes '%s'%s" % (mode, flags, ", made private" if private else "")
            seed = os.path.join(folder, SEED)
            old = rng.randbytes(SEED_SIZE)
            with open(seed, "wb") as f:
                f.write(old)
            os.chmod(seed, mode)
            if private:
                rc, text = wine(folder, dacl_tool, SEED)
                if rc != 0:
                    failures.add(case, "%s: zav-dacl failed with %d: %r" % (what, rc, text))
                    continue
            for flag in flags:  # Wine's attrib takes one change at a time
                wine(folder, "cmd", "/c", "attrib", "+" + flag, SEED)
            before = attributes(folder, SEED)
            if before is None or not set(flags) <= before:
                failures.add(case, "%s: attrib did not set it (%s)" % (what, before))
                continue
            rc, text = tool.build(folder)
            after = attributes(folder, SEED)
            outcome = what_is(seed, old, source, tool.guid)
            got = os.stat(seed).st_mode & 0o7777
            if rc != 0 or outcome != "new":
                failures.add(case, "%s: exit %d, %r, the seed file is %s" % (what, rc, text, outcome))
            if after is None or set(flags) - after:
                failures.add(case, "%s: attributes after the replace: %s" % (what, after))
            if got & ~0o644:
                failures.add(case, "%s: mode %04o after the replace, more open than 0644" % (what, got))
            os.remove(seed)
        print("%s: %d seed files replaced, each checked for its attributes and its mode" % (case, len(rows)),
              flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)



# Under Wine: storage that fails a step, file systems that Wine tells apart
# only by their inode numbers, and a source past 4 GiB.

def case_wine_failing_storage(tool, failures, rng):
    """Storage that fails a step of the temporary's way: a write's error
    reported only at close (the bytes lost), a failed flush to the disk, a
    folder that allows neither the rename nor the removal (append-only, on
    its own and through a mirror whose flush fails, so that the temporary is
    still open when the build gives up). Each build fails with one line and
    keeps the old seed byte for byte; what the folder keeps beside it is
    empty and named in that line, and nothing is left where the folder
    allows removals."""
    case = "storage that fails a step"
    if own_mirror_missing(case):
        return
    rows = (("a mirror that loses the bytes at close", "close-fails", False),
            ("a mirror whose flush to the disk fails", "fsync-fails", False),
            ("an append-only folder", None, True),
            ("an append-only folder through a mirror whose flush fails", "fsync-fails", True))
    mount = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
    try:
        for what, step, append_only in rows:
            folder, _ = lay_out("failing", rng)
            old = rng.randbytes(SEED_SIZE)
            with open(os.path.join(folder, SEED), "wb") as f:
                f.write(old)
            try:
                if append_only and subprocess.run(["chattr", "+a", folder],
                                                  stderr=subprocess.DEVNULL).returncode != 0:
                    print("%s, %s: skipped (no chattr +a here)" % (case, what), flush=True)
                    continue
                server = None
                if step:
                    server = mirrored(step, folder, mount)
                    if server is None:
                        failures.add(case, "%s: the mirror did not come up" % what)
                        continue
                try:
                    rc, text = tool.build(mount if server else folder)
                finally:
                    if server:
                        unmount(mount, server)
                left = {n: os.path.getsize(os.path.join(folder, n))
                        for n in entries(folder) if n not in (SOURCE, SEED)}
                # What the folder keeps is named, by the name it has there.
                said = re.fullmatch(r"zav-seed: cannot write '%s': [^;\n]*(; an empty temporary"
                                    r" file '(.*)' is left beside it)?\n" % SEED, text)
                named = [said.group(2).replace("\\", "/").rsplit("/", 1)[-1]] if (
                    said and said.group(2)) else []
                if rc != 1 or not said or sorted(left) != named:
                    failures.add(case, "%s: exit %d, output %r, left %s" % (what, rc, text, left))
                if any(left.values()) or (left and not append_only):
                    failures.add(case, "%s: left beside the seed file: %s" % (what, left))
                with open(os.path.join(folder, SEED), "rb") as f:
                    if f.read() != old:
                        failures.add(case, "%s: the old seed file did not stay whole" % what)
            finally:
                subprocess.run(["chattr", "-a", folder], check=False, stderr=subprocess.DEVNULL)
                shutil.rmtree(folder, ignore_errors=True)
        print("%s: %d failing builds, each checked for the old seed and what is left"
              % (case, len(rows)), flush=True)
    finally:
        os.rmdir(mount)


def case_wine_same_inode_on_two_file_systems(tool, failures, rng):
    """Wine reports volume serial 0 for drive Z: and the inode number as the
    file index, so the first files of two fresh tmpfs mounts have equal ids.
    The source on one and a seed on the other are not the same file: the
    seed is replaced."""
    case = "two file systems, one inode number"
    if os.geteuid() != 0:
        print("%s: skipped (needs root)" % case, flush=True)
        return
    mounts = [tempfile.mkdtemp(prefix="zav-replace-tmpfs-", dir="/tmp") for _ in range(2)]
    mounted = []
    try:
        for m in mounts:
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", m], check=True)
            mounted.append(m)
        source = rng.randbytes(102400)
        old = rng.randbytes(SEED_SIZE)
        paths = (os.path.join(mounts[0], SOURCE), os.path.join(mounts[1], SEED))
        for path, data in zip(paths, (source, old)):
            with open(path, "wb") as f:
                f.write(data)
        inodes = [os.stat(p).st_ino for p in paths]
        if inodes[0] != inodes[1]:
            print("%s: skipped (the files have inodes %s)" % (case, inodes), flush=True)
            return
        rc, text = tool.build(mounts[0], tool.name_of(paths[0]), tool.name_of(paths[1]))
        outcome = what_is(paths[1], old, source, tool.guid)
        if rc != 0 or outcome != "new":
            failures.add(case, "inode %d on both: exit %d, %r, the seed file is %s"
                         % (inodes[0], rc, text, outcome))
        # Both volumes 0 there, the indices apart: the source is still told
        # by its bytes through a mirror that numbers it anew (another file
        # looked up first, so that FUSE's number is not the tmpfs one).
        mirror = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
        open(os.path.join(mounts[0], "first"), "wb").close()
        server = mirrored("own-numbers", mounts[0], mirror) if not mirror_missing(case) else None
        try:
            if server and os.stat(os.path.join(mirror, "first")) and os.stat(
                    os.path.join(mirror, SOURCE)).st_ino == inodes[0]:
                failures.add(case, "the mirror numbers the source as tmpfs does")
            elif server:
                rc, text = tool.build(mounts[0], SOURCE,
                                      tool.name_of(os.path.join(mirror, SOURCE)))
                with open(paths[0], "rb") as f:
                    if rc != 1 or "are the same file" not in text or f.read() != source:
                        failures.add(case, "the source through a mirror: exit %d, %r" % (rc, text))
        finally:
            if server:
                unmount(mirror, server)
            os.rmdir(mirror)
        print("%s: replaced across inode %d on two tmpfs mounts" % (case, inodes[0]), flush=True)
    finally:
        for m in mounted:
            subprocess.run(["umount", m], check=False)
        for m in mounts:
            os.rmdir(m)


def case_wine_large_source_through_mirror(tool, failures, rng):
    """A source past 4 GiB (sparse) as the destination through a FUSE mirror
    of its folder: its sampled blocks lie past 4 GiB, and it is refused as
    the source itself, which keeps its length and time."""
    case = "a source past 4 GiB through a mirror"
    if mirror_missing(case):
        return
    folder = tempfile.mkdtemp(prefix="zav-replace-large-", dir="/tmp")
    mirror = tempfile.mkdtemp(prefix="zav-replace-mirror-", dir="/tmp")
    path = os.path.join(folder, SOURCE)
    size = (4 << 30) + 102400
    try:
        with open(path, "wb") as f:
            for offset in range(0, size, size // 7):
                f.seek(offset)
                f.write(rng.randbytes(4096))
            f.truncate(size)
        before = os.stat(path)
        subprocess.run(["bindfs", folder, mirror], check=True)
        try:
            rc, text = tool.build(folder, SOURCE, tool.name_of(os.path.join(mirror, SOURCE)))
        finally:
            subprocess.run(["umount", mirror], check=False)
        after = os.stat(path)
        if rc != 1 or "are the same file" not in text:
            failures.add(case, "exit %d, output %r" % (rc, text))
        if (after.st_size, after.st_mtime_ns, after.st_ino) != (before.st_size, before.st_mtime_ns,
                                                                  before.st_ino):
            failures.add(case, "the source changed: %d bytes now" % after.st_size)
        if entries(folder) != [SOURCE]:
            failures.add(case, "the folder holds %s" % entries(folder))
        print("%s: a %d-byte source refused" % (case, size), flush=True)
    finally:
        os.rmdir(mirror)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--serve-mirror":
        return serve_mirror(sys.argv[2], sys.argv[3], sys.argv[4])
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--wine", action="store_true")
    ap.add_argument("--kills", type=int, default=300)
    ap.add_argument("--beside", help="the host's zav-seed, to build beside the Windows one")
    ap.add_argument("--second-prefix", action="store_true",
                    help="build from another Wine prefix too: the caller's WINEPREFIX with -second,"
                         " of the caller's WINEARCH")
    ap.add_argument("--dacl-tool", help="zav-dacl.exe, which makes a file private under Wine")
    ap.add_argument("zav_seed")
    args = ap.parse_args()
    tool = Tool(args.zav_seed, args.wine)
    # Wine makes files 0666 less the umask: the usual one, whatever the caller's.
    os.umask(0o022)
    seed = int(os.environ.get("ZAV_TEST_SEED", random.randrange(1 << 30)))
    print("random seed %d (ZAV_TEST_SEED repeats it)" % seed, flush=True)
    rng = random.Random(seed)
    failures = Failures()
    case_kills(tool, args.kills, failures, rng)
    case_leftovers(tool, failures, rng)
    case_reader(tool, 30, failures, rng)
    case_race(tool, 20, 3, failures, rng)
    if not args.wine:
        case_mirror(tool, failures, rng)
    case_mirror_source(tool, failures, rng)
    case_mirror_rounded_times(tool, failures, rng)
    case_mirror_without_xattrs(tool, failures, rng)
    case_mirror_hides(tool, failures, rng)
    if not args.wine:
        case_lying_mirrors(tool, failures, rng)
    case_ntfs_modes(tool, failures, rng)
    if not args.wine:
        case_mirror_append_only(tool, failures, rng)
    if args.beside and not os.path.exists(args.beside):
        print("Wine beside Linux: skipped (no host build at %s)" % args.beside, flush=True)
    elif args.beside:
        case_views("Wine beside Linux", [("Wine", tool, lambda f: f),
                                         ("Linux", Tool(args.beside, False), lambda f: f)],
                   10, failures, rng)
    if args.second_prefix:
        # Made once and kept, like the caller's; its server ends with the case.
        prefix_sh = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "../../scripts/wine-prefix.sh")
        second = os.environ["WINEPREFIX"].rstrip("/") + "-second"
        subprocess.run(["bash", prefix_sh, "--server", second], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        try:
            case_views("two Wine prefixes", [("one prefix", tool, lambda f: f),
                                             ("another", Tool(args.zav_seed, True, prefix=second),
                                              lambda f: f)], 10, failures, rng)
        finally:
            subprocess.run(["bash", prefix_sh, "--stop", second], check=False,
                           stdin=subprocess.DEVNULL)
    if args.wine:
        case_keeps(tool, args.dacl_tool and os.path.abspath(args.dacl_tool), failures, rng)
        case_wine_failing_storage(tool, failures, rng)
        case_wine_same_inode_on_two_file_systems(tool, failures, rng)
        case_wine_large_source_through_mirror(tool, failures, rng)
    for build in REPLACED_SOURCES:
        failures.add("every case", "a build replaced its source: %s" % build)
    if failures.lines:
        print("%d failures (random seed %d)" % (len(failures.lines), seed))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
