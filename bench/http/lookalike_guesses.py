#!/usr/bin/env python3
"""Password guesses the local catalogue service checks against one account, under its own name
and under a name that also finds a look-alike account of the guesser's.

Starts the service on a generated catalogue, signs up "alice" and the guesser's "ALlCE", then
makes 30 wrong guesses at alice's password, one try every 1.1 s, each from a loopback address of
its own (127.0.0.x):
- plain: every guess under "alice";
- look-alike: every guess under "ALICE" (which finds both accounts), and after each three
  failures a sign-in as "ALICE" with the guesser's own password.
Prints, for each, how many guesses were checked (401) and refused (429), and the seconds taken.

usage: bench/http/lookalike_guesses.py [--server build/bin/velora-catalogue-server] [--guesses 30]
"""

import argparse
import socket
import tempfile
import time
import urllib.parse

from catalogue_service import launch, stop

PACE = 1.1


class Peers:
    """Loopback addresses, a new one for each request."""

    def __init__(self):
        self.next = 10

    def __call__(self):
        address = f"127.0.{self.next // 250}.{self.next % 250 + 1}"
        self.next += 1
        return address


def post(port, source, path, name, password):
    body = urllib.parse.urlencode({"name": name, "password": password}).encode()
    request = (f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n"
               f"Content-Length: {len(body)}\r\n\r\n").encode() + body
    with socket.socket() as client:
        client.bind((source, 0))
        client.connect(("127.0.0.1", port))
        client.sendall(request)
        answer = b""
        while b"\r\n" not in answer:
            chunk = client.recv(4096)
            if not chunk:
                break
            answer += chunk
    return int(answer.split(b" ", 2)[1])


def run(server, guesses, lookalike):
    with tempfile.TemporaryDirectory() as root:
        process, port = launch(server, root + "/catalogue", "--generate")
        try:
            peers = Peers()
            assert post(port, peers(), "/account/signup", "alice", "owner secret") == 200
            assert post(port, peers(), "/account/signup", "ALlCE", "mine") == 200
            name = "ALICE" if lookalike else "alice"
            checked = refused = own = own_refused = failures = 0
            started = time.monotonic()
            for guess in range(guesses):
                if lookalike and failures >= 3:
                    status = post(port, peers(), "/account/signin", name, "mine")
                    own += status == 200
                    own_refused += status != 200
                    failures = 0
                    time.sleep(PACE)
                status = post(port, peers(), "/account/signin", name, f"guess {guess}")
                if status == 401:
                    checked += 1
                    failures += 1
                elif status == 429:
                    refused += 1
                else:
                    raise SystemExit(f"unexpected status {status}")
                time.sleep(PACE)
            elapsed = time.monotonic() - started
        finally:
            stop(process)
    what = 'under "ALICE", signing into "ALlCE" after each 3 failures' if lookalike else 'under "alice"'
    extra = f", own sign-ins {own} ok / {own_refused} refused" if lookalike else ""
    print(f"{guesses} guesses {what}: {checked} checked, {refused} refused{extra}, {elapsed:.0f} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/velora-catalogue-server")
    parser.add_argument("--guesses", type=int, default=30)
    arguments = parser.parse_args()
    run(arguments.server, arguments.guesses, lookalike=False)
    run(arguments.server, arguments.guesses, lookalike=True)


if __name__ == "__main__":
    main()
