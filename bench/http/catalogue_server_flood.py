#!/usr/bin/env python3
"""Whether one local client's load cuts another's work, and how long unfinished requests are held.

Starts build/bin/velora-catalogue-server on a generated catalogue, one of whose pictures is made
8 MiB, and prints
- with no flood, and with a flood of new connections that send nothing (about 800 a second) from
  this user and from another user: of 20 request heads sent in two halves 0.5 s (and 0.2 s) apart,
  how many were cut; and an 8 MiB picture read at 128 KiB every 0.5 s: whole, or cut after how
  many bytes and seconds;
- this user's requests, one on a fresh connection every 0.25 s for 15 s, answered with no flood
  and during 300 slow heads (one byte each, re-opened as soon as closed) and 300 slow bodies (a
  head claiming 100,000 bytes, then a byte every 20 s, re-opened as soon as closed), each flood
  from another user and from this user;
- with the table filled with connections that made one request each and went idle: of 12
  requests, each sent whole with 3 new connections opened right behind it (by this user, or by
  another), how many were answered; and of 4 with none behind;
- a request after empty lines whose head gains one byte every 25 s, and one that claims a 16 MiB
  body and sends 100 bytes every 5 s: the status each got and when each was closed.
"Another user" is nobody (65534), which needs root; as another user the floods are left out.
Every loop stops by itself; all traffic stays on 127.0.0.1.

usage: bench/http/catalogue_server_flood.py [--server build/bin/velora-catalogue-server]
                                            [--rate 800] [--hold 120]
                                            [--sections split,slow,behind,held]
"""

import argparse
import multiprocessing
import os
import resource
import selectors
import socket
import tempfile
import threading
import time

from catalogue_service import first_picture, generated_catalogue, launch, stop

PICTURE_SIZE = 8 * 1024 * 1024
NOBODY = 65534


def can_be_another_user():
    return os.geteuid() == 0


def become(foreign):
    """In a child process: becomes user nobody when `foreign`, so that its sockets are that user's."""
    if foreign:
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)


def flood(port, rate, seconds, ready, achieved, foreign=False):
    """Opens `rate` connections a second that send nothing, keeping the latest thousand open."""
    become(foreign)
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


def clients_row(port, picture, rate, label, foreign=False):
    flooder = None
    if rate:
        ready = multiprocessing.Event()
        achieved = multiprocessing.Value("d", 0.0)
        flooder = multiprocessing.Process(target=flood, args=(port, rate, 75, ready, achieved, foreign))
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


def slow_flood(port, count, opening, step, gap, seconds, ready, opened, closed, foreign):
    """Keeps `count` connections that send `opening`, then `step` every `gap` seconds, opening
    each again as soon as the service closes it."""
    become(foreign)
    selector = selectors.DefaultSelector()
    ends = time.monotonic() + seconds

    def open_one():
        client = socket.socket()
        client.setblocking(False)
        client.connect_ex(("127.0.0.1", port))
        opened.value += 1
        selector.register(client, selectors.EVENT_WRITE, [False, time.monotonic() + gap])

    for _ in range(count):
        open_one()
    ready.set()
    while time.monotonic() < ends:
        for key, _ in selector.select(timeout=0.2):
            client, state = key.fileobj, key.data
            lost = False
            if not state[0]:
                lost = client.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0
                if not lost:
                    try:
                        client.send(opening)
                        state[0] = True
                        selector.modify(client, selectors.EVENT_READ, state)
                    except OSError:
                        lost = True
            else:
                try:
                    lost = not client.recv(4096)
                except BlockingIOError:
                    pass
                except OSError:
                    lost = True
            if lost:
                closed.value += 1
                selector.unregister(client)
                client.close()
                open_one()
        now = time.monotonic()
        for key in list(selector.get_map().values()):
            state = key.data
            if state[0] and step and now >= state[1]:
                state[1] = now + gap
                try:
                    key.fileobj.send(step)
                except OSError:
                    pass
    for key in list(selector.get_map().values()):
        key.fileobj.close()


def one_request(port, timeout=5):
    """Whether a request on a fresh connection got 200 within `timeout` seconds."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as client:
            client.sendall(f"GET /api/v1/categories HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                           "Connection: close\r\n\r\n".encode())
            status, _, whole = read_answer(client, time.monotonic() + timeout)
            return whole and status.endswith("200 OK")
    except OSError:
        return False


def requests_during(port, seconds, every=0.25):
    """(answered, made): requests on fresh connections, one each `every` seconds."""
    results = []
    threads = []
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        thread = threading.Thread(target=lambda: results.append(one_request(port)))
        thread.start()
        threads.append(thread)
        time.sleep(every)
    for thread in threads:
        thread.join()
    return sum(results), len(results)


def slow_row(port, label, opening=None, step=b"", gap=20, foreign=False, seconds=15):
    opened = multiprocessing.Value("l", 0)
    closed = multiprocessing.Value("l", 0)
    flooder = None
    if opening is not None:
        ready = multiprocessing.Event()
        flooder = multiprocessing.Process(target=slow_flood, args=(
            port, 300, opening, step, gap, seconds + 5, ready, opened, closed, foreign))
        flooder.start()
        ready.wait()
        time.sleep(2)
    answered, made = requests_during(port, seconds)
    extra = ""
    if flooder:
        flooder.join()
        extra = f" (the flood opened {opened.value} connections, {closed.value} of them closed)"
    print(f"{label}: {answered} of {made} requests answered in {seconds} s{extra}", flush=True)


def slow_rows(fresh):
    head = b"G"
    body = b"POST /actions HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n"
    slow_row(fresh(), "no flood")
    for foreign in ([True] if can_be_another_user() else []) + [False]:
        who = "another user" if foreign else "this user"
        slow_row(fresh(), f"300 slow heads from {who}", head, foreign=foreign)
        slow_row(fresh(), f"300 slow bodies from {who}", body, b"x", 20, foreign=foreign)


def newcomers_helper(port, commands, done, foreign):
    """Opens 3 connections that send nothing each time it is asked, keeping them."""
    become(foreign)
    kept = []
    while commands.recv():
        for _ in range(3):
            try:
                kept.append(socket.create_connection(("127.0.0.1", port), timeout=5))
            except OSError:
                pass
        done.send(True)


def behind_row(port, label, newcomers, trials, foreign=False):
    """Requests sent whole, each with `newcomers` connections opened right behind it."""
    idle = []
    request = f"GET /api/v1/categories HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n".encode()
    for _ in range(300):
        try:
            client = socket.create_connection(("127.0.0.1", port), timeout=5)
            client.sendall(request)
            read_answer(client, time.monotonic() + 5)
            idle.append(client)
        except OSError:
            pass
    helper = None
    if foreign:
        ask, commands = multiprocessing.Pipe()
        done, told = multiprocessing.Pipe()
        helper = multiprocessing.Process(target=newcomers_helper, args=(port, commands, told, True))
        helper.start()
    answered = 0
    kept = []
    for _ in range(trials):
        try:
            client = socket.create_connection(("127.0.0.1", port), timeout=5)
            client.sendall(request.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"))
            if helper:
                ask.send(True)
                done.recv()
            else:
                for _ in range(newcomers):
                    kept.append(socket.create_connection(("127.0.0.1", port), timeout=5))
            status, _, whole = read_answer(client, time.monotonic() + 5)
            answered += whole and status.endswith("200 OK")
            client.close()
        except OSError:
            pass
    if helper:
        ask.send(False)
        helper.join()
    for client in idle + kept:
        client.close()
    print(f"{label}: {answered} of {trials} answered", flush=True)


def behind_rows(fresh):
    behind_row(fresh(), "table full of idle connections, none behind", 0, 4)
    behind_row(fresh(), "3 new connections of this user behind each", 3, 12)
    if can_be_another_user():
        behind_row(fresh(), "3 new connections of another user behind each", 3, 12, foreign=True)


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
    parser.add_argument("--sections", default="split,slow,behind,held")
    args = parser.parse_args()
    sections = args.sections.split(",")

    with tempfile.TemporaryDirectory() as root:
        catalogue = generated_catalogue(args.server, root)
        picture = first_picture(catalogue)
        with open(os.path.join(catalogue, "pictures", picture, "original.jpg"), "wb") as large:
            large.write(os.urandom(PICTURE_SIZE))
        # The held requests on a service of their own, which no flood reaches; each flood on a
        # fresh service.
        servers = []
        held_thread = None
        try:
            if "held" in sections:
                apart, apart_port = launch(args.server, catalogue)
                servers.append(apart)
                held_thread = threading.Thread(target=endless_requests, args=(apart_port, args.hold))
                held_thread.start()

            def fresh():
                server, port = launch(args.server, catalogue)
                servers.append(server)
                return port

            if "split" in sections:
                clients_row(fresh(), picture, 0, "no flood")
                clients_row(fresh(), picture, args.rate, f"flood of {args.rate} connections a second from this user")
                if can_be_another_user():
                    clients_row(fresh(), picture, args.rate,
                                f"flood of {args.rate} connections a second from another user", foreign=True)
            if "slow" in sections:
                slow_rows(fresh)
            if "behind" in sections:
                behind_rows(fresh)
            if held_thread:
                held_thread.join()
        finally:
            stop(*servers)


if __name__ == "__main__":
    main()
