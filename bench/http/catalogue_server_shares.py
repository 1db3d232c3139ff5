#!/usr/bin/env python3
"""Whether other users of this computer keep this user from making accounts on the local catalogue
service, or push this user's analytics events out of its log.

Runs build/bin/velora-catalogue-server as an ordinary user (uid 1000, "this user", whose clients
are of that uid too) with 1, 2 and 3 other users (65534, 65533, 65532) as attackers, and prints
- accounts: with 9,989 accounts stored (room for 11 sign-ups), the other users sign up under
  fresh names as fast as their waits allow, for --seconds; then this user tries to sign up as many
  times as its own waits allow in the same time: the accounts each made;
- events: this user posts 600 small events, the other users then 1,000 events of 9 KB each (9 MB
  a user, twice what the log and its previous file hold), and this user one more: how many of this
  user's 601 lines the log and "<log>.1" still hold, and the bytes each file holds.
Needs root. Every loop stops by itself; all traffic stays on 127.0.0.1.

usage: bench/http/catalogue_server_shares.py [--server build/bin/velora-catalogue-server] [--seconds 20]
"""

import argparse
import encodings.idna  # noqa: F401  (imported before a child becomes another user)
import json
import multiprocessing
import os
import socket
import subprocess
import tempfile
import time
import urllib.parse

THIS_USER = 1000
OTHER_USERS = [65534, 65533, 65532]


def become(uid):
    os.setgroups([])
    os.setgid(uid)
    os.setuid(uid)


def start(program, root, extra):
    server = subprocess.Popen(["setpriv", f"--reuid={THIS_USER}", f"--regid={THIS_USER}", "--clear-groups",
                               program, "--root", root, "--port", "0"] + extra,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in server.stdout:
        if "serving " in line:
            return server, int(line.rsplit(":", 1)[1].strip().strip("/"))
    raise SystemExit("the service did not start")


def exchange(port, method, path, body, content_type):
    """Status and Retry-After of one request on a connection of its own."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as client:
        client.sendall((f"{method} {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Type: {content_type}\r\n"
                        f"Connection: close\r\nContent-Length: {len(body)}\r\n\r\n").encode() + body)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = client.recv(65536)
            if not chunk:
                return 0, 0
            data += chunk
    lines = data.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
    headers = {line.split(":", 1)[0].lower(): line.split(":", 1)[1].strip() for line in lines[1:] if ":" in line}
    return int(lines[0].split()[1]), int(headers.get("retry-after", "0"))


def sign_ups(port, uid, prefix, seconds, made):
    """Signs up under fresh names until `seconds` are over, each as soon as the last wait ends."""
    if uid != os.getuid():
        become(uid)
    until, n, count = time.monotonic() + seconds, 0, 0
    while time.monotonic() < until:
        body = urllib.parse.urlencode({"name": f"{prefix}{n}", "password": "secret"}).encode()
        n += 1
        status, wait = exchange(port, "POST", "/account/signup", body, "application/x-www-form-urlencoded")
        count += status == 200
        if status == 429:
            time.sleep(min(wait, max(0.0, until - time.monotonic())))
    made.put((prefix, count))


def post_events(port, uid, events):
    if uid != os.getuid():
        become(uid)
    for event in events:
        exchange(port, "POST", "/actions", event, "application/json")


def in_child(target, *args):
    process = multiprocessing.Process(target=target, args=args)
    process.start()
    return process


def prepared(program, stored):
    """A catalogue folder of this user's; with `stored` accounts in accounts.json where given."""
    folder = tempfile.mkdtemp(prefix="velora-shares-")
    os.chown(folder, THIS_USER, THIS_USER)
    root = os.path.join(folder, "catalogue")
    server, _ = start(program, root, ["--generate"])
    server.terminate()
    server.wait()
    if stored is not None:
        path = os.path.join(root, "accounts.json")
        with open(path, "w") as file:
            json.dump({"accounts": [{"token": f"t-{i}"} for i in range(stored)]}, file)
        os.chown(path, THIS_USER, THIS_USER)
    return folder, root


def accounts(program, others, seconds):
    _, root = prepared(program, 9989)
    server, port = start(program, root, [])
    try:
        made = multiprocessing.Queue()
        attackers = [in_child(sign_ups, port, uid, f"other{uid}-", seconds, made) for uid in OTHER_USERS[:others]]
        for attacker in attackers:
            attacker.join()
        mine = in_child(sign_ups, port, THIS_USER, "mine-", seconds, made)
        mine.join()
        counts = dict(made.get() for _ in range(others + 1))
        taken = sum(count for prefix, count in counts.items() if prefix.startswith("other"))
        print(f"accounts, {others} other user(s): the others made {taken} of 11; this user made "
              f"{counts['mine-']} in {seconds} s")
    finally:
        server.terminate()
        server.wait()


def events(program, others):
    folder, root = prepared(program, None)
    log = os.path.join(folder, "received.jsonl")
    server, port = start(program, root, ["--analytics-log", log])
    try:
        in_child(post_events, port, THIS_USER, [json.dumps({"mine": n}).encode() for n in range(600)]).join()
        pad = "x" * 9000
        attackers = [in_child(post_events, port, uid,
                              [json.dumps({"other": n, "pad": pad}).encode() for n in range(1000)])
                     for uid in OTHER_USERS[:others]]
        for attacker in attackers:
            attacker.join()
        in_child(post_events, port, THIS_USER, [json.dumps({"mine": 600}).encode()]).join()
        kept, sizes = set(), []
        for path in (log + ".1", log):
            try:
                with open(path, "rb") as file:
                    text = file.read()
            except FileNotFoundError:
                text = b""
            sizes.append(len(text))
            kept |= {json.loads(line)["mine"] for line in text.splitlines() if b'"mine"' in line}
        print(f"events, {others} other user(s): this user's lines kept {len(kept)} of 601; "
              f"log.1 {sizes[0] / 2**20:.2f} MiB, log {sizes[1] / 2**20:.2f} MiB")
    finally:
        server.terminate()
        server.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/velora-catalogue-server")
    parser.add_argument("--seconds", type=int, default=20)
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.server)
    for others in (1, 2, 3):
        accounts(program, others, arguments.seconds)
    for others in (1, 2, 3):
        events(program, others)


if __name__ == "__main__":
    main()
