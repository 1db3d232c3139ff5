"""Starting and stopping the local catalogue service for the HTTP benchmark scripts."""

import os
import re
import subprocess


def launch(program, catalogue, *options):
    """Starts the service on `catalogue` at a free loopback port: (process, port)."""
    server = subprocess.Popen([program, "--root", catalogue, "--port", "0", *options],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in server.stdout:
        match = re.search(r"serving .* at http://127\.0\.0\.1:(\d+)/", line)
        if match:
            return server, int(match.group(1))
    raise SystemExit("the service did not start")


def stop(*processes):
    for process in processes:
        process.terminate()
        process.wait()


def generated_catalogue(program, root):
    """A catalogue generated under `root` by a run of the service that is then stopped: generating draws
    pictures in the service's process, so what is measured runs on a fresh one."""
    catalogue = os.path.join(root, "catalogue")
    server, _ = launch(program, catalogue, "--generate")
    stop(server)
    return catalogue


def first_picture(catalogue):
    return sorted(os.listdir(os.path.join(catalogue, "pictures")))[0]
