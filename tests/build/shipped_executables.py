#!/usr/bin/env python3
"""shipped_executables.py: checks the programs in a build's bin directory.

Each program ships without debug sections and without a symbol table, its
debug information in PROGRAM.debug beside it and named by a debug link; the
agent imports no bcrypt.dll (importing it makes Wine load its TLS libraries
at every start, for a random identity made once).

Usage: shipped_executables.py OBJDUMP BIN_DIR AGENT_EXE [PROGRAM...]
"""

import os
import subprocess
import sys


def objdump(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def section_names(tool, path):
    names = []
    for line in objdump(tool, "-h", path).splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[0].isdigit():
            names.append(fields[1])
    return names


def problems_of(tool, bin_dir, program):
    path = os.path.join(bin_dir, program)
    found = []
    names = section_names(tool, path)
    debug = [name for name in names if name.startswith((".debug", ".zdebug"))]
    if debug:
        found.append(f"{program} has debug sections {debug}")
    if ".gnu_debuglink" not in names:
        found.append(f"{program} has no debug link")
    if not os.path.isfile(path + ".debug"):
        found.append(f"{program}.debug is missing")
    elif not any(name.startswith(".debug") for name in section_names(tool, path + ".debug")):
        found.append(f"{program}.debug holds no debug sections")
    if "no symbols" not in objdump(tool, "-t", path):
        found.append(f"{program} has a symbol table")
    return found


def main():
    tool, bin_dir, agent, *others = sys.argv[1:]
    problems = []
    for program in [agent, *others]:
        problems += problems_of(tool, bin_dir, program)
    imports = [line.split(":", 1)[1].strip().lower()
               for line in objdump(tool, "-p", os.path.join(bin_dir, agent)).splitlines()
               if "DLL Name:" in line]
    if "bcrypt.dll" in imports:
        problems.append(f"{agent} imports bcrypt.dll: {imports}")
    for problem in problems:
        print(problem)
    if not problems:
        print(f"checked {', '.join([agent, *others])}; {agent} imports {', '.join(imports)}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
