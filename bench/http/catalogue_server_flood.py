#!/usr/bin/env python3
"""Whether one local client's load cuts another's work, and how long unfinished requests are held.

Starts build/bin/velora-catalogue-server on a generated catalogue, one of whose pictures is made
8 MiB, and prints
- with and without a flood of new connections that send nothing (about 800 a second from one
  other process): of 20 request heads sent in two halves 0.5 s (and 0.2 s) apart, how many were
  cut; and an 8 MiB picture read at 128 KiB every 0.5 s: whole, or cut after how many bytes and
  seconds;
- a request after empty lines whose head gains one byte every 25 s, and one that claims a 16 MiB
  body and sends 100 bytes every 5 s: the status each got and when each was closed.
Every loop stops by itself; all traffic stays on 127.0.0.1.

usage: bench/http/catalogue_server_flood.py [--server build/bin/velora-catalogue-server]
                                            [--rate 800] [--hold 120]
"""

import argparse
import multiprocessing
import os
import resource
import socket
import tempfile
import threading
import time

from catalogue_service import first_picture, generated_catalogue, launch, stop

PICTURE_SIZE = 8 * 1024 * 1024


def flood(port, rate, seconds, ready, achieved):
    """Opens `rate` connections a second that send nothing, keeping the latest thousand open."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 4096)), hard))
    kept = []
    started = time.monotonic()
    opened = 0
    ready.set()
    while time.monotonic() - started < seconds:
        due = started + opened / rate
        pause = due - time.monotonic()
        if pause > 0:
            time.sleep(pause)
        try:
            kept.append(socket.create_connection(("127.0.0.1", port), timeout=1))
        except OSError:
            pass
        opened += 1
        if len(kept) > 1000:
            kept.pop(0).close()
        achieved.value = opened / max(time.monotonic() - started, 1e-3)
    for client in kept:
        client.close()


def content_length(head):
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
    return length


def read_answer(client, deadline, pace=0, most=65536):
    """Reads one answer, `most` bytes at a time and, when paced, one read each `pace` seconds:
    (status line, body bytes read, whole), stopping at EOF, a reset or `deadline`."""
    data = b""
    if pace:
        client.setblocking(False)
    else:
        client.settimeout(0.5)
    while time.monotonic() < deadline:
        if pace:
            time.sleep(pace)
        try:
            chunk = client.recv(most)
        except (socket.timeout, BlockingIOError):
            continue
        except OSError:
            break
        if not chunk:
            break
        data += chunk
        end = data.find(b"\r\n\r\n")
        if end >= 0 and len(data) - end - 4 >= content_length(data[:end]):
            break
    end = data.find(b"\r\n\r\n")
    body = len(data) - end - 4 if end >= 0 else 0
    status = data.split(b"\r\n", 1)[0].decode() if data else ""
    return status, body, end >= 0 and body >= content_length(data[:end])


def split_heads(port, gap, count):
    """How many of `count` heads sent in two halves `gap` seconds apart were not answered whole."""
    head = f"GET /api/v1/categories HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nConnection: close\r\n\r\n".encode()
    cut = 0
    for _ in range(count):
        try:
            client = socket.create_connection(("127.0.0.1", port), timeout=5)
            client.sendall(head[:20])
            time.sleep(gap)
            client.sendall(head[20:])
            status, _, whole = read_answer(client, time.monotonic() + 5)
            cut += not (whole and status.endswith("200 OK"))
            client.close()
        except OSError:
            cut += 1
    return cut


def slow_picture(port, picture):
    """Reads the large picture at 128 KiB every 0.5 s: (whole, body bytes read, seconds)."""
    client = socket.create_connection(("127.0.0.1", port), timeout=5)
    client.sendall(f"GET /pictures/{picture}/original.jpg HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode())
    started = time.monotonic()
    _, body, _ = read_answer(client, started + 120, pace=0.5, most=128 * 1024)
    client.close()
    return body >= PICTURE_SIZE, body, time.monotonic() - started


def clients_row(port, picture, rate, label):
    flooder = None
    if rate:
        ready = multiprocessing.Event()
        achieved = multiprocessing.Value("d", 0.0)
        flooder = multiprocessing.Process(target=flood, args=(port, rate, 75, ready, achieved))
        flooder.start()
        ready.wait()
        time.sleep(2)
    results = {}
    reader = threading.Thread(target=lambda: results.update(picture=slow_picture(port, picture)))
    reader.start()
    cut_05 = split_heads(port, 0.5, 20)
    cut_02 = split_heads(port, 0.2, 20)
    reader.join()
    if flooder:
        label += f" (opened {achieved.value:.0f} a second)"
        flooder.terminate()
        flooder.join()
    whole, body, seconds = results["picture"]
    answer = "whole" if whole else f"cut after {body / 1e6:.1f} MB"
    print(f"{label}: heads in halves cut: {cut_05}/20 at 0.5 s, {cut_02}/20 at 0.2 s; "
          f"8 MiB picture read slowly: {answer} ({seconds:.1f} s)")


def held(port, first, step, gap, hold, results, key):
    """Sends `first`, then `step` every `gap` seconds until the service closes or `hold` passes."""
    client = socket.create_connection(("127.0.0.1", port), timeout=5)
    started = time.monotonic()
    client.sendall(first)
    client.setblocking(False)
    answer = b""
    next_send = started + gap
    while time.monotonic() - started < hold:
        try:
            chunk = client.recv(65536)
            if not chunk:
                break
            answer += chunk
        except BlockingIOError:
            pass
        except OSError:
            break
        if time.monotonic() >= next_send:
            next_send += gap
            try:
                client.send(step)
            except OSError:
                break
        time.sleep(0.05)
    seconds = time.monotonic() - started
    closed = time.monotonic() - started < hold
    client.close()
    status = answer.split(b"\r\n", 1)[0].decode() if answer else "no answer"
    results[key] = (status, f"closed after {seconds:.1f} s" if closed else f"still open after {hold} s")


def endless_requests(port, hold):
    results = {}
    blank_lines = threading.Thread(target=held, args=(
        port, b"\r\n\r\nGET / HTTP/1.1\r\nX: ", b"x", 25, hold, results, "blank"))
    large_body = threading.Thread(target=held, args=(
        port, f"POST /actions HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nContent-Length: 16777216\r\n\r\n".encode(),
        b"x" * 100, 5, hold, results, "body"))
    blank_lines.start()
    large_body.start()
    blank_lines.join()
    large_body.join()
    print(f"head after empty lines, a byte every 25 s: {results['blank'][0]}, {results['blank'][1]}")
    print(f"16 MiB claimed, 100 bytes every 5 s: {results['body'][0]}, {results['body'][1]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", default="build/bin/velora-catalogue-server")
    parser.add_argument("--rate", type=int, default=800)
    parser.add_argument("--hold", type=int, default=120)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as root:
        catalogue = generated_catalogue(args.server, root)
        picture = first_picture(catalogue)
        with open(os.path.join(catalogue, "pictures", picture, "original.jpg"), "wb") as large:
            large.write(os.urandom(PICTURE_SIZE))
        # The held requests on a service of their own, which no flood reaches.
        server, port = launch(args.server, catalogue)
        apart, apart_port = launch(args.server, catalogue)
        try:
            held_thread = threading.Thread(target=endless_requests, args=(apart_port, args.hold))
            held_thread.start()
            clients_row(port, picture, 0, "no flood")
            clients_row(port, picture, args.rate, f"flood of {args.rate} connections a second")
            held_thread.join()
        finally:
            stop(server, apart)


if __name__ == "__main__":
    main()
