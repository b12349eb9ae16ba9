"""A server, two workers and a sender, all on this machine. `make demo` runs it."""

import contextlib
import multiprocessing
import os
import shutil
import socket
import sys
import tempfile
import time
from pathlib import Path

import kestro

WHEEL = Path(__file__).resolve().parent.parent / "dist" / "kestro-0.1.0-py3-none-any.whl"


def tour(url):
    client = kestro.Kestro(url, "the sender")

    print("1. A function runs on whichever worker takes it.")

    @client.send()
    def count_primes(limit):
        return sum(all(n % d for d in range(2, int(n**0.5) + 1)) for n in range(2, limit))

    print("   primes below 100,000:", count_primes(100_000))

    print("2. Or on the worker that you name.")

    def where_am_i():
        import os  # A function travels alone, so it does its own importing.
        import sys

        return {
            "directory": os.path.basename(os.getcwd()),
            "process": os.getpid(),
            "environment": os.path.basename(sys.prefix),
        }

    for worker in ("ada", "bob"):
        device_name = Path(worker, "device.txt").read_text()
        print(f"   {worker}:", client.send(target=device_name)(where_am_i)())

    print("3. An error comes back as its text.")

    @client.send()
    def divide(a, b):
        return a / b

    print("   1 / 0:", repr(divide(1, 0)))

    print("4. A stored container runs here, in a child process, or in its own environment.")
    client.container(func=where_am_i)
    print("   here:", client.run("where_am_i", use_vars=True))
    print("   child:", kestro.ParallelTask("where_am_i", client).get_result(timeout=60))
    shutil.copy(WHEEL, client.save_directory)
    report = client.run("where_am_i", use_vars=True, isolated=True)
    print("   isolated:", report)
    assert report["environment"] == "venv_where_am_i"


def serve(port):
    kestro.KestroServer(host="127.0.0.1", port=str(port)).run()


def work(url):
    kestro.Kestro(url).listener()


@contextlib.contextmanager
def machine(name, program, argument):
    """A process with a directory of its own stands in for another machine."""

    def main():
        os.chdir(name)
        with open("log", "w") as sys.stdout, contextlib.redirect_stderr(sys.stdout):
            program(argument)

    os.mkdir(name)
    process = multiprocessing.get_context("fork").Process(target=main)
    process.start()
    try:
        yield
    finally:
        process.kill()
        process.join()


def wait_until(condition):
    for _ in range(600):
        if condition():
            return
        time.sleep(0.05)
    raise TimeoutError("a process of the demo did not start")


def is_listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def main():
    with socket.create_server(("127.0.0.1", 0)) as probe:
        port = probe.getsockname()[1]
    url = f"http://127.0.0.1:{port}"

    with tempfile.TemporaryDirectory() as home, contextlib.chdir(home), machine("hub", serve, port):
        wait_until(lambda: is_listening(port))
        with machine("ada", work, url), machine("bob", work, url):
            wait_until(lambda: len(list(Path().glob("*/device.txt"))) == 2)
            tour(url)


if __name__ == "__main__":
    main()
