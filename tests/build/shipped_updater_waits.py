#!/usr/bin/env python3
"""shipped_updater_waits.py: only the self-update tests' updater is compiled
with short waits, and the shipped one watches a new service for 60 and 120
seconds.

Reads the build's compile_commands.json: every source of the shipped updater
(target quorvane-orchestrator-updater) must be compiled without
QO_UPDATER_SHORT_WAITS, and the tests' build of it (target
test-updater-short-waits) with it, so that no switch of the whole build can
give the shipped program the tests' waits unnoticed. Reads the watch's
waits from src/update/service_watch.h, which the shipped updater keeps: a
minute to reach the running state, two to settle.

Usage: shipped_updater_waits.py BUILD_DIR SOURCE_DIR
"""

import json
import os
import re
import sys

DEFINE = re.compile(r"(^|\s)-DQO_UPDATER_SHORT_WAITS(=\S*)?(\s|$)")
OUTPUT = re.compile(r"\s-o\s+(\S+)")
SHIPPED_WATCH = {"running": 60, "settle": 120}


def commands_of(entries, target):
    """The compile commands whose object belongs to `target`."""
    marker = f"CMakeFiles/{target}.dir/"
    return [e for e in entries if (m := OUTPUT.search(e["command"])) and marker in m.group(1)]


def watch_waits(source_dir):
    """The watch's waits in seconds, as service_watch.h declares them."""
    with open(os.path.join(source_dir, "src", "update", "service_watch.h"), encoding="utf-8") as f:
        text = f.read()
    return {name: int(m.group(1)) if (m := re.search(rf"std::chrono::seconds {name}\{{(\d+)\}};", text)) else None
            for name in SHIPPED_WATCH}


def main():
    build_dir, source_dir = sys.argv[1:]
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    problems = []
    shipped = commands_of(entries, "quorvane-orchestrator-updater")
    tests = commands_of(entries, "test-updater-short-waits")
    if not shipped or not tests:
        problems.append(f"compile commands missing: {len(shipped)} of the shipped updater, {len(tests)} of the tests'")
    problems += [f"the shipped updater's {e['file']} is compiled with short waits"
                 for e in shipped if DEFINE.search(e["command"])]
    problems += [f"the tests' updater's {e['file']} is compiled without short waits"
                 for e in tests if not DEFINE.search(e["command"])]
    watch = watch_waits(source_dir)
    problems += [f"the shipped watch's {name} wait is {watch[name]} seconds, not {seconds}"
                 for name, seconds in SHIPPED_WATCH.items() if watch[name] != seconds]
    for problem in problems:
        print(problem)
    if not problems:
        print(f"shipped updater: {len(shipped)} sources without short waits, a watch of 60 and 120 seconds; "
              f"tests' updater: {len(tests)} sources with short waits")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
