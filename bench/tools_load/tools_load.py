#!/usr/bin/env python3
"""Figures of talvex-spy and talvex-sim under hostile load: memory, CPU, bytes
logged and stalls, one line per case. Usage: tools_load.py TOOLS_DIR [CASE...]
where TOOLS_DIR holds talvex-spy and talvex-sim, and a CASE is one of the
names below (all of them by default). Every process started here is stopped
by its PID; every socket is on loopback; files go to a temporary directory.
"""
import json
import os
import resource
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import tty

TOOLS = sys.argv[1]
SPY = os.path.join(TOOLS, "talvex-spy")
SIM = os.path.join(TOOLS, "talvex-sim")
IDENTITY = bytes([0x05, 0x00, 0x47, 0x35, 0x36])
scratch = tempfile.mkdtemp(prefix="talvex-load-")


def resident_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS"):
            return int(line.split()[1]) // 1024
    return 0


def cpu_seconds(pid):
    stat = open(f"/proc/{pid}/stat").read()
    fields = stat[stat.rfind(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def start(args, **options):
    """Starts a tool and reads stdout up to "ready"; returns it and the port."""
    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **options)
    port = None
    for raw in iter(process.stdout.readline, b""):
        line = raw.decode()
        if line.startswith("listening") or '"listening"' in line:
            words = json.loads(line)["detail"].split() if line.startswith("{") else line.split()
            port = int(words[-1]) if words[-1].isdigit() else port
        if "ready" in line:
            break
    return process, port


def drain_stdout(process):
    threading.Thread(target=lambda: [None for _ in iter(lambda: process.stdout.read(65536), b"")],
                     daemon=True).start()


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
        return process.wait()


def listener(backlog=16):
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    sock.listen(backlog)
    return sock


def spy_to(port, *extra, **options):
    return start([SPY, "--listen", "127.0.0.1:0", "--to", f"127.0.0.1:{port}", *extra], **options)


def simulator(*extra):
    return start([SIM, "--tcp", "127.0.0.1:0", "--interval", "0", *extra])


def pump(source, sink, count):
    data = os.urandom(count)
    writer = threading.Thread(target=lambda: source.sendall(data))
    writer.start()
    got = 0
    while got < count:
        chunk = sink.recv(1 << 20)
        if not chunk:
            break
        got += len(chunk)
    writer.join()


def read_reply(sock, count=8):
    got = b""
    while len(got) < count:
        chunk = sock.recv(64)
        if not chunk:
            break
        got += chunk
    return got


def logged_bytes(path):
    total = 0
    for line in open(path):
        words = line.split()
        if not line.startswith("#") and len(words) > 2 and words[2] in "<>":
            total += len(words) - 3
    return total


def full_controller():
    """A listener whose accept queue is full: connects to it never complete."""
    sock = listener(0)
    return sock, socket.create_connection(sock.getsockname())


def log_with_unread_stdout():
    controller = listener()
    log = os.path.join(scratch, "1.log")
    spy = subprocess.Popen([SPY, "--json", "--log", log, "--listen", "127.0.0.1:0", "--to",
                            f"127.0.0.1:{controller.getsockname()[1]}"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    port = None
    for raw in iter(spy.stdout.readline, b""):
        line = json.loads(raw)
        if line.get("event") == "listening":
            port = int(line["detail"].split()[-1])
        if line.get("event") == "ready":
            break
    host = socket.create_connection(("127.0.0.1", port))
    far, _ = controller.accept()
    count = 34 << 20
    before = resident_mb(spy.pid)
    other = threading.Thread(target=pump, args=(far, host, count))
    other.start()
    pump(host, far, count)
    other.join()
    after = resident_mb(spy.pid)
    stop(spy)
    print(f"log, stdout unread: RSS {before} -> {after} MB moving 34 MiB each way; "
          f"the log holds {logged_bytes(log)} of {2 * count} bytes")


def log_on_full_device():
    controller = listener()
    spy = subprocess.Popen([SPY, "--log", "/dev/full", "--listen", "127.0.0.1:0", "--to",
                            f"127.0.0.1:{controller.getsockname()[1]}"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        status = spy.wait(3)
        print(f"log on /dev/full: exit {status} at once; stderr {spy.stderr.read().decode().strip()!r}")
    except subprocess.TimeoutExpired:
        stop(spy)
        out, err = spy.communicate()
        print(f"log on /dev/full: still running after 3 s, {len(out)} bytes on stdout, "
              f"stderr {err.decode().strip()!r}, exit {spy.returncode} after SIGTERM")


def log_with_stdout_closed():
    controller = listener()
    log = os.path.join(scratch, "3.log")
    spy, port = spy_to(controller.getsockname()[1], "--log", log)
    spy.stdout.close()
    host = socket.create_connection(("127.0.0.1", port))
    far, _ = controller.accept()
    for _ in range(2000):
        host.sendall(IDENTITY)
        far.recv(100)
        far.sendall(IDENTITY)
        host.recv(100)
    host.close()
    far.close()
    time.sleep(0.5)
    stop(spy)
    lines = sum(1 for line in open(log) if not line.startswith("#"))
    print(f"log, stdout closed: the log holds {lines} lines for 4000 chunks and an end")


def descriptor_limit():
    controller = listener(4096)
    spy, port = spy_to(controller.getsockname()[1], "--log", os.path.join(scratch, "4.log"),
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (32, 32)))
    hosts = []
    for _ in range(40):
        sock = socket.socket()
        sock.setblocking(False)
        try:
            sock.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        hosts.append(sock)
    time.sleep(8)  # the kernel's SYN retries of the hosts that met a full backlog
    before = cpu_seconds(spy.pid)
    time.sleep(2)
    used = cpu_seconds(spy.pid) - before
    late = socket.socket()
    late.settimeout(3)
    try:
        late.connect(("127.0.0.1", port))
        late_says = "connects"
    except OSError as error:
        late_says = f"cannot connect ({error})"
    stop(spy)
    print(f"descriptor limit 32, 40 idle hosts: spy CPU {used:.2f} s in 2 s; host 41 {late_says}")


def reset_while_connecting():
    controller, _filler = full_controller()
    spy, port = spy_to(controller.getsockname()[1])
    host = socket.create_connection(("127.0.0.1", port))
    host.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    host.close()
    before = cpu_seconds(spy.pid)
    time.sleep(2)
    used = cpu_seconds(spy.pid) - before
    stop(spy)
    print(f"host resets while the spy connects: spy CPU {used:.2f} s in 2 s")


def connect_never_completes():
    controller, _filler = full_controller()
    spy, port = spy_to(controller.getsockname()[1])
    drain_stdout(spy)
    started = time.time()
    host = socket.create_connection(("127.0.0.1", port))
    host.settimeout(40)
    try:
        host.recv(1)
        print(f"controller never accepts: the host is closed after {time.time() - started:.1f} s")
    except socket.timeout:
        print("controller never accepts: the host is still open after 40 s")
    stop(spy)


def slow_senders():
    sim, sim_port = simulator()
    extra = ["--max-sessions", "1000"] if "--max-sessions" in subprocess.run(
        [SPY, "--help"], capture_output=True, text=True).stdout else []
    spy, port = spy_to(sim_port, *extra)
    drain_stdout(spy)
    slow = [socket.create_connection(("127.0.0.1", port)) for _ in range(200)]
    honest = socket.create_connection(("127.0.0.1", port))
    honest.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    trips, done = [], [False]

    def round_trips():
        while not done[0]:
            begun = time.perf_counter()
            honest.sendall(IDENTITY)
            read_reply(honest)
            trips.append((time.perf_counter() - begun) * 1000)
            time.sleep(0.01)

    before = cpu_seconds(spy.pid)
    tripper = threading.Thread(target=round_trips)
    tripper.start()
    sent, started = 0, time.time()
    while time.time() - started < 10:
        for sock in slow:
            sock.send(os.urandom(1))
            sent += 1
        time.sleep(0.04)
    elapsed = time.time() - started
    done[0] = True
    tripper.join()
    used = cpu_seconds(spy.pid) - before
    trips.sort()
    print(f"200 one-byte senders of noise ({sent / elapsed:.0f} B/s): spy CPU {100 * used / elapsed:.0f} %"
          f" ({1e6 * used / sent:.0f} us per byte); an honest host's round trip median "
          f"{trips[len(trips) // 2]:.2f} ms, max {trips[-1]:.2f} ms")
    stop(spy)
    stop(sim)


def random_throughput():
    controller = listener()
    spy, port = spy_to(controller.getsockname()[1])
    drain_stdout(spy)
    host = socket.create_connection(("127.0.0.1", port))
    far, _ = controller.accept()
    count = 64 << 20
    started = time.time()
    pump(host, far, count)
    print(f"random bytes through the spy: {count / (time.time() - started) / 1e6:.1f} MB/s")
    stop(spy)


def connect_burst():
    sim, sim_port = simulator()
    extra = ["--max-sessions", "1000"] if "--max-sessions" in subprocess.run(
        [SPY, "--help"], capture_output=True, text=True).stdout else []
    spy, port = spy_to(sim_port, *extra)
    drain_stdout(spy)
    started, answered, resent = time.time(), 0, 0
    for _ in range(5):
        socks = []
        for _ in range(200):
            sock = socket.socket()
            sock.setblocking(False)
            try:
                sock.connect(("127.0.0.1", port))
            except BlockingIOError:
                pass
            socks.append(sock)
        pending, begun = set(socks), time.time()
        while pending and time.time() - begun < 30:
            _, writable, _ = select.select([], list(pending), [], 1)
            pending.difference_update(writable)
        for sock in socks:
            info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 104)
            resent += struct.unpack_from("I", info, 100)[0] > 0  # tcpi_total_retrans
            sock.setblocking(True)
            sock.settimeout(10)
            try:
                sock.sendall(IDENTITY)
                answered += len(read_reply(sock)) == 8
            except OSError:
                pass
            sock.close()
    print(f"1000 sessions in bursts of 200 connects: {time.time() - started:.1f} s, {resent} connects "
          f"stalled (SYN sent again), {answered} answered")
    stop(spy)
    stop(sim)


def half_close():
    sim, sim_port = simulator()
    spy, port = spy_to(sim_port)
    drain_stdout(spy)
    for name, target in (("straight to the simulator", sim_port), ("through the spy", port)):
        sock = socket.create_connection(("127.0.0.1", target))
        sock.sendall(IDENTITY)
        sock.shutdown(socket.SHUT_WR)
        sock.settimeout(3)
        try:
            got = read_reply(sock, 64)
        except socket.timeout:
            got = b""
        print(f"half-close {name}: {len(got)} reply bytes")
    stop(spy)
    stop(sim)


def device_gone():
    device_link = os.path.join(scratch, "controller")
    host_link = os.path.join(scratch, "host")
    sim, _ = start([SIM, "--pty", "--link", device_link, "--interval", "0"])
    spy = subprocess.Popen([SPY, "--device", device_link, "--link", host_link],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    while b"ready" not in spy.stdout.readline():
        pass
    lines = []
    threading.Thread(target=lambda: [lines.append(x) for x in iter(spy.stdout.readline, b"")],
                     daemon=True).start()
    host = os.open(host_link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    tty.setraw(host)
    stop(sim)
    time.sleep(0.5)
    before, sent, started = resident_mb(spy.pid), 0, time.time()
    while sent < (42 << 20) and time.time() - started < 20:
        try:
            sent += os.write(host, b"\x05" * 65536)
        except BlockingIOError:
            time.sleep(0.001)
    time.sleep(1)
    after = resident_mb(spy.pid)
    stop(spy)
    recorded = [x for x in lines if b"host>ctl" in x]
    print(f"serial device gone, the host wrote {sent >> 20} MiB: RSS {before} -> {after} MB, "
          f"{len(recorded)} host>ctl lines after the device went")


def replay_of_many_sessions():
    log = os.path.join(scratch, "11.log")
    with open(log, "w") as out:
        out.write("# talvex-spy raw log\n# start 1773480413.000000\n")
        for i in range(40000):
            out.write(f"{i // 1000}.{(i % 1000) * 1000:06d} {i + 1} > 05 00 47 35 36\n")
    started = time.time()
    subprocess.run([SPY, "--replay", log], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(f"replay of 40,000 sessions that never end: {time.time() - started:.1f} s")


def sim_burst():
    sim = subprocess.Popen([SIM, "--tcp", "127.0.0.1:0", "--tcp", "127.0.0.1:0", "--interval", "0"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ports = []
    for raw in iter(sim.stdout.readline, b""):
        if raw.startswith(b"listening"):
            ports.append(int(raw.split()[-1]))
        if b"ready" in raw:
            break
    frames = IDENTITY * ((4 << 20) // len(IDENTITY))
    flooder = socket.create_connection(("127.0.0.1", ports[0]))
    flooder.setblocking(False)
    before_rss, before_cpu, sent, started = resident_mb(sim.pid), cpu_seconds(sim.pid), 0, time.time()
    while sent < len(frames) and time.time() - started < 5:
        try:
            sent += flooder.send(frames[sent:sent + 65536])
        except BlockingIOError:
            time.sleep(0.01)
    other = socket.create_connection(("127.0.0.1", ports[1]))
    other.settimeout(60)
    begun = time.time()
    other.sendall(IDENTITY)
    read_reply(other)
    answered_ms = (time.time() - begun) * 1000
    time.sleep(1)
    print(f"simulator, a host sends {sent >> 10} KiB of frames without reading: CPU "
          f"{cpu_seconds(sim.pid) - before_cpu:.1f} s, RSS {before_rss} -> {resident_mb(sim.pid)} MB, "
          f"another controller answered in {answered_ms:.0f} ms")
    stop(sim)


def sim_stderr_unread():
    reader, writer = os.pipe()
    sim = subprocess.Popen([SIM, "--tcp", "127.0.0.1:0", "--interval", "0", "-v"],
                           stdout=subprocess.PIPE, stderr=writer)
    port = None
    for raw in iter(sim.stdout.readline, b""):
        if raw.startswith(b"listening"):
            port = int(raw.split()[-1])
        if b"ready" in raw:
            break
    noisy = socket.create_connection(("127.0.0.1", port))
    noisy.sendall(bytes([0x05, 0x00, 0x47, 0x00, 0x00]) * 20000)
    honest = socket.create_connection(("127.0.0.1", port))
    honest.settimeout(10)
    begun = time.time()
    try:
        honest.sendall(IDENTITY)
        read_reply(honest)
        print(f"simulator, stderr unread: an honest host is answered in {(time.time() - begun) * 1000:.0f} ms")
    except socket.timeout:
        print("simulator, stderr unread: an honest host gets no reply in 10 s")
    sim.kill()
    sim.wait()
    os.close(reader)
    os.close(writer)


CASES = {
    "log_with_unread_stdout": log_with_unread_stdout,
    "log_on_full_device": log_on_full_device,
    "log_with_stdout_closed": log_with_stdout_closed,
    "descriptor_limit": descriptor_limit,
    "reset_while_connecting": reset_while_connecting,
    "connect_never_completes": connect_never_completes,
    "random_throughput": random_throughput,
    "slow_senders": slow_senders,
    "connect_burst": connect_burst,
    "half_close": half_close,
    "device_gone": device_gone,
    "replay_of_many_sessions": replay_of_many_sessions,
    "sim_burst": sim_burst,
    "sim_stderr_unread": sim_stderr_unread,
}

try:
    for name in sys.argv[2:] or CASES:
        CASES[name]()
        sys.stdout.flush()
finally:
    shutil.rmtree(scratch, ignore_errors=True)
