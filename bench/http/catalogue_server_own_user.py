#!/usr/bin/env python3
"""Whether other users of this computer can keep the local catalogue service from its own user, and
what the service holds in memory under its own user's heavy loads.

Starts build/bin/velora-catalogue-server (as root: root is "this user") on a generated catalogue,
one of whose pictures is made 8 MiB, and prints
- ids: 600 connections, each made under another id (ids 100000 up, as subordinate ids are), each
  sending a request and kept open: how many got any byte, how many the service closed; then this
  user's requests on connections opened before (kept alive) and on fresh ones, answered within 1 s;
- flood: another user's processes (--flooders, 2, 4, 8 and 24) connecting and closing at once
  (plain close, and reset), for --seconds each: this user's new connections, one every 0.1 s, each
  waited for up to 15 s: how many were answered within 1 s, how many at all, the slowest, and the
  kernel's listen overflows meanwhile;
- events: 1,000 events under 64 KiB of each hostile kind (small numbers, empty arrays, keys): the
  service's RSS as `ps` tells before and after;
- slow readers: 60 connections of this user each asking for the 8 MiB picture four times with a
  2 KB receive buffer and reading nothing: the service's RSS, and the bytes its sockets hold unsent
  in the system;
- diagnostics: 64 connections of this user reading the 8 MiB picture slowly: how many sockets the
  service opens to ask the kernel's socket diagnostics (counted by strace).
Needs root. Every loop stops by itself; all traffic stays on 127.0.0.1.

usage: bench/http/catalogue_server_own_user.py [--server build/bin/velora-catalogue-server]
                                               [--seconds 10] [--sections ids,flood,events,readers,diagnostics]
                                               [--flooders 2,4,8,24]
"""

import argparse
import multiprocessing
import os
import socket
import struct
import subprocess
import tempfile
import time

from catalogue_service import first_picture, generated_catalogue, launch, stop

PICTURE_SIZE = 8 * 1024 * 1024
NOBODY = 65534


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def listen_overflows():
    with open("/proc/net/netstat") as netstat:
        lines = netstat.read().splitlines()
    for names, values in zip(lines[::2], lines[1::2]):
        if names.startswith("TcpExt:"):
            table = dict(zip(names.split()[1:], values.split()[1:]))
            return int(table.get("ListenOverflows", 0))
    return 0


def request(port, path="/api/v1/categories", close=True):
    return (f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n" +
            ("Connection: close\r\n" if close else "") + "\r\n").encode()


def answered_within(client, port, seconds, close=True):
    """Whether a request on `client` is answered 200 within `seconds`."""
    deadline = time.monotonic() + seconds
    try:
        client.settimeout(seconds)
        client.sendall(request(port, close=close))
        data = b""
        while b"\r\n\r\n" not in data and time.monotonic() < deadline:
            client.settimeout(max(deadline - time.monotonic(), 0.01))
            chunk = client.recv(65536)
            if not chunk:
                break
            data += chunk
        return data.startswith(b"HTTP/1.1 200") and time.monotonic() <= deadline
    except OSError:
        return False


# How long this user's request under a flood is waited for, past the system's retries of a dropped
# handshake (1 s, 3 s, 7 s).
FLOOD_WAIT = 15.0


def fresh_answered(port, seconds=1.0):
    started = time.monotonic()
    try:
        client = socket.create_connection(("127.0.0.1", port), timeout=seconds)
    except OSError:
        return False
    with client:
        left = seconds - (time.monotonic() - started)
        return left > 0 and answered_within(client, port, left)


def ids(port, count=600):
    """`count` connections each made under another id, with a request sent on each."""
    clients = []
    for i in range(count):
        os.seteuid(100000 + i)
        try:
            client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        finally:
            os.seteuid(0)
        try:
            client.settimeout(2)
            client.connect(("127.0.0.1", port))
            client.sendall(request(port, close=False))
        except OSError:
            pass
        clients.append(client)
    got = closed = 0
    for client in clients:
        try:
            client.settimeout(2)
            data = client.recv(4096)
            got += bool(data)
            closed += not data
        except socket.timeout:
            pass
        except OSError:
            closed += 1
        client.close()
    return got, closed


def connect_and_close(port, seconds, reset, ready):
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)
    ready.set()
    ended = time.monotonic() + seconds
    made = 0
    while time.monotonic() < ended:
        try:
            client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            if reset:
                client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            client.setblocking(False)
            client.connect_ex(("127.0.0.1", port))
            client.close()
            made += 1
        except OSError:
            pass


def flood(port, processes, seconds, reset):
    events = [multiprocessing.Event() for _ in range(processes)]
    children = [multiprocessing.Process(target=connect_and_close, args=(port, seconds + 1, reset, event))
                for event in events]
    for child in children:
        child.start()
    for event in events:
        event.wait()
    before = listen_overflows()
    tries = answered = within = 0
    slowest = 0.0
    ended = time.monotonic() + seconds
    while time.monotonic() < ended:
        started = time.monotonic()
        got = fresh_answered(port, FLOOD_WAIT)
        took = time.monotonic() - started
        answered += got
        within += got and took <= 1.0
        if got:
            slowest = max(slowest, took)
        tries += 1
        time.sleep(max(0.1 - took, 0))
    overflows = listen_overflows() - before
    for child in children:
        child.join()
    return within, answered, tries, slowest, overflows


def post_event(client, port, body):
    client.sendall(f"POST /actions HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: application/json\r\n"
                   f"Content-Length: {len(body)}\r\n\r\n".encode() + body)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = client.recv(65536)
        if not chunk:
            raise OSError("closed")
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    while len(rest) < length:
        rest += client.recv(65536)
    return head.split(b"\r\n", 1)[0]


HOSTILE = {
    "small numbers": b'{"a":[' + b",".join([b"0"] * 32000) + b"]}",
    "empty arrays": b'{"a":[' + b",".join([b"[]"] * 21000) + b"]}",
    "keys": b"{" + b",".join(b'"%d":0' % i for i in range(7000)) + b"}",
}


def events(server, port):
    rows = []
    for what, body in HOSTILE.items():
        assert len(body) < 64 * 1024, (what, len(body))
        before = rss_mib(server.pid)
        with socket.create_connection(("127.0.0.1", port), timeout=30) as client:
            for _ in range(1000):
                post_event(client, port, body)
        rows.append((what, before, rss_mib(server.pid)))
    return rows


def unsent_in_system(pid):
    """Bytes the service's sockets hold unsent or unacknowledged, from ss."""
    out = subprocess.run(["ss", "-tnpH", "state", "established"], capture_output=True, text=True).stdout
    total = 0
    for line in out.splitlines():
        if f"pid={pid}," in line:
            total += int(line.split()[1])
    return total


def readers(server, port, picture, count=60):
    path = f"/pictures/{picture}/original.jpg"
    clients = []
    before = rss_mib(server.pid)
    for _ in range(count):
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
        client.connect(("127.0.0.1", port))
        client.sendall(request(port, path, close=False) * 4)
        clients.append(client)
    time.sleep(5)
    peak = rss_mib(server.pid)
    system = unsent_in_system(server.pid)
    mine = sum(fresh_answered(port) for _ in range(10))
    for client in clients:
        client.close()
    return before, peak, system, mine


def diagnostics(server, port, picture, count=64, seconds=8):
    """Sockets the service opens to ask the kernel's socket diagnostics while `count` connections
    each read the 8 MiB picture at 64 KiB every 50 ms (strace counts them), and the answers read whole."""
    path = f"/pictures/{picture}/original.jpg"
    tracer = subprocess.Popen(["strace", "-f", "-qq", "-e", "trace=socket", "-p", str(server.pid)],
                              stderr=subprocess.PIPE, text=True)
    time.sleep(1)
    clients = []
    for _ in range(count):
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        client.connect(("127.0.0.1", port))
        client.sendall(request(port, path))
        client.setblocking(False)
        clients.append([client, 0])
    ended = time.monotonic() + seconds
    while time.monotonic() < ended and any(not done for _, done in clients if done is not None):
        for entry in clients:
            try:
                chunk = entry[0].recv(65536)
                entry[1] = None if not chunk else entry[1] + len(chunk)
            except (BlockingIOError, TypeError):
                pass
            except OSError:
                entry[1] = None
        time.sleep(0.05)
    whole = sum(done is None for _, done in clients)
    for client, _ in clients:
        client.close()
    time.sleep(0.5)
    tracer.terminate()
    _, trace = tracer.communicate()
    return trace.count("AF_NETLINK"), whole


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--server", default="build/bin/velora-catalogue-server")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--sections", default="ids,flood,events,readers,diagnostics")
    parser.add_argument("--flooders", default="2,4,8,24")
    args = parser.parse_args()
    if os.geteuid() != 0:
        raise SystemExit("needs root, to be other users")
    sections = set(args.sections.split(","))
    with tempfile.TemporaryDirectory() as root:
        catalogue = generated_catalogue(args.server, root)
        picture = first_picture(catalogue)
        with open(os.path.join(catalogue, "pictures", picture, "original.jpg"), "r+b") as original:
            original.truncate(PICTURE_SIZE)
        server, port = launch(args.server, catalogue)
        try:
            if "ids" in sections:
                kept = [socket.create_connection(("127.0.0.1", port), timeout=5) for _ in range(74)]
                got, closed = ids(port)
                on_kept = sum(answered_within(client, port, 1.0, close=False) for client in kept)
                fresh = sum(fresh_answered(port) for _ in range(74))
                for client in kept:
                    client.close()
                print(f"ids: 600 connections of other ids: {got} got a byte, {closed} closed; "
                      f"this user: {on_kept} of 74 answered within 1 s on kept connections, {fresh} of 74 on fresh")
            if "flood" in sections:
                for reset in (False, True):
                    for processes in (int(count) for count in args.flooders.split(",")):
                        within, answered, tries, slowest, overflows = flood(port, processes, args.seconds, reset)
                        print(f"flood: {processes} processes of another user connecting and "
                              f"{'resetting' if reset else 'closing'} on {os.cpu_count()} processors: this user's "
                              f"{within} of {tries} ({100 * within / max(tries, 1):.0f} %) answered within 1 s, "
                              f"{answered} within {FLOOD_WAIT:.0f} s, slowest answered {slowest:.2f} s, "
                              f"{overflows} listen overflows")
            if "events" in sections:
                stop(server)
                server, port = launch(args.server, catalogue)
                for what, before, after in events(server, port):
                    print(f"events: 1,000 of {what}: RSS {before:.0f} MiB before, {after:.0f} MiB after")
            if "readers" in sections:
                stop(server)
                server, port = launch(args.server, catalogue)
                before, peak, system, mine = readers(server, port, picture)
                print(f"slow readers: 60 connections reading nothing of four 8 MiB answers each: RSS {before:.0f} MiB "
                      f"before, {peak:.0f} MiB with them; {system / 2**20:.1f} MiB unsent in the system; "
                      f"this user's fresh requests {mine} of 10 answered within 1 s")
            if "diagnostics" in sections:
                stop(server)
                server, port = launch(args.server, catalogue)
                opened, whole = diagnostics(server, port, picture)
                print(f"diagnostics: 64 connections reading 8 MiB at 1.25 MiB/s for 8 s: {opened} socket-diagnostics "
                      f"sockets opened by the service; {whole} answers ended")
        finally:
            stop(server)


if __name__ == "__main__":
    main()
