#!/usr/bin/env python3
"""Memory and connections of the local catalogue service under hostile clients.

Starts build/bin/velora-catalogue-server on a generated catalogue and prints
- for 1, 6, 20 and 100 clients that each pipeline 5,000 GETs of an original picture and read
  nothing: the service's peak RSS while they are connected and its RSS once they are gone, and
  the time a normal request took meanwhile;
- for slow clients that send one byte of a request head every 10 s: how many are still open after
  the head deadline, and whether a normal request is answered while they hold every connection.

usage: bench/http/catalogue_server_load.py [--server build/bin/velora-catalogue-server]
                                           [--clients 1,6,20,100] [--slow 300]
"""

import argparse
import os
import socket
import tempfile
import time
import urllib.request

from catalogue_service import first_picture, generated_catalogue, launch, stop


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def normal_request(port):
    """Seconds a plain read took, or None when it failed."""
    started = time.monotonic()
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/api/v1/categories", timeout=20) as answer:
            answer.read()
            return time.monotonic() - started if answer.status == 200 else None
    except OSError:
        return None


def connect(port, receive_buffer=None):
    client = socket.socket()
    if receive_buffer:
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    client.connect(("127.0.0.1", port))
    return client


def sample(pid, seconds, peak):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        peak = max(peak, rss_mb(pid))
        time.sleep(0.05)
    return peak


def pipelining_row(pid, port, picture, clients, requests):
    get = f"GET /pictures/{picture}/original.jpg HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
    start = rss_mb(pid)
    sockets = []
    for _ in range(clients):
        client = connect(port, receive_buffer=64 * 1024)
        client.setblocking(False)
        sockets.append([client, get * requests])
    peak = start
    # Sends as much as the service takes, never reading, for a while.
    end = time.monotonic() + 15
    while time.monotonic() < end:
        for entry in sockets:
            if entry[1]:
                try:
                    sent = entry[0].send(entry[1])
                    entry[1] = entry[1][sent:]
                except (BlockingIOError, ConnectionError):
                    pass
        peak = max(peak, rss_mb(pid))
        time.sleep(0.02)
    took = normal_request(port)
    peak = sample(pid, 1, peak)
    for client, _ in sockets:
        client.close()
    time.sleep(3)
    after = rss_mb(pid)
    return start, peak, after, took


def slow_heads(pid, port, count):
    head = f"GET /api/v1/categories HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
    sockets = []
    for _ in range(count):
        try:
            sockets.append(connect(port))
        except OSError:
            break
    opened = len(sockets)
    served = normal_request(port)
    for client in sockets:
        client.setblocking(False)
    open_before = None
    for step in range(3):
        for client in sockets:
            try:
                client.send(head[step:step + 1])
            except OSError:
                pass
        if step == 0:
            time.sleep(8)
            open_before = still_open(sockets)
            time.sleep(2)
        elif step == 1:
            time.sleep(10)
    time.sleep(1)
    open_after = still_open(sockets)
    served_after = normal_request(port)
    for client in sockets:
        client.close()
    return opened, served, open_before, open_after, served_after, rss_mb(pid)


def still_open(sockets):
    count = 0
    for client in sockets:
        try:
            count += client.recv(1) != b""
        except BlockingIOError:
            count += 1
        except OSError:
            pass
    return count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/velora-catalogue-server")
    parser.add_argument("--clients", default="1,6,20,100")
    parser.add_argument("--requests", type=int, default=5000)
    parser.add_argument("--slow", type=int, default=300)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as root:
        catalogue = generated_catalogue(args.server, root)
        server, port = launch(args.server, catalogue)
        try:
            picture = first_picture(catalogue)
            size = os.path.getsize(os.path.join(catalogue, "pictures", picture, "original.jpg"))
            print(f"picture {picture}: {size / 1024:.0f} KiB; service at rest {rss_mb(server.pid):.1f} MB")
            print("clients | RSS before | peak RSS | RSS after they left | normal request meanwhile")
            for clients in map(int, args.clients.split(",")):
                start, peak, after, took = pipelining_row(server.pid, port, picture, clients, args.requests)
                answered = f"{took:.2f} s" if took is not None else "failed"
                print(f"{clients} | {start:.1f} MB | {peak:.1f} MB | {after:.1f} MB | {answered}")
            if args.slow:
                opened, served, before, after, served_after, rss = slow_heads(server.pid, port, args.slow)
                print(f"slow heads: {opened} opened, normal request while open: "
                      f"{'%.2f s' % served if served is not None else 'failed'}; open 8 s after their "
                      f"first byte: {before}, 21 s after: {after}; normal request after: "
                      f"{'%.2f s' % served_after if served_after is not None else 'failed'}; RSS {rss:.1f} MB")
        finally:
            stop(server)


if __name__ == "__main__":
    main()
