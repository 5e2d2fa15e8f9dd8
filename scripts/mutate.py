"""The driver of scripts/mutate.sh: reads the mutant list, keeps the scratch
copies of the tree in step with it, and runs each mutant in a free copy."""

import argparse
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, "scripts", "mutants.txt")
WORK = os.path.join(ROOT, "build", "mutate")
BUILDS = {"host": ["host"], "windows": ["windows"], "both": ["host", "windows"]}
KEYS = ("name", "file", "build", "find", "replace", "reason")
# A mutant that runs longer than this hangs: that fails a test as well.
TIMEOUT_S = 1200


def unescape(text):
    """\\n is a line break and \\\\ a backslash; nothing else is special."""
    return re.sub(r"\\(.)", lambda m: "\n" if m.group(1) == "n" else m.group(1), text)


def read_list(path):
    """Blocks of `key: value` lines, one per mutant, apart by blank lines."""
    mutants, current, problems = [], {}, []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, line in enumerate(lines + [""], 1):
        if line.startswith("#"):
            continue
        if not line.strip():
            if current:
                mutants.append(current)
                current = {}
            continue
        key, sep, value = line.partition(":")
        if not sep or key not in KEYS or key in current:
            problems.append(f"{path}:{number}: not a `key: value` line of a mutant: {line}")
            continue
        current[key] = value[1:] if value.startswith(" ") else value
        current.setdefault("line", number)
    for m in mutants:
        where = f"{path}:{m['line']}"
        for key in ("name", "file", "build", "find"):
            if key not in m:
                problems.append(f"{where}: no `{key}:`")
        if m.get("build") not in BUILDS:
            problems.append(f"{where}: build is host, windows or both, not {m.get('build')!r}")
        m["find"] = unescape(m.get("find", ""))
        m["replace"] = unescape(m.get("replace", ""))
    names = [m.get("name") for m in mutants]
    for name in sorted({n for n in names if names.count(n) > 1}):
        problems.append(f"{path}: two mutants named {name}")
    return mutants, problems


def stale(mutants):
    """Each text to find must be in its file exactly once."""
    problems = []
    for m in mutants:
        path = os.path.join(ROOT, m["file"])
        if not os.path.isfile(path):
            problems.append(f"stale {m['name']}: no file {m['file']}")
            continue
        with open(path, encoding="utf-8") as f:
            count = f.read().count(m["find"])
        if count != 1:
            problems.append(f"stale {m['name']}: its text is in {m['file']} {count} times, not once")
        elif m["find"] == m["replace"]:
            problems.append(f"stale {m['name']}: the replacement changes nothing")
    return problems


def tree_files():
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "-co", "--exclude-standard"],
                         check=True, capture_output=True).stdout
    return sorted(p for p in out.decode().split("\0") if p and os.path.isfile(os.path.join(ROOT, p)))


def sync(slot, files):
    """Copies what differs, so that an unchanged file keeps its time and the
    rebuild stays small; removes what the tree no longer has. A copied file
    takes the time of the copy, not the tree's: a file put back after a
    mutant must look newer than the mutant's objects, or it is not rebuilt."""
    wanted = set(files)
    for rel in files:
        src, dst = os.path.join(ROOT, rel), os.path.join(slot, rel)
        with open(src, "rb") as f:
            data = f.read()
        if os.path.isfile(dst):
            with open(dst, "rb") as f:
                if f.read() == data:
                    continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy(src, dst)
    for folder, dirs, names in os.walk(slot):
        rel_folder = os.path.relpath(folder, slot)
        if rel_folder == ".":
            dirs[:] = [d for d in dirs if d != "build"]
        for name in names:
            rel = os.path.normpath(os.path.join(rel_folder, name))
            if rel not in wanted:
                os.remove(os.path.join(folder, name))


# The machine's files as they are, but bwrap's own /dev (null, zero, full,
# random, urandom, tty and a new pts, and the machine's /dev/fuse for the
# tests' mirrors) and a fresh /dev/shm that every user may write, as on the
# machine. Root asks for the capabilities that bwrap's manual says it drops,
# which the tests that need root use.
SANDBOX = (["bwrap", "--dev-bind", "/", "/", "--dev", "/dev", "--perms", "1777", "--tmpfs", "/dev/shm"] +
           (["--dev-bind", "/dev/fuse", "/dev/fuse"] if os.path.exists("/dev/fuse") else []) +
           (["--cap-add", "ALL"] if os.geteuid() == 0 else []))


def sandbox(slot, jobs, presets, log, tests=True):
    """Builds (and tests) in the sandbox; returns its verdict line."""
    command = SANDBOX + ["bash", os.path.join(ROOT, "scripts", "mutate.sh"), "--sandbox",
                         slot, str(jobs)] + presets
    env = dict(os.environ, ZAV_MUTATE_TESTS="1" if tests else "0")
    with open(log, "w") as out:
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, env=env,
                                   start_new_session=True)
        try:
            process.wait(timeout=TIMEOUT_S)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return "killed (timed out)"
    with open(log, errors="replace") as f:
        text = f.read()
    lines = text.strip().split("\n")
    verdict = lines[-1] if lines else ""
    if verdict not in ("killed (tests)", "killed (does not build)", "survived", "built"):
        return "error (see " + os.path.relpath(log, ROOT) + ")"
    failed = re.findall(r"^\s+\d+ - (\S+) \(", text, re.M)
    if verdict == "killed (tests)" and failed:
        verdict += " by " + ", ".join(failed)
    return verdict


def clock(seconds):
    return f"{int(seconds) // 60}m{int(seconds) % 60:02d}s"


def main():
    parser = argparse.ArgumentParser(prog="mutate.sh")
    parser.add_argument("--slots", type=int, default=4, help="mutants at once (default 4)")
    parser.add_argument("--jobs", type=int, default=2, help="build and test jobs per slot (default 2)")
    parser.add_argument("--list", default=LIST, help="the mutant list (default scripts/mutants.txt)")
    parser.add_argument("names", nargs="*", help="only these mutants")
    args = parser.parse_args()

    mutants, problems = read_list(args.list)
    if args.names:
        unknown = set(args.names) - {m["name"] for m in mutants}
        problems += [f"no mutant named {n}" for n in sorted(unknown)]
        mutants = [m for m in mutants if m["name"] in args.names]
    problems += stale(mutants)
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    tried = subprocess.run(SANDBOX + ["true"], capture_output=True, text=True)
    if tried.returncode != 0:
        print(f"mutate.sh: no sandbox: {tried.stderr.strip()}", file=sys.stderr)
        return 2
    if os.geteuid() != 0:
        print("not root: the tests that need root skip, and a mutant that only they kill survives",
              flush=True)

    started = time.monotonic()
    presets = [p for p in ("host", "windows") if any(p in BUILDS[m["build"]] for m in mutants)]
    files = tree_files()
    logs = os.path.join(WORK, "logs")
    os.makedirs(logs, exist_ok=True)
    slots = [os.path.join(WORK, f"slot-{i + 1}") for i in range(max(1, min(args.slots, len(mutants))))]

    # Every copy builds the tree as it is; the first one also runs its tests,
    # since a test that fails without a mutant would kill them all.
    def prepare(slot, results):
        os.makedirs(slot, exist_ok=True)
        sync(slot, files)
        log = os.path.join(logs, f"unchanged-{os.path.basename(slot)}.log")
        results[slot] = sandbox(slot, args.jobs, presets, log, tests=slot == slots[0])

    results = {}
    threads = [threading.Thread(target=prepare, args=(s, results)) for s in slots]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for slot in slots:
        expected = "survived" if slot == slots[0] else "built"
        if results[slot] != expected:
            print(f"the unchanged tree in {os.path.relpath(slot, ROOT)}: {results[slot]} "
                  f"(see build/mutate/logs/unchanged-{os.path.basename(slot)}.log)", file=sys.stderr)
            return 1
    print(f"unchanged tree built in {len(slots)} copies and tested: {clock(time.monotonic() - started)}",
          flush=True)

    work = queue.Queue()
    for m in mutants:
        work.put(m)
    counts = {"killed": 0, "does not build": 0, "survived": 0, "equivalent": 0, "error": 0}
    lock = threading.Lock()
    width = max(len(m["name"]) for m in mutants)

    def run_slot(slot):
        while True:
            try:
                m = work.get_nowait()
            except queue.Empty:
                return
            path = os.path.join(slot, m["file"])
            with open(path, encoding="utf-8") as f:
                original = f.read()
            begun = time.monotonic()
            try:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(original.replace(m["find"], m["replace"], 1))
                verdict = sandbox(slot, args.jobs, BUILDS[m["build"]],
                                  os.path.join(logs, m["name"] + ".log"))
            finally:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(original)
            took = time.monotonic() - begun
            if verdict == "survived" and m.get("reason"):
                verdict = "equivalent: " + m["reason"]
            key = ("equivalent" if verdict.startswith("equivalent") else
                   "does not build" if verdict == "killed (does not build)" else
                   verdict.split(" ")[0])
            with lock:
                counts[key if key in counts else "error"] += 1
                if key == "does not build":
                    counts["killed"] += 1
                word = verdict.split(" ")[0].rstrip(":")
                rest = verdict[len(word):].lstrip(":").strip()
                if m.get("reason") and word == "killed":
                    rest += " (listed as equivalent: the reason is wrong)"
                    counts["error"] += 1
                print(f"{word:<10} {m['name']:<{width}}  {took:6.1f} s  {m['build']:<7} {rest}".rstrip(),
                      flush=True)

    threads = [threading.Thread(target=run_slot, args=(s,)) for s in slots]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(f"{len(mutants)} mutants: {counts['killed']} killed ({counts['does not build']} of them "
          f"do not build), {counts['survived']} survived, {counts['equivalent']} equivalent, "
          f"{counts['error']} errors; {len(slots)} slots of {args.jobs} jobs, "
          f"total {clock(time.monotonic() - started)}")
    return 0 if counts["survived"] == 0 and counts["error"] == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
