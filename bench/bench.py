"""bench.py: `make bench`'s measurement, run inside the agent's world (see
CMakeLists.txt), which sets up the mock server, the install directory and
the services before and takes them down after.

It starts two baselines and the agent's service side by side in the world's
Wine prefix: the idle service, which does nothing, and the floor service,
which makes one HTTPS request to the mock server and checks one Authenticode
signature (its own executable, signed here by the world's trusted CA) before
it waits like the other, the least that the agent's job loads. The mock
server answers every status report at once with a 1 s check interval and
both beats running. bench.py reads /proc of the Linux process that hosts
each service:

  memory (smaps: Rss, Pss, Anonymous) once the first cycle has settled and
  again after 200 more cycles, both taken in the quiet between two ticks,
  less what the test world's stand-in wevtapi.dll holds (shown apart);
  CPU of one cycle: the agent process's own user + system time over those
  cycles (the beats' `version` runs are processes of their own), and apart
  over cycles that each follow a change of both beats executables, so that
  each runs both `version`s again;
  wake-ups while idle: voluntary and involuntary context switches of all
  threads over 30 s once the server has set a long check interval, in the
  30 s that begin 3 s after a cycle and in the 30 s after those;

adds the shipped executables' sizes and the status body benchmark's result
(Google Benchmark's JSON, run by `make bench` before, with the load average
it saw), prints one table and writes the same figures to --out as JSON. It
fails only when it cannot measure; a missed goal is shown, not failed.
"""

import argparse
import datetime
import json
import os
import platform
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from agent_world import AGENT_EXE, AGENT_SERVICE, BEATS_TYPES, RUNNING, STOPPED, AgentWorld, status_answer  # noqa: E402

IDLE_SERVICE = "qo-bench-idle"
FLOOR_SERVICE = "qo-bench-floor"
# What the floor service fetches, by the name the agent's world resolves.
FLOOR_FILE = "/bench/floor.bin"
FLOOR_FILE_BYTES = 4096
PROCESSES = ("agent", "floor", "idle")
CYCLES = 200
VERSION_RUN_CYCLES = 10
CYCLE_INTERVAL_S = 1
IDLE_INTERVAL_S = 300
IDLE_WINDOW_S = 30
IDLE_WINDOWS = ("just after a cycle", "the next 30 s")
# A sample is taken once no request has come for this long: between ticks.
QUIET_S = 0.4
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
MEMORY_FIELDS = {"Rss": "rss_kb", "Pss": "pss_kb", "Anonymous": "anonymous_kb"}
STAND_IN = "/system32/wevtapi.dll"
BOTH_RUNNING = {t: {"state": "running", "configVersion": "1.0.0"} for t in BEATS_TYPES}
CONFIGS = {
    "filebeat": "filebeat.inputs:\n- type: filestream\n  id: app-logs\n  paths:\n  - C:\\ProgramData\\app\\*.log\n",
    "winlogbeat": "winlogbeat.event_logs:\n- name: Application\n- name: System\n",
}
GOALS = {
    "rss_ratio_to_floor": 1.15,
    "growth_percent": 5.0,
    "idle_wakeups": 0,
    "cpu_ms_per_cycle": 5.0,
    "status_body_us": 1000.0,
}
# The most each shipped executable may weigh, by file name.
SIZE_GOALS = {
    "quorvane-orchestrator-service.exe": (1_048_576, "1 MB"),
    "quorvane-orchestrator-updater.exe": (524_288, "512 KB"),
}


class CannotMeasure(Exception):
    pass


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


# The Linux processes of the world's services.
def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def service_pid(exe_path, arguments=()):
    """The process that runs the program at `exe_path` in this world's
    prefix with exactly `arguments`, as services.exe starts it (a console
    start of the same program has its command word)."""
    wanted = [windows_path(exe_path).lower().encode(), *(a.lower().encode() for a in arguments)]
    prefix = f"WINEPREFIX={os.environ['WINEPREFIX']}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            # Wine rewrites the command line in place, padded with blanks.
            if read_bytes(f"/proc/{entry}/cmdline").replace(b"\0", b" ").lower().split() != wanted:
                continue
            if prefix in read_bytes(f"/proc/{entry}/environ").split(b"\0"):
                return int(entry)
        except OSError:
            continue
    return None


def stat_fields(pid):
    """/proc/PID/stat from its state on (field 3), so the name cannot shift it."""
    text = read_bytes(f"/proc/{pid}/stat").decode()
    return text[text.rindex(")") + 2:].split()


def cpu_seconds(pid):
    fields = stat_fields(pid)
    # utime and stime are fields 14 and 15.
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS


def smaps(pid):
    """Each mapping: (start, end, path, {field: kB})."""
    maps = []
    for line in read_bytes(f"/proc/{pid}/smaps").decode().splitlines():
        parts = line.split()
        if re.match(r"^[0-9a-f]+-[0-9a-f]+$", parts[0]):
            start, end = (int(x, 16) for x in parts[0].split("-"))
            maps.append((start, end, parts[5] if len(parts) > 5 else "", {}))
        elif len(parts) == 3 and parts[2] == "kB":
            maps[-1][3][parts[0].rstrip(":")] = int(parts[1])
    return maps


def image_size(path):
    data = read_bytes(path)
    optional_header = struct.unpack_from("<I", data, 0x3C)[0] + 24
    return struct.unpack_from("<I", data, optional_header + 56)[0]


def stand_in_kb(maps):
    """What the test world's stand-in wevtapi.dll (mock_world.py) holds in a
    process: its whole image, loaded as private memory by Wine, where
    Windows shares its own system copy."""
    base = next(((start, path) for start, _end, path, _kb in maps if path.lower().endswith(STAND_IN)), None)
    if base is None:
        return {key: 0 for key in MEMORY_FIELDS.values()}
    end = base[0] + image_size(base[1])
    inside = [kb for start, stop, _path, kb in maps if base[0] <= start and stop <= end]
    return {key: sum(kb.get(field, 0) for kb in inside) for field, key in MEMORY_FIELDS.items()}


def memory(pid):
    """The process's memory less the stand-in's, and the stand-in's apart."""
    maps = smaps(pid)
    total = {key: sum(kb.get(field, 0) for *_, kb in maps) for field, key in MEMORY_FIELDS.items()}
    stand_in = stand_in_kb(maps)
    sample = {key: total[key] - stand_in[key] for key in total}
    sample["stand_in_wevtapi"] = stand_in
    return sample


def context_switches(pid):
    """Per thread: its name and voluntary + involuntary context switches so far."""
    counts = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            status = read_bytes(f"/proc/{pid}/task/{tid}/status").decode()
        except OSError:
            continue
        name = re.search(r"^Name:\s+(.*)$", status, re.M).group(1)
        switches = sum(int(m) for m in re.findall(r"^(?:non)?voluntary_ctxt_switches:\s+(\d+)", status, re.M))
        counts[tid] = (name, switches)
    return counts


def wakeups(before, after):
    """Per thread that woke: "tid name" and its count. A thread that ended in
    between is lost; one that started counts whole."""
    woke = {}
    for tid, (name, count) in after.items():
        delta = count - before.get(tid, (name, 0))[1]
        if delta:
            woke[f"{tid} {name}"] = delta
    return woke


# What the server saw, read as it grows.
class Requests:
    def __init__(self, mock_dir):
        self.dir = os.path.join(mock_dir, "requests")
        self.seen = set()
        self.items = []  # (route, answer status, body)
        self.last_s = time.monotonic()

    def poll(self):
        if not os.path.isdir(self.dir):
            return
        for head in sorted(n for n in os.listdir(self.dir) if n.endswith(".head") and n not in self.seen):
            self.seen.add(head)
            stem = os.path.join(self.dir, head[:-len(".head")])
            answer = json.loads(read_bytes(stem + ".answer"))
            self.items.append((answer.get("route"), answer.get("status"), read_bytes(stem + ".body")))
            self.last_s = time.monotonic()

    def reports(self):
        return [(status, body) for route, status, body in self.items if route == "status"]

    def count(self, route):
        return sum(1 for item in self.items if item[0] == route)


def wait(requests, what, probe, timeout):
    deadline = time.monotonic() + timeout
    while True:
        requests.poll()
        if probe():
            return
        if time.monotonic() > deadline:
            raise CannotMeasure(f"timed out waiting for {what}; requests so far: "
                                f"{[(r, s) for r, s, _ in requests.items][-10:]}")
        time.sleep(0.05)


def wait_quiet(requests, timeout=30):
    wait(requests, "a quiet moment between two ticks", lambda: time.monotonic() - requests.last_s >= QUIET_S, timeout)


def both_running(body):
    try:
        agents = json.loads(body)["agents"]
    except (ValueError, KeyError, TypeError):
        return False
    return all(agents.get(t, {}).get("state") == "running" for t in BEATS_TYPES)


def find_pid(exe_path, arguments=(), timeout=30):
    deadline = time.monotonic() + timeout
    while (pid := service_pid(exe_path, arguments)) is None:
        if time.monotonic() > deadline:
            raise CannotMeasure(f"no process runs {windows_path(exe_path)} as a service")
        time.sleep(0.2)
    return pid


def run_checked(what, command, cwd):
    done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise CannotMeasure(f"{what}: {done.stderr.strip()}")


def sign_with_world_ca(world, exe_path):
    """Signs `exe_path` in place with a code-signing certificate issued by
    the CA that the world's prefix trusts, so that its check verifies."""
    ca = world.mock.dir
    d = tempfile.mkdtemp(prefix="floor-signer-", dir=ca)
    try:
        openssl = ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Bench floor/O=Bench",
                   "-keyout", "code.key", "-out", "code.csr"]
        run_checked("a code-signing key", openssl, d)
        with open(os.path.join(d, "code.ext"), "w") as f:
            f.write("extendedKeyUsage=codeSigning\n")
        run_checked("a code-signing certificate",
                    ["openssl", "x509", "-req", "-in", "code.csr", "-CA", os.path.join(ca, "ca.pem"),
                     "-CAkey", os.path.join(ca, "ca.key"), "-CAcreateserial", "-days", "2",
                     "-extfile", "code.ext", "-out", "code.pem"], d)
        with open(os.path.join(d, "certs.pem"), "wb") as out:
            out.write(read_bytes(os.path.join(d, "code.pem")) + read_bytes(os.path.join(ca, "ca.pem")))
        run_checked(f"signing {exe_path}",
                    ["osslsigncode", "sign", "-certs", "certs.pem", "-key", "code.key", "-h", "sha256",
                     "-in", exe_path, "-out", "signed.exe"], d)
        os.replace(os.path.join(d, "signed.exe"), exe_path)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def start_service(world, name, exe_name, arguments=()):
    command_line = " ".join([windows_path(os.path.join(world.install, exe_name)), *arguments])
    for args in (["sc", "create", name, "binpath=", command_line], ["sc", "start", name]):
        status, output = world.wine(*args)
        if status != 0:
            raise CannotMeasure(f"wine {' '.join(args)}: {output}")
    started = time.monotonic()
    while (state := world.service_state(name)) != RUNNING:
        # A service that stopped on its own failed; sc query shows its exit code.
        if state == STOPPED and time.monotonic() - started > 2:
            raise CannotMeasure(f"the {name} service stopped before running: {world.wine('sc', 'query', name)[1]}")
        if time.monotonic() - started > 60:
            raise CannotMeasure(f"the {name} service did not reach running")
        time.sleep(0.2)


def stop_services(world):
    for name in (IDLE_SERVICE, FLOOR_SERVICE):
        for args in (["sc", "stop", name], ["sc", "delete", name]):
            world.wine(*args)
    if world.service_state(AGENT_SERVICE) == RUNNING:
        world.agent_command("stop")


# A new last write time is a new identity: the next cycle runs `version` again.
def touch_beats(world):
    for beats_type in BEATS_TYPES:
        os.utime(os.path.join(world.install, "beats", beats_type, beats_type + ".exe"))


def cpu_ms_per_cycle_with_version_runs(world, requests, pid):
    wait_quiet(requests)
    cpu_before = cpu_seconds(pid)
    reports_before = len(requests.reports())
    for _ in range(VERSION_RUN_CYCLES):
        touch_beats(world)
        seen = len(requests.reports())
        wait(requests, "a report after the beats executables changed", lambda: len(requests.reports()) > seen, 30)
        wait_quiet(requests)
    cycles = len(requests.reports()) - reports_before
    return (cpu_seconds(pid) - cpu_before) * 1000 / cycles


def measure(world, idle_exe, floor_exe):
    requests = Requests(world.mock.dir)
    for beats_type, text in CONFIGS.items():
        world.mock.set_config(beats_type, text)
    world.mock.set_default("status", status_answer(CYCLE_INTERVAL_S, BOTH_RUNNING))
    world.mock.offer_file(FLOOR_FILE, os.urandom(FLOOR_FILE_BYTES))
    sign_with_world_ca(world, os.path.join(world.install, floor_exe))
    floor_url = f"https://{os.environ['QO_MOCK_SERVER_NAME']}{FLOOR_FILE}"
    start_service(world, IDLE_SERVICE, idle_exe)
    start_service(world, FLOOR_SERVICE, floor_exe, [floor_url])
    world.start_agent(log_level="info", interval=CYCLE_INTERVAL_S)
    pids = {"agent": find_pid(os.path.join(world.install, AGENT_EXE)),
            "floor": find_pid(os.path.join(world.install, floor_exe), [floor_url]),
            "idle": find_pid(os.path.join(world.install, idle_exe))}

    # The first cycle: registration, reports until both beats run, configs.
    wait(requests, "a report with both beats running",
         lambda: any(status == 200 and both_running(body) for status, body in requests.reports()), 120)
    wait_quiet(requests)
    first_reports = len(requests.reports())
    first = {name: memory(pid) for name, pid in pids.items()}
    cpu_first = cpu_seconds(pids["agent"])
    print(f"bench: first cycle settled after {first_reports} status reports; running {CYCLES} more", flush=True)

    wait(requests, f"{CYCLES} more status reports", lambda: len(requests.reports()) >= first_reports + CYCLES,
         CYCLES * CYCLE_INTERVAL_S * 3 + 60)
    wait_quiet(requests)
    cycles = len(requests.reports()) - first_reports
    after = {name: memory(pid) for name, pid in pids.items()}
    cpu_after = cpu_seconds(pids["agent"])
    failed_reports = sum(1 for status, _ in requests.reports()[first_reports:] if status != 200)
    config_fetches = requests.count("config")
    cpu_with_version_runs = cpu_ms_per_cycle_with_version_runs(world, requests, pids["agent"])

    # Idle: the next answer sets a long interval (a tick already pending
    # still runs one more cycle); then nothing should happen.
    world.mock.set_default("status", status_answer(IDLE_INTERVAL_S, BOTH_RUNNING))
    reports_before = len(requests.reports())
    wait(requests, "the report that sets the long interval", lambda: len(requests.reports()) > reports_before, 30)
    idle = idle_windows(requests, pids)

    return {
        "pids": pids,
        "cycles": cycles,
        "first_cycle_reports": first_reports,
        "failed_reports": failed_reports,
        "config_fetches": config_fetches,
        "memory_after_first_cycle": first,
        "memory_after_cycles": after,
        "cpu_ms_per_cycle": (cpu_after - cpu_first) * 1000 / cycles,
        "cpu_ms_per_cycle_with_version_runs": cpu_with_version_runs,
        "idle_window_s": IDLE_WINDOW_S,
        "idle": idle,
    }


def idle_windows(requests, pids, attempts=3):
    """Wake-ups of each process over two windows in a row in which no
    request came: the first begins 3 s after a cycle, the second follows."""
    for _ in range(attempts):
        wait(requests, "a few seconds without a request", lambda: time.monotonic() - requests.last_s >= 3, 60)
        seen = len(requests.items)
        windows = []
        for window in IDLE_WINDOWS:
            print(f"bench: counting wake-ups for {IDLE_WINDOW_S} s ({window})", flush=True)
            switches = {name: context_switches(pid) for name, pid in pids.items()}
            time.sleep(IDLE_WINDOW_S)
            idle = {}
            for name, pid in pids.items():
                woke = wakeups(switches[name], context_switches(pid))
                idle[name] = {"wakeups": sum(woke.values()), "threads_woken": woke,
                              "threads": len(os.listdir(f"/proc/{pid}/task"))}
            windows.append(idle)
        requests.poll()
        if len(requests.items) == seen:
            return dict(zip(IDLE_WINDOWS, windows))
    raise CannotMeasure("the agent kept sending requests after the server set a long check interval")


def status_body(path):
    if not os.path.exists(path):
        raise CannotMeasure(f"{path} is missing: `make bench` runs the status body benchmark first")
    with open(path, encoding="utf-8") as f:
        runs = json.load(f)["benchmarks"]
    chosen = next((r for r in runs if r.get("aggregate_name") == "median"), runs[0])
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[chosen["time_unit"]]
    # CPU time: on a shared machine the wall clock mostly measures the others.
    with open(path, encoding="utf-8") as f:
        load = json.load(f).get("context", {}).get("load_avg", [])
    return {"us": chosen["cpu_time"] * scale, "real_us": chosen["real_time"] * scale, "body_bytes": int(chosen.get("body_bytes", 0)),
            "repetitions": sum(1 for r in runs if r.get("run_type") == "iteration"),
            "load_average": load[0] if load else None}


def machine():
    model = next((line.split(":", 1)[1].strip() for line in read_bytes("/proc/cpuinfo").decode().splitlines()
                  if line.startswith("model name")), platform.processor())
    wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
    return f"{model}, {os.cpu_count()} CPUs, Linux {platform.release()}, {wine}"


def commit():
    here = os.path.dirname(os.path.abspath(__file__))
    done = subprocess.run(["git", "-c", f"safe.directory={os.path.dirname(here)}", "-C", here,
                           "log", "-1", "--format=%h %s"], capture_output=True, text=True)
    return done.stdout.strip() or "unknown"


def mib(kb):
    return f"{kb / 1024:.1f} MiB"


def verdict(ok):
    return "met" if ok else "MISSED"


def goal(text, ok):
    return f"{text} ({verdict(ok)})"


def row(label, agent="", floor="", idle="", to_floor="", to_idle="", target=""):
    return (label, agent, floor, idle, to_floor, to_idle, target)


def table(figures):
    first, after = figures["memory_after_first_cycle"], figures["memory_after_cycles"]
    rows = []
    for label, key in (("RSS", "rss_kb"), ("private anonymous", "anonymous_kb"), ("PSS", "pss_kb")):
        for when, sample in (("after the first cycle", first), (f"after {figures['cycles']} cycles", after)):
            to_floor = sample["agent"][key] / sample["floor"][key]
            to_idle = sample["agent"][key] / sample["idle"][key]
            target = ""
            if key == "rss_kb":
                limit = GOALS["rss_ratio_to_floor"]
                target = goal(f"≤ {limit} × the floor", to_floor <= limit)
            rows.append(row(f"{label} {when}", *(mib(sample[n][key]) for n in PROCESSES),
                            f"{to_floor:.2f} ×", f"{to_idle:.2f} ×", target))
    stand_in = first["agent"]["stand_in_wevtapi"]
    rows.append(row("the test's stand-in wevtapi.dll, left out above (RSS, anonymous)",
                    f"{mib(stand_in['rss_kb'])}, {mib(stand_in['anonymous_kb'])}"))
    for label, key in (("RSS", "rss_kb"), ("private anonymous", "anonymous_kb")):
        growth = {n: 100 * (after[n][key] - first[n][key]) / first[n][key] for n in PROCESSES}
        limit = GOALS["growth_percent"]
        rows.append(row(f"{label} growth over the cycles", *(f"{growth[n]:+.1f} %" for n in PROCESSES),
                        target=goal(f"within {limit:.0f} %", abs(growth["agent"]) <= limit)))
    for window, idle in figures["idle"].items():
        rows.append(row(f"wake-ups in {figures['idle_window_s']} s between ticks, {window}",
                        *(str(idle[n]["wakeups"]) for n in PROCESSES),
                        target=goal(str(GOALS["idle_wakeups"]), idle["agent"]["wakeups"] <= GOALS["idle_wakeups"])))
    threads = {n: figures["idle"][IDLE_WINDOWS[-1]][n]["threads"] for n in PROCESSES}
    rows.append(row("threads", *(str(threads[n]) for n in PROCESSES),
                    target=goal("≤ the floor's", threads["agent"] <= threads["floor"])))
    cpu = figures["cpu_ms_per_cycle"]
    rows.append(row("CPU per cycle (user + system), beats unchanged", f"{cpu:.2f} ms",
                    target=goal(f"≤ {GOALS['cpu_ms_per_cycle']:.0f} ms", cpu <= GOALS["cpu_ms_per_cycle"])))
    rows.append(row("CPU per cycle (user + system), both beats changed, both `version`s run",
                    f"{figures['cpu_ms_per_cycle_with_version_runs']:.2f} ms"))
    for name, size in figures["executables"].items():
        if name in SIZE_GOALS:
            limit, text = SIZE_GOALS[name]
            rows.append(row(f"size of {name}", f"{size:,} B", target=goal(f"≤ {text} ({limit:,} B)", size <= limit)))
        else:
            rows.append(row(f"size of {name}", f"{size:,} B"))
    for name in ("floor", "idle"):
        size = figures["baseline_executables"][name]
        rows.append(row(f"size of the {name} service's executable",
                        floor=f"{size:,} B" if name == "floor" else "", idle=f"{size:,} B" if name == "idle" else ""))
    body = figures["status_body"]
    load = "unknown" if body["load_average"] is None else f"{body['load_average']:.1f}"
    rows.append(row(f"status body, 1,500 channels ({body['body_bytes']:,} B), built and encoded (CPU; "
                    f"load average {load} on {os.cpu_count()} CPUs)", f"{body['us']:.0f} µs",
                    target=goal("≤ 1 ms", body["us"] <= GOALS["status_body_us"])))
    header = ("", "agent", "floor", "idle service", "agent / floor", "agent / idle", "goal")
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description="Measure the agent beside a do-nothing service and the floor of its job.")
    parser.add_argument("--shipped", action="append", required=True, help="a shipped executable")
    parser.add_argument("--baseline", required=True, help="the do-nothing service's file name in the install directory")
    parser.add_argument("--floor", required=True, help="the floor service's file name in the install directory")
    parser.add_argument("--status-body", required=True, help="Google Benchmark's JSON of the status body")
    parser.add_argument("--out", required=True, help="where the figures go as JSON")
    opts = parser.parse_args()

    body = status_body(opts.status_body)
    load_at_start = os.getloadavg()[0]
    world = AgentWorld()
    # Sized before signing adds its certificate table to the floor's.
    baseline_sizes = {"idle": os.path.getsize(os.path.join(world.install, opts.baseline)),
                      "floor": os.path.getsize(os.path.join(world.install, opts.floor))}
    try:
        figures = measure(world, opts.baseline, opts.floor)
    finally:
        stop_services(world)
    errors = [e.text for e in world.events() if e.level == "error"]
    figures.update({
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
        "commit": commit(),
        "machine": machine(),
        "executables": {os.path.basename(p): os.path.getsize(p) for p in opts.shipped},
        "status_body": body,
        "agent_error_entries": errors,
        "baseline_executables": baseline_sizes,
        "load_average": {"start": load_at_start, "end": os.getloadavg()[0]},
    })
    figures["table"] = table(figures)
    os.makedirs(os.path.dirname(os.path.abspath(opts.out)), exist_ok=True)
    with open(opts.out, "w", encoding="utf-8") as f:
        json.dump(figures, f, indent=2, ensure_ascii=False)

    load = figures["load_average"]
    print(f"\n{figures['date']}, commit {figures['commit']}\n{figures['machine']}\n"
          f"load average (1 min): {load['start']:.1f} at the start, {load['end']:.1f} at the end\n")
    print(figures["table"])
    print(f"\n{figures['cycles']} cycles at {CYCLE_INTERVAL_S} s ({figures['failed_reports']} failed reports, "
          f"{figures['config_fetches']} config fetches in all); {len(errors)} error entries of the agent"
          + "".join(f"\n  {text}" for text in errors[:5]))
    for window, idle in figures["idle"].items():
        for name, sample in idle.items():
            if sample["threads_woken"]:
                print(f"{name}'s threads that woke, {window}: "
                      + ", ".join(f"{t}: {n}" for t, n in sample["threads_woken"].items()))
    print(f"figures written to {opts.out}", flush=True)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except CannotMeasure as error:
        print(f"bench: cannot measure: {error}", file=sys.stderr, flush=True)
        sys.exit(1)
