#!/usr/bin/env python3
"""Whether another user of this computer keeps this user from signing in to the local catalogue
service, or from its reads, through sign-ins and sign-ups.

Runs build/bin/velora-catalogue-server on a generated catalogue as an ordinary user (uid 1000,
"this user", whose clients are of that uid too), with another user (nobody, 65534) as the
attacker, and prints
- during each flood of the other user's (four processes, for --seconds): sign-ins with an empty
  password under fresh names from fresh 127.x addresses; wrong passwords at this user's account
  from 127.0.0.1, each sent as soon as the last wait told has ended; sign-ups under fresh names
  from fresh addresses: how many of this user's sign-ins with the right password (one a second),
  and of its sign-ups (four, spread over the flood) succeeded;
- during the other user's loop of right sign-ins to an account of its own on 64 and 128
  connections: how many of this user's reads (one every 0.25 s) were answered within 1 s, their
  median and slowest times, and how many of the other user's sign-ins succeeded.
Needs root (to be two other users). Every loop stops by itself; all traffic stays on 127.0.0.1.

usage: bench/http/catalogue_server_accounts.py [--server build/bin/velora-catalogue-server]
                                               [--seconds 30] [--connections 64,128]
"""

import argparse
# Imported before a child becomes another user, who may not read the interpreter's library.
import encodings.idna  # noqa: F401
import multiprocessing
import os
import selectors
import socket
import statistics
import subprocess
import tempfile
import time
import urllib.parse

THIS_USER = 1000
OTHER_USER = 65534


def become(uid):
    os.setgroups([])
    os.setgid(uid)
    os.setuid(uid)


def launch(program, catalogue):
    """The service as this user on a catalogue it generates: (process, port)."""
    server = subprocess.Popen(["setpriv", f"--reuid={THIS_USER}", f"--regid={THIS_USER}", "--clear-groups",
                               program, "--root", catalogue, "--port", "0", "--generate"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in server.stdout:
        if "serving " in line:
            return server, int(line.rsplit(":", 1)[1].strip().strip("/"))
    raise SystemExit("the service did not start")


def form_request(port, path, name, password):
    body = urllib.parse.urlencode({"name": name, "password": password}).encode()
    return (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            f"Content-Length: {len(body)}\r\n\r\n").encode() + body


def answer(client):
    """Status and Retry-After of one answer read whole from a kept-alive connection."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = client.recv(65536)
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = {line.split(":", 1)[0].lower(): line.split(":", 1)[1].strip() for line in lines[1:] if ":" in line}
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = client.recv(65536)
        if not chunk:
            break
        rest += chunk
    return int(lines[0].split()[1]), int(headers.get("retry-after", "0"))


def post(port, path, name, password, source="127.0.0.1", timeout=10):
    with socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0)) as client:
        client.sendall(form_request(port, path, name, password))
        return answer(client)


def read_time(port, timeout=10):
    """Seconds until a read is answered, or None when it is not within `timeout`."""
    started = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as client:
            client.sendall(f"GET /api/v1/categories HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
            answer(client)
        return time.monotonic() - started
    except OSError:
        return None


def fresh_source(worker, n):
    return f"127.{10 + worker}.{(n // 250) % 250}.{n % 250 + 1}"


def fresh_names(path, prefix, password):
    """Posts to `path` under a fresh name from a fresh address each time, as the other user."""
    def flood(port, worker, until, tally):
        become(OTHER_USER)
        n = 0
        while time.monotonic() < until:
            n += 1
            try:
                tally(post(port, path, f"{prefix}{worker}x{n}", password, fresh_source(worker, n), timeout=2)[0])
            except OSError:
                tally(0)
    return flood


def wrong_passwords(port, worker, until, tally):
    become(OTHER_USER)
    while time.monotonic() < until:
        try:
            status, wait = post(port, "/account/signin", "owner", f"guess{worker}", timeout=2)
        except OSError:
            tally(0)
            continue
        tally(status)
        if status == 429:
            time.sleep(min(max(wait, 0.05), max(until - time.monotonic(), 0)))


def signing_in(port, connections, until, counts):
    """The other user's loop of right sign-ins to its account, each connection kept alive."""
    become(OTHER_USER)
    clients = []
    for _ in range(connections):
        client = socket.create_connection(("127.0.0.1", port), timeout=30)
        clients.append(client)
    request = form_request(port, "/account/signin", "other", "other secret")
    selector = selectors.DefaultSelector()
    for client in clients:
        client.sendall(request)
        selector.register(client, selectors.EVENT_READ)
    ok = refused = 0
    while time.monotonic() < until:
        for key, _ in selector.select(timeout=0.5):
            try:
                status, _ = answer(key.fileobj)
            except OSError:
                selector.unregister(key.fileobj)
                continue
            ok += status == 200
            refused += status != 200
            key.fileobj.sendall(request)
    counts.put((ok, refused))


def own_sign_ins(port, seconds, results, sign_up_times):
    become(THIS_USER)
    ok = total = made = 0
    started = time.monotonic()
    ups = iter(sign_up_times)
    next_up = next(ups, None)
    n = 0
    while time.monotonic() - started < seconds:
        total += 1
        try:
            ok += post(port, "/account/signin", "owner", "owner secret")[0] == 200
        except OSError:
            pass
        if next_up is not None and time.monotonic() - started >= next_up:
            n += 1
            try:
                made += post(port, "/account/signup", f"own{os.getpid()}x{n}", "secret")[0] == 200
            except OSError:
                pass
            next_up = next(ups, None)
        time.sleep(max(0.0, started + total - time.monotonic()))
    results.put((ok, total, made, n))


def own_reads(port, seconds, results):
    become(THIS_USER)
    times = []
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        times.append(read_time(port))
        time.sleep(0.25)
    results.put(times)


class Tally:
    """Statuses of one attacking process, handed back when it ends (0: no answer)."""

    def __init__(self):
        self.counts = {}

    def __call__(self, status):
        self.counts[status] = self.counts.get(status, 0) + 1


def attacking(attacker, port, worker, until, queue):
    tally = Tally()
    attacker(port, worker, until, tally)
    queue.put(tally.counts)


def run_flood(port, name, attacker, seconds):
    until = time.monotonic() + seconds
    tallies = multiprocessing.Queue()
    workers = [multiprocessing.Process(target=attacking, args=(attacker, port, w, until, tallies)) for w in range(4)]
    for worker in workers:
        worker.start()
    results = multiprocessing.Queue()
    own = multiprocessing.Process(target=own_sign_ins, args=(port, seconds, results,
                                                             [seconds * k / 5 for k in range(1, 5)]))
    own.start()
    ok, total, made, ups = results.get()
    own.join()
    counts = {}
    for _ in workers:
        for status, count in tallies.get().items():
            counts[status] = counts.get(status, 0) + count
    for worker in workers:
        worker.join()
    told = ", ".join(f"{count} x {status or 'none'}" for status, count in sorted(counts.items()))
    print(f"{name}: this user's right sign-ins {ok} of {total}, its sign-ups {made} of {ups} "
          f"(the other user's tries: {told})")


def run_sign_in_loop(port, connections, seconds):
    until = time.monotonic() + seconds
    counts = multiprocessing.Queue()
    loop = multiprocessing.Process(target=signing_in, args=(port, connections, until, counts))
    loop.start()
    time.sleep(1)
    results = multiprocessing.Queue()
    reads = multiprocessing.Process(target=own_reads, args=(port, seconds - 2, results))
    reads.start()
    times = results.get()
    reads.join()
    ok, refused = counts.get()
    loop.join()
    answered = [t for t in times if t is not None]
    within = sum(t <= 1.0 for t in answered)
    median = statistics.median(answered) * 1000 if answered else float("nan")
    slowest = max(answered) * 1000 if answered else float("nan")
    print(f"{connections} connections of right sign-ins: this user's reads within 1 s {within} of {len(times)}, "
          f"median {median:.1f} ms, slowest {slowest:.0f} ms; the other user's sign-ins {ok} ok, {refused} refused")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/velora-catalogue-server")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--connections", default="64,128")
    options = parser.parse_args()
    if os.geteuid() != 0:
        raise SystemExit("needs root, to be two other users")
    program = os.path.abspath(options.server)
    floods = [("empty passwords under fresh names from fresh addresses", fresh_names("/account/signin", "flood", "")),
              ("wrong passwords at this user's account from 127.0.0.1", wrong_passwords),
              ("sign-ups under fresh names from fresh addresses", fresh_names("/account/signup", "made", "x"))]
    for name, attacker in floods + [(f"loop{c}", int(c)) for c in options.connections.split(",")]:
        with tempfile.TemporaryDirectory() as root:
            os.chown(root, THIS_USER, THIS_USER)
            server, port = launch(program, os.path.join(root, "catalogue"))
            try:
                uid_posts = multiprocessing.Process(target=lambda: (become(THIS_USER),
                                                                    post(port, "/account/signup", "owner", "owner secret")))
                uid_posts.start()
                uid_posts.join()
                other = multiprocessing.Process(target=lambda: (become(OTHER_USER),
                                                                post(port, "/account/signup", "other", "other secret")))
                other.start()
                other.join()
                if isinstance(attacker, int):
                    run_sign_in_loop(port, attacker, options.seconds)
                else:
                    run_flood(port, name, attacker, options.seconds)
            finally:
                server.terminate()
                server.wait()


if __name__ == "__main__":
    main()
