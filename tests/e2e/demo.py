"""demo.py: `make demo`'s live view, run inside the agent's world (see
CMakeLists.txt), which sets everything up before and tears it down after,
also on Ctrl-C.

It gives the mock server a sample configuration for each beats agent and a
short check interval, starts the agent's service, and for a few cycles shows
what the server sees (registrations, status reports, configuration
deliveries, downloads) in the left column beside what the agent writes to
its event log in the right one. On the way the server asks for both beats
running, then for a new winlogbeat configuration, then for filebeat stopped.
"""

import os
import signal
import sys
import textwrap
import time

from agent_world import AGENT_SERVICE, BEATS_TYPES, STOPPED, AgentWorld, status_answer

INTERVAL = 3
CYCLES = 11
COLUMN = 58
SAMPLE_CONFIGS = {
    "filebeat": "filebeat.inputs:\n- type: filestream\n  id: app-logs\n  paths:\n  - C:\\ProgramData\\app\\*.log\n",
    "winlogbeat": "winlogbeat.event_logs:\n- name: Application\n- name: Security\n",
}


def describe(request):
    status = request.answer.get("status")
    if request.route == "register":
        return [f"registration -> {status}", f"  id {request.answer_json()['id']}"]
    if request.route == "status":
        report = request.json()
        lines = [f"status report -> {status}", f"  host {report['hostname']}, agent {report['version']}"]
        for beats_type, beats in sorted(report["agents"].items()):
            lines.append(f"  {beats_type}: {beats['state']} ({beats['version'].strip()})")
        if status == 200:
            answer = request.answer_json()
            wanted = ", ".join(f"{t} {e.get('state') or '-'} config {e.get('configVersion') or '-'}"
                               for t, e in sorted(answer["agent"]["agents"].items()))
            lines.append(f"  answer: every {answer['agent']['check_interval_seconds']} s" +
                         (f"; {wanted}" if wanted else ""))
        return lines
    if request.route == "config":
        return [f"config delivered: {request.target.rsplit('/', 1)[1]} -> {status}"]
    return [f"{request.method} {request.target} -> {status}"]


def show(clock, left, right):
    left_lines = [piece for line in left for piece in textwrap.wrap(line, COLUMN) or [""]]
    right_lines = [piece for line in right for piece in textwrap.wrap(line, COLUMN) or [""]]
    for i in range(max(len(left_lines), len(right_lines))):
        stamp = clock if i == 0 else ""
        l = left_lines[i] if i < len(left_lines) else ""
        r = right_lines[i] if i < len(right_lines) else ""
        print(f"{stamp:>6} {l:<{COLUMN}} | {r}", flush=True)


def script(world):
    for beats_type, text in SAMPLE_CONFIGS.items():
        world.mock.set_config(beats_type, text)
    both_running = {t: {"state": "running", "configVersion": "1.0.0"} for t in BEATS_TYPES}
    world.mock.set_default("status", status_answer(INTERVAL, both_running))
    new_winlogbeat = dict(both_running, winlogbeat={"state": "running", "configVersion": "1.1.0"})
    filebeat_stopped = dict(new_winlogbeat, filebeat={"state": "stopped", "configVersion": "1.0.0"})
    return {4: new_winlogbeat, 6: filebeat_stopped}


def main():
    world = AgentWorld()
    changes = script(world)
    started = time.monotonic()
    print(f"{'':>6} {'management server (mock)':<{COLUMN}} | agent's event log (through Wine)")
    print("-" * (COLUMN * 2 + 10))
    world.start_agent(log_level="debug")
    seen_requests = seen_events = 0
    try:
        while len(world.reports()) < CYCLES:
            requests, events = world.requests(), world.events()
            new_requests, new_events = requests[seen_requests:], events[seen_events:]
            seen_requests, seen_events = len(requests), len(events)
            reports_so_far = len([r for r in requests if r.route == "status"])
            if reports_so_far in changes:
                world.mock.set_default("status", status_answer(INTERVAL, changes.pop(reports_so_far)))
            left = [line for r in new_requests for line in describe(r)]
            right = [f"{e.level}: {e.text}" for e in new_events]
            if left or right:
                show(f"{time.monotonic() - started:5.1f}s", left, right)
            time.sleep(0.3)
    finally:
        print("stopping the agent's service; the world is then taken down", flush=True)
        if world.service_state(AGENT_SERVICE) != STOPPED:
            world.agent_command("stop")
    for beats_type in BEATS_TYPES:
        path = os.path.join(world.install, "beats", beats_type, beats_type + ".yml")
        with open(path, encoding="utf-8") as f:
            print(f"--- {beats_type}.yml as the agent wrote it\n{f.read()}", end="")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda s, _f: sys.exit(128 + s))
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
