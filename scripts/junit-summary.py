#!/usr/bin/env python3
"""Reads CTest's JUnit report (ctest --output-junit) and prints its passed,
failed and skipped counts on one line; the output of every failed test goes
to standard error, its last lines only. Exit status 1 when the report cannot
be read."""
import sys
import xml.etree.ElementTree as ET

TAIL_LINES = 60


def main(path):
    try:
        cases = ET.parse(path).getroot().iter("testcase")
    except (OSError, ET.ParseError) as e:
        print(f"junit-summary: {path}: {e}", file=sys.stderr)
        return 1
    passed = failed = skipped = 0
    for case in cases:
        status = case.get("status", "")
        if status == "fail" or case.find("failure") is not None:
            failed += 1
            failure = case.find("failure")
            why = failure.get("message", "") if failure is not None else ""
            out = (case.findtext("system-out") or "").rstrip("\n").split("\n")
            print(f"--- {case.get('name')} ({why or 'failed'}); "
                  f"the last {min(len(out), TAIL_LINES)} lines of its output:", file=sys.stderr)
            print("\n".join(out[-TAIL_LINES:]), file=sys.stderr)
        elif status in ("notrun", "disabled") or case.find("skipped") is not None:
            skipped += 1
        else:
            passed += 1
    print(passed, failed, skipped)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
