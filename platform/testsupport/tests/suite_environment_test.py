#!/usr/bin/env python3
"""Every test that CTest runs in a build gets the suite's GStreamer variables,
through its ENVIRONMENT property or its env(1) launcher, with the suite's
values, so that no test sees the plugins installed on the machine.

Usage: suite_environment_test.py BUILD_DIR VAR=VALUE..."""
import json
import subprocess
import sys


def assignments(items):
    """The VAR=VALUE items of a list as a dict; later ones win, as in env(1)."""
    found = {}
    for item in items:
        name, eq, value = item.partition("=")
        if eq and name and "/" not in name:
            found[name] = value
    return found


def main(build, wanted):
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing)["tests"]
    if not tests:
        print(f"no tests listed in {build}")
        return 1
    want = assignments(wanted)
    bad = []
    for test in tests:
        seen = {}
        command = test.get("command", [])
        if command and command[0].endswith("/env"):
            seen.update(assignments(command[1:]))
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                seen.update(assignments(prop["value"]))
        wrong = [f"{k}={seen.get(k, '(unset)')}" for k, v in want.items() if seen.get(k) != v]
        if wrong:
            bad.append(f"{test['name']}: {', '.join(wrong)}")
    for line in bad:
        print(line)
    print(f"{len(tests) - len(bad)} of {len(tests)} tests see the suite's plugins only")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
