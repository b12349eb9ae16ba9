"""What kestro costs, next to the least that the same work could cost. `make bench` runs it."""

import contextlib
import gc
import io
import json
import os
import pickle
import statistics
import tempfile
import time
import timeit
import uuid
from pathlib import Path

import flask
import flask_cors
from werkzeug.test import EnvironBuilder

import kestro
from support import Program, Server, offline_client, reserved_port, run_python, wait_until

ROUNDS = 41
BURST = 300
REPETITIONS = 50_000

DEPENDENCIES = (
    "os, re, uuid, json, time, pickle, inspect, multiprocessing, datetime, functools, urllib.parse,"
    "threading, requests, flask, flask_cors, aes_crypto, typing, subprocess, sys, venv, tempfile"
)
SOURCE = "def add(a, b=2):\n    return a + b"


# Each comparison returns two functions that give seconds: ours, and its floor.


def timer(function, number):
    return lambda: timeit.timeit(function, number=number) / number


def importing():
    def seconds(modules):
        code = (
            f"from time import perf_counter as now; t = now(); import {modules}; print(now() - t)"
        )
        return lambda: float(run_python(code))

    return seconds("kestro"), seconds(DEPENDENCIES)


def local_run():
    client = offline_client()
    path = client.container(code=SOURCE, func_name="add", args=(1,), kwargs={"b": 2})

    def ours():
        assert client.run("add", use_vars=True) == 3
        client.logs.clear()

    def floor():
        with open(path, "rb") as file:
            record = pickle.load(file)
        names = {}
        exec(compile(SOURCE, "<string>", "exec"), names)
        assert names[record["func_name"]](*record["args"], **record["kwargs"]) == 3

    return timer(ours, 1000), timer(floor, 1000)


def poster(app, route, status=201, **members):
    """A request straight to the WSGI application: a test client's own cost would hide ours."""
    body = json.dumps(members).encode()
    builder = EnvironBuilder(f"/{route}", method="POST", data=body, content_type="application/json")
    environ = builder.get_environ()

    def start_response(line, headers):
        assert line.startswith(str(status)), line

    def post():
        with contextlib.closing(
            app({**environ, "wsgi.input": io.BytesIO(body)}, start_response)
        ) as answer:
            return b"".join(answer)

    return post


def server_with(count, status):
    """A server as it is after a restart, with one device and its tasks, and the id of the last."""
    server = kestro.KestroServer()
    server.devices["device"] = device = server.Device("device")
    for _ in range(count):
        task_id = str(uuid.uuid4())
        server.tasks[task_id] = server.Task(os.urandom(250), "all")
        server.tasks[task_id].status = status
        device.tasks.add(task_id)
    server._save_state()
    with contextlib.redirect_stdout(None):
        return kestro.KestroServer(), task_id


def against_bare_handler(server, route, members, extra_work, number):
    ours = poster(server.service.app, route, **members)
    answer = json.loads(ours())
    bare = flask.Flask("bare")
    flask_cors.CORS(bare)

    @bare.post(f"/{route}")
    def handler():
        body = flask.request.json
        for name in members:
            body[name]
        extra_work()
        return flask.jsonify(**answer), 201

    return timer(ours, number), timer(poster(bare, route, **members), number)


def get_status():
    server, task_id = server_with(1, "created")
    members = dict(device_name="device", task_id=task_id)
    return against_bare_handler(server, "get_status", members, lambda: None, 300)


def empty_ask():
    server, _ = server_with(50_000, "completed")

    def walk():
        for task in server.tasks.values():
            if task.status != "completed":
                break

    members = dict(device_name="device", task_type="all")
    return against_bare_handler(server, "ask", members, walk, 20)


def heartbeat():
    server, task_id = server_with(5_000, "created")

    def save():
        with open("draft", "wb") as file:
            pickle.dump((server.devices, server.groups, server.tasks), file)
            file.flush()
            os.fsync(file.fileno())
        os.rename("draft", "state")

    return against_bare_handler(server, "update_status", dict(task_id=task_id), save, 3)


def count_execution(tally):
    with open(tally, "a") as file:
        file.write("+")
    return True


def burst(worker_count, by_name):
    """Tasks a second from the first submission to the last result, and how many times they ran."""
    with reserved_port() as port, contextlib.ExitStack() as running:
        server = Server(Path("server").absolute(), port)
        running.callback(server.kill)
        names = []
        for number in range(worker_count):
            code = f"kestro.Kestro({server.url!r}).listener()"
            worker = Program(Path(f"worker{number}").absolute(), code)
            running.callback(worker.kill)
            wait_until((worker.directory / "device.txt").exists)
            names.append((worker.directory / "device.txt").read_text())

        client = kestro.Kestro(server.url)
        tally = Path("tally").absolute()
        start = time.perf_counter()
        for number in range(BURST):
            target = names[number % worker_count] if by_name else "all"
            client.send(target, wait=False)(count_execution)(str(tally))
        wait_until(lambda: set(client.get_tasks().values()) == {"completed"})
        return BURST / (time.perf_counter() - start), len(tally.read_text())


def resident_megabytes():
    gc.collect()
    pages = int(Path("/proc/self/statm").read_text().split()[1])
    return pages * os.sysconf("SC_PAGE_SIZE") / 1e6


def growth(*steps):
    def repeat(count):
        for number in range(count):
            steps[number % len(steps)]()

    repeat(REPETITIONS // 10)
    before = resident_megabytes()
    repeat(REPETITIONS)
    return resident_megabytes() - before


def growth_over_runs():
    client = offline_client()
    client.container(code=SOURCE, func_name="add", kwargs={"b": 2})

    def run(**options):
        return lambda: (client.run("add", use_vars=True, **options), client.logs.clear())

    with contextlib.redirect_stdout(None):
        return growth(run(args=(1,)), run(args=("fails",)), run(pin="wrong"))


def growth_over_requests():
    server, task_id = server_with(10, "created")
    app = server.service.app
    app.logger.disabled = True
    poster(app, "set_value", name="v", value={"a": [1, 2.5, "three"]})()
    return growth(
        poster(app, "get_status", device_name="device", task_id=task_id),
        poster(app, "get_tasks", device_name="device"),
        poster(app, "get_value", 200, name="v"),
        poster(app, "get_value", 404, name="absent"),
        poster(app, "get_result", 400, device_name="device", task_id="absent"),
        poster(app, "get_status", 500, device_name="stranger", task_id=task_id),
    )


@contextlib.contextmanager
def empty_directory():
    with tempfile.TemporaryDirectory() as directory, contextlib.chdir(directory):
        yield


def verdict(met):
    return "" if met else "  MISSED"


def main():
    # First, while the heap has no freed room left over from other work in which growth could hide.
    print(f"memory growth over {REPETITIONS:,}, failing ones included (target: under 2 MB)")
    for name, measure in [
        ("local runs", growth_over_runs),
        ("read requests", growth_over_requests),
    ]:
        with empty_directory():
            megabytes = measure()
        print(f"{name:<38}{megabytes:>9.2f} MB{verdict(megabytes < 2)}")

    print(f"\n{'work':<38}{'ours':>12}{'floor':>12}{'ratio':>8}{'target':>8}")
    for name, comparison, target in [
        ("import kestro", importing, 1.10),
        ("local run of a small container", local_run, 1.5),
        ("/get_status", get_status, 1.10),
        ("empty /ask past 50,000 tasks", empty_ask, 1.25),
        ("heartbeat with 5,000 tasks stored", heartbeat, 1.15),
    ]:
        with empty_directory():
            time_ours, time_floor = comparison()
            # Taking turns exposes both to the same noise.
            rounds = [(time_ours(), time_floor()) for _ in range(ROUNDS)]
        ours, floor = (statistics.median(column) * 1e6 for column in zip(*rounds, strict=True))
        ratio = statistics.median(a / b for a, b in rounds)
        figures = f"{ours:>9,.0f} µs{floor:>9,.0f} µs{ratio:>8.2f}{target:>8.2f}"
        print(f"{name:<38}{figures}{verdict(ratio <= target)}")

    print(f"\n{f'a burst of {BURST} trivial tasks':<38}{'tasks/s':>12}{'executions':>12}")
    for name, workers, by_name in [
        ("one worker", 1, False),
        ("four that share the target", 4, False),
        ("four addressed by name", 4, True),
    ]:
        with empty_directory():
            rate, executions = burst(workers, by_name)
        print(f"{name:<38}{rate:>12.0f}{executions:>12}")


if __name__ == "__main__":
    main()
