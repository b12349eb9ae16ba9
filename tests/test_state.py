"""The state file, and the server under load and under SIGKILL."""

import contextlib
import gc
import os
import pickle
import shutil
import socket
import weakref
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from unittest import mock

import pytest
import requests

from support import Routes, Server, wait_until

STATE_FILE = Path("containers/_state.pickle")


def test_restart_restores_groups_and_the_order_of_tasks(capsys):
    routes = Routes()
    device = routes.register()
    routes("group_create", group_name="gpu")
    routes("group_add", device_name=device, group_name="gpu")
    tasks = [routes.submit(device, "gpu") for _ in range(3)]

    restarted = Routes()
    assert capsys.readouterr().out == "✔ state restored: 1 devices, 1 groups, 3 tasks\n"
    assert list(restarted.server.tasks) == tasks
    assert restarted.ask(device, "private") == tasks[0]


def test_every_unreadable_state_file_is_kept(capsys):
    STATE_FILE.parent.mkdir()
    damaged = [b"", b"junk", pickle.dumps(({"a": 1}, {})), pickle.dumps(({"a": 1}, 2, 3))]
    for content in damaged:
        STATE_FILE.write_bytes(content)
        routes = Routes()
        assert capsys.readouterr().out.startswith("⚠ could not restore state: ")
        assert [routes.register()] == list(routes.server.devices)
    copies = sorted(STATE_FILE.parent.glob("_state.pickle?*"))
    assert [copy.read_bytes() for copy in copies] == damaged


@pytest.mark.parametrize("file", [STATE_FILE, Path("state on a volume")])
def test_an_unreadable_state_file_is_kept_on_a_full_disk(file):
    STATE_FILE.parent.mkdir()
    if file != STATE_FILE:
        STATE_FILE.symlink_to(file.absolute())
    file.write_bytes(b"junk")
    with mock.patch("os.fsync", side_effect=OSError("disk full")):
        routes = Routes()
    routes.register()
    [copy] = file.parent.glob(f"{file.name}?*")
    assert copy.read_bytes() == b"junk"
    assert STATE_FILE.samefile(file)


def test_a_failed_save_is_reported_and_keeps_the_old_file(routes, capsys):
    first = routes.register()
    with mock.patch("os.fsync", side_effect=OSError("disk full")):
        second = routes.register()
    assert capsys.readouterr().out == "⚠ could not save state: disk full\n"
    assert os.listdir("containers") == [STATE_FILE.name]
    assert list(Routes().server.devices) == [first]

    shutil.rmtree("containers")
    assert [first, second, routes.register()] == list(routes.server.devices)
    assert f"No such file or directory: '{STATE_FILE}'" in capsys.readouterr().out


def test_a_server_is_freed():
    server = weakref.ref(Routes().server)
    gc.collect()
    assert server() is None


def work(server, rounds, acknowledged):
    """Go through everything that the server stores, noting what it has confirmed."""
    for _ in range(rounds):
        device = server.register()
        acknowledged.append(("device", device))
        server.post("group_create", group_name=f"of {device}")
        server.post("group_add", group_name=f"of {device}", device_name=device)
        acknowledged.append(("member", device))
        answer = server.post("add_task", {"device": device, "target": device}, bytes(20_000))
        acknowledged.append(("task", answer.json()["task_id"]))
        task = server.post("ask", device_name=device, task_type="all").json()["task_id"]
        server.post("update_status", task_id=task)
        server.post("upload_result", device_name=device, task_id=task, result=task)
        acknowledged.append(("result", task))
        server.post("add_description", container_name=task, container_description="")
        acknowledged.append(("description", task))


def stored_facts(server):
    routes = Routes(storage_dir=server.directory / "containers")
    state = routes.server
    return {
        *(("device", name) for name in state.devices),
        *(("member", device.name) for group in state.groups.values() for device in group.devices),
        *(("task", task_id) for task_id in state.tasks),
        *(("result", task.results) for task in state.tasks.values() if task.results),
        *(("description", name) for name in routes("get_descriptions")[1]["descriptions"]),
    }


def test_many_clients_at_once_lose_nothing(server):
    acknowledged = []
    with ThreadPoolExecutor(32) as pool:
        list(pool.map(lambda _: work(server, 2, acknowledged), range(32)))
    assert stored_facts(server) == set(acknowledged)


def test_sigkill_under_load_loses_nothing_acknowledged(server):
    acknowledged = []

    def work_until_cut_off():
        # An answer that is cut off in its headers reads as one without a body.
        with contextlib.suppress(requests.RequestException):
            work(server, 200, acknowledged)

    for goal in (30, 80, 130, 180):
        with ThreadPoolExecutor(6) as pool:
            workers = [pool.submit(work_until_cut_off) for _ in range(6)]
            wait_until(lambda goal=goal: len(acknowledged) >= goal)
            server.kill()
        for worker in workers:
            worker.result()
        server.start()
        assert stored_facts(server) >= set(acknowledged)


def test_a_restart_removes_what_a_kill_left_half_written(server):
    assert server.post("set_file", {"file-name": ".kestro-draft-0"}).status_code == 400
    server.post("set_file", {"file-name": ".kestro"})
    (server.directory / "volume").mkdir()
    (server.directory / STATE_FILE).symlink_to("../volume/state")
    for directory in ("containers", "data", "volume"):
        (server.directory / directory / ".kestro-draft-0").touch()
    server.kill()
    server.start()
    assert {path.name for path in server.directory.glob("*/*")} == {".kestro", STATE_FILE.name}


@pytest.mark.parametrize("step", ["just made", "written"])
def test_a_second_server_does_not_spoil_a_save(routes, port, step):
    abandoned = Path("containers/.kestro-draft-0")
    abandoned.touch()

    def start_and_stop_another():
        if abandoned.exists():
            Server(Path.cwd(), port).kill()

    def open_then_start(*args):
        file = open(*args)  # noqa: SIM115
        start_and_stop_another()
        return file

    def start_then_replace(*args, replace=os.replace):
        start_and_stop_another()
        replace(*args)

    patches = {
        "just made": mock.patch("kestro.open", open_then_start, create=True),
        "written": mock.patch("os.replace", start_then_replace),
    }
    with patches[step]:
        device = routes.register()
    assert list(Routes().server.devices) == [device]
    assert os.listdir("containers") == [STATE_FILE.name]


def test_a_file_being_replaced_is_read_whole(server):
    name = {"file-name": "contested"}
    versions = [b"a" * 10, b"b" * 100_000]
    server.post("set_file", name, versions[0])

    def write_and_read(number):
        server.post("set_file", name, versions[number % 2])
        return server.post("get_file", name).content

    with ThreadPoolExecutor(8) as pool:
        assert set(pool.map(write_and_read, range(200))) <= set(versions)


@pytest.mark.parametrize("route", ["add_task", "register", "push"])
def test_a_stalled_client_holds_up_nobody(server, route):
    device = server.register()
    with socket.create_connection(("127.0.0.1", server.port)) as stalled:
        stalled.sendall(
            f"POST /{route} HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 99\r\n"
            f"device: {device}\r\ntarget: all\r\ncontainer-name: cut\r\n\r\n{{".encode()
        )
        for _ in range(5):
            assert server.post("set_value", name="a", value=1).ok
            assert server.post("get_tasks", device_name=device).json() == {"tasks": {}}
        stalled.shutdown(socket.SHUT_WR)
        assert b" 400 " in stalled.recv(100)


@pytest.mark.parametrize("route", ["set_file", "register", "download_container"])
def test_a_chunk_that_is_cut_short_does_not_end_the_server(server, route):
    with socket.create_connection(("127.0.0.1", server.port)) as client:
        client.sendall(
            f"POST /{route} HTTP/1.1\r\nContent-Type: application/json\r\nfile-name: f\r\n"
            "container-name: c\r\nTransfer-Encoding: chunked\r\n\r\nfffffff\r\nab".encode()
        )
        client.shutdown(socket.SHUT_WR)
        assert b" 500 " in client.recv(100)
    assert server.post(
        "set_file", {"file-name": "f"}, iter([b"in ", bytes(100_000), b" chunks"])
    ).ok
    assert (
        server.post("get_file", {"file-name": "f"}).content == b"in " + bytes(100_000) + b" chunks"
    )
