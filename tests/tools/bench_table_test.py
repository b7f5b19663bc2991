"""bench/bench.py's verdicts: each goal row says met up to its limit and
MISSED just past it. The figures are made up; `make bench` measures the
real ones.

Usage: pytest bench_table_test.py
"""

import copy
import os
import sys

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))

import bench  # noqa: E402

AGENT_EXE = "quorvane-orchestrator-service.exe"
UPDATER_EXE = "quorvane-orchestrator-updater.exe"


def sample(rss_kb):
    return {"rss_kb": rss_kb, "pss_kb": rss_kb // 2, "anonymous_kb": rss_kb // 3,
            "stand_in_wevtapi": {"rss_kb": 0, "pss_kb": 0, "anonymous_kb": 0}}


def idle_window(agent_wakeups=0, agent_threads=3):
    return {"agent": {"wakeups": agent_wakeups, "threads_woken": {}, "threads": agent_threads},
            "floor": {"wakeups": 0, "threads_woken": {}, "threads": 3},
            "idle": {"wakeups": 0, "threads_woken": {}, "threads": 3}}


def figures():
    """Every goal met, each figure at its limit."""
    memory = {"agent": sample(11_500), "floor": sample(10_000), "idle": sample(4_000)}
    return {
        "cycles": 200,
        "memory_after_first_cycle": memory,
        "memory_after_cycles": copy.deepcopy(memory),
        "idle_window_s": 30,
        "idle": {window: idle_window() for window in bench.IDLE_WINDOWS},
        "cpu_ms_per_cycle": 5.0,
        "cpu_ms_per_cycle_with_version_runs": 40.0,
        "executables": {AGENT_EXE: 1_048_576, UPDATER_EXE: 524_288},
        "baseline_executables": {"floor": 200_000, "idle": 130_000},
        "status_body": {"us": 1000.0, "body_bytes": 69_076, "load_average": 3.25},
    }


def goals(table):
    """Each row's label and its goal cell."""
    rows = [line.strip("|").split(" | ") for line in table.splitlines()[2:]]
    return {cells[0].strip(): cells[-1].strip() for cells in rows}


def goal_of(table, label_start):
    found = [goal for label, goal in goals(table).items() if label.startswith(label_start)]
    assert len(found) == 1, (label_start, goals(table))
    return found[0]


def set_agent_rss(f, when, kb):
    f[when]["agent"]["rss_kb"] = kb


def set_agent_wakeups(f, window, count):
    f["idle"][window]["agent"]["wakeups"] = count


def set_agent_threads(f, count):
    for window in f["idle"].values():
        window["agent"]["threads"] = count


CASES = [
    # (row, how the figures change, past the limit)
    ("RSS after the first cycle", lambda f: set_agent_rss(f, "memory_after_first_cycle", 11_501)),
    ("RSS after 200 cycles", lambda f: set_agent_rss(f, "memory_after_cycles", 11_501)),
    ("wake-ups in 30 s between ticks, just after a cycle",
     lambda f: set_agent_wakeups(f, bench.IDLE_WINDOWS[0], 1)),
    ("wake-ups in 30 s between ticks, the next 30 s", lambda f: set_agent_wakeups(f, bench.IDLE_WINDOWS[1], 1)),
    ("threads", lambda f: set_agent_threads(f, 4)),
    ("CPU per cycle (user + system), beats unchanged", lambda f: f.update(cpu_ms_per_cycle=5.01)),
    (f"size of {AGENT_EXE}", lambda f: f["executables"].update({AGENT_EXE: 1_048_577})),
    (f"size of {UPDATER_EXE}", lambda f: f["executables"].update({UPDATER_EXE: 524_289})),
    ("status body", lambda f: f["status_body"].update(us=1000.5)),
]


@pytest.mark.parametrize("row, past_limit", CASES, ids=[case[0] for case in CASES])
def test_goal_met_at_its_limit_and_missed_past_it(row, past_limit):
    assert goal_of(bench.table(figures()), row).endswith("(met)")
    changed = figures()
    past_limit(changed)
    assert goal_of(bench.table(changed), row).endswith("(MISSED)")


def test_a_cycle_with_version_runs_is_shown_apart_with_no_goal():
    row = [line for line in bench.table(figures()).splitlines() if "both `version`s run" in line]
    assert row == ["| CPU per cycle (user + system), both beats changed, both `version`s run | 40.00 ms |  |  |  |  |  |"]


def test_memory_set_against_both_baselines():
    row = [line for line in bench.table(figures()).splitlines() if line.startswith("| RSS after the first cycle")][0]
    assert row == ("| RSS after the first cycle | 11.2 MiB | 9.8 MiB | 3.9 MiB | 1.15 × | 2.88 × "
                   "| ≤ 1.15 × the floor (met) |")


@pytest.mark.parametrize("load, shown", [(3.25, "load average 3.2 on"), (None, "load average unknown on")])
def test_status_body_shows_the_load_it_was_measured_under(load, shown):
    f = figures()
    f["status_body"]["load_average"] = load
    assert shown in [label for label in goals(bench.table(f)) if label.startswith("status body")][0]
