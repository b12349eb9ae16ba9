"""Real processes, ports and waiting, for every test."""

import contextlib
import inspect
import json
import pickle
import socket
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import requests

import kestro
from aes_crypto import AESCrypto

PROJECT = Path(__file__).parent.parent
WHEEL = PROJECT / "dist" / "kestro-0.1.0-py3-none-any.whl"
PATIENCE_SECONDS = 90


def wait_until(condition):
    """Return the first true value of condition()."""
    deadline = time.monotonic() + PATIENCE_SECONDS
    while not (value := condition()):
        assert time.monotonic() < deadline, "waited in vain"
        time.sleep(0.02)
    return value


@contextlib.contextmanager
def reserved_port():
    """A port that refuses connections and that no other test gets, but that a server may take."""
    with socket.socket() as holder:
        holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        holder.bind(("127.0.0.1", 0))
        yield holder.getsockname()[1]


def is_listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0


def run_python(code, python=sys.executable, **options):
    """Run code in a fresh interpreter, which must succeed, and return what it printed."""
    done = subprocess.run(
        [python, "-c", textwrap.dedent(code)],
        capture_output=True,
        text=True,
        timeout=PATIENCE_SECONDS,
        **options,
    )
    assert done.returncode == 0, done.stderr
    return done.stdout


class Program:
    """A Python program in the background, in a working directory of its own."""

    def __init__(self, directory, code):
        directory.mkdir(exist_ok=True)
        self.directory = directory
        self.script = directory / "program.py"
        # A shell starts background jobs with Ctrl-C ignored, and their children inherit that.
        self.script.write_text(
            "import signal; signal.signal(signal.SIGINT, signal.default_int_handler)\n"
            "import kestro\n" + textwrap.dedent(code)
        )
        self.start()

    def start(self):
        with (
            open(self.directory / "stdout", "a") as stdout,
            open(self.directory / "stderr", "a") as stderr,
        ):
            self.process = subprocess.Popen(
                [sys.executable, "-u", self.script],
                cwd=self.directory,
                stdout=stdout,
                stderr=stderr,
            )

    def kill(self):
        self.process.kill()
        self.process.wait()

    @property
    def output(self):
        return (self.directory / "stdout").read_text()

    @property
    def errors(self):
        return (self.directory / "stderr").read_text()

    def wait_for_port(self, port):
        wait_until(lambda: is_listening(port) or self.process.poll() is not None)
        assert self.process.poll() is None, self.errors


class Server(Program):
    def __init__(self, directory, port, **options):
        self.port = port
        self.url = f"http://127.0.0.1:{port}"
        options.update(host="127.0.0.1", port=str(port))
        super().__init__(directory, f"kestro.KestroServer(**{options!r}).run()")

    def start(self):
        super().start()
        self.wait_for_port(self.port)

    def post(self, route, headers=None, data=None, **members):
        return requests.post(f"{self.url}/{route}", headers=headers, data=data, json=members)

    def register(self):
        return self.post("register").json()["device_name"]


class Routes:
    """A server's routes without the socket, for tests that look at its records and files."""

    def __init__(self, **options):
        self.server = kestro.KestroServer(**options)
        self.http = self.server.service.app.test_client()

    def __call__(self, route, headers=None, data=None, **members):
        """Post data, or else the members as JSON. Return the status and the decoded answer."""
        content = {"data": data}
        if data is None:
            content = {"data": json.dumps(members), "content_type": "application/json"}
        with self.http.post(f"/{route}", headers=headers, **content) as answer:
            return answer.status_code, answer.json if answer.is_json else answer.data

    def register(self):
        return self("register")[1]["device_name"]

    def submit(self, device, target="all", payload=b"payload"):
        return self("add_task", {"device": device, "target": target}, payload)[1]["task_id"]

    def ask(self, device, task_type="all"):
        return self("ask", device_name=device, task_type=task_type)[1].get("task_id")


def nested(levels, wrap=lambda value: [value]):
    value = 0
    for _ in range(levels):
        value = wrap(value)
    return value


def offline_client(url="offline://", **options):
    Path("device.txt").write_text("this device")
    return kestro.Kestro(url, **options)


def read_record(path):
    return pickle.loads(Path(path).read_bytes())


def stored_source(path):
    pass_phrase = inspect.signature(kestro.Kestro.run).parameters["pin"].default
    return AESCrypto(pass_phrase).decrypt_text(read_record(path)["filtered_source_code"])
