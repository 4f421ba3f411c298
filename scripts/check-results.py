#!/usr/bin/env python3
"""Finds the calls of our code that drop a result marked [[nodiscard]].

g++ warns about a dropped result only where the call is not virtual, so the
media layer's interfaces, the devices' and every other call through a base
class go unnoticed in the build itself. Clang checks every call: this runs
its front end, and nothing else, over each source file of a build's
compile_commands.json with the build's own flags.

Usage: scripts/check-results.py [--build DIR] [--skip FOLDER]... [--jobs N]
Prints one line a dropped result (file:line:column and the function) and
exits 1 when there is any, 2 when the build folder or clang++ is missing.
FOLDER is a path below the source tree (app, capture/src) whose files are
left out.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

FINDING = re.compile(r"^(?P<where>[^\s:]+:\d+:\d+): warning: (?P<what>ignoring return value[^\[]*)")


def clang_command(entry, clang):
    """The entry's compiler call as a clang front-end run that only checks results."""
    words = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    args = [clang]
    skip_next = False
    for word in words[1:]:
        if skip_next:
            skip_next = False
            continue
        if word == "-o":
            skip_next = True
            continue
        if word == "-c":
            continue
        args.append(word)
    # Every other diagnostic is the build's business; this looks at one kind.
    return args + ["-fsyntax-only", "-Wno-everything", "-Wunused-result"]


def check(entry, clang):
    run = subprocess.run(clang_command(entry, clang), cwd=entry["directory"],
                         capture_output=True, text=True)
    findings = [m.group("where") + ": " + m.group("what").strip()
                for m in map(FINDING.match, run.stderr.splitlines()) if m]
    broken = run.returncode != 0 and not findings
    return entry["file"], findings, run.stderr if broken else ""


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(top, "build"))
    parser.add_argument("--skip", action="append", default=[])
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    options = parser.parse_args()

    clang = shutil.which("clang++")
    database = os.path.join(options.build, "compile_commands.json")
    if clang is None or not os.path.exists(database):
        print("check-results: needs clang++ and " + database, file=sys.stderr)
        return 2
    with open(database) as f:
        entries = json.load(f)
    skipped = [os.path.join(top, folder).rstrip("/") + "/" for folder in options.skip]
    # Files of the build tree (moc output) are not ours to change.
    ours = [e for e in entries
            if e["file"].startswith(top + "/")
            and not e["file"].startswith(os.path.abspath(options.build) + "/")
            and not any(e["file"].startswith(s) for s in skipped)]

    found, broken = set(), []
    with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as pool:
        for file, findings, error in pool.map(lambda e: check(e, clang), ours):
            # A header's finding comes once from each file that includes it.
            found.update(f for f in findings
                         if not any(f.startswith(s) for s in skipped))
            if error:
                broken.append(file + ":\n" + error)
    for line in sorted(found):
        print(line.replace(top + "/", ""))
    for failure in broken:
        print("check-results: clang could not read " + failure, file=sys.stderr)
    print("check-results: %d dropped results in %d files checked" % (len(found), len(ours)))
    return 1 if found or broken else 0


if __name__ == "__main__":
    sys.exit(main())
