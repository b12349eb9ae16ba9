"""The main road: a real server and real listeners, each in a directory of its own."""

import os
import pickle
import signal
from concurrent.futures import ThreadPoolExecutor
from unittest import mock

import pytest
import requests

import kestro
from support import offline_client, read_record, wait_until


@pytest.fixture
def listen(server, start):
    def listen(name="worker", arguments=""):
        return start(name, f"kestro.Kestro({server.url!r}).listener({arguments})")

    return listen


def where(a, b=2):
    import os

    return os.path.basename(os.getcwd()), a + b


def hold(gate):
    """Run until the file `gate` appears."""
    import os
    import time

    with open("runs", "a") as runs:
        runs.write("+")
    for _ in range(5000):
        if os.path.exists(gate):
            return os.path.basename(os.getcwd())
        time.sleep(0.02)


def result_of(client, task_id):
    wait_until(lambda: client.get_status(task_id) == "completed")
    return client.get_result(task_id)


def test_a_call_runs_on_another_device(server, client, listen):
    worker = listen()

    @client.send(
        target="all",
    )
    def greet(name, *, mark):
        return "a secret greeting", name + mark

    assert greet("you", mark="!") == ["a secret greeting", "you!"]
    [task_id] = client.get_tasks()
    wait_until(lambda: worker.output == f"{task_id} completed\n")
    assert os.listdir("containers_folder") == []
    assert b"name + mark" not in (server.directory / "containers/_state.pickle").read_bytes()


def test_a_stored_container_runs_where_it_is_addressed(server, client, listen):
    listen("bystander")
    identity = listen("addressee", "'private'").directory / "device.txt"
    wait_until(identity.exists)
    path = client.container(func=where, args=(0,))
    assert client.run("where", target=identity.read_text(), args=(1, 5)) == ["addressee", 6]
    assert (read_record(path)["args"], client.logs) == ((1, 5), [])

    for b in (7, 2):
        clash = client.run("where", target="all", args=(1, 5), kwargs={"b": b})
        assert clash == "where() got multiple values for argument 'b'"

    task_id = client.run("where", target="all", wait=False)
    assert "missing 1 required positional argument" in result_of(client, task_id)


def test_concurrent_runs_of_one_container_keep_their_own_arguments(server, client):
    client.container(func=where)
    with ThreadPoolExecutor(8) as pool:
        run = lambda n: client.run("where", target="all", args=(n,), wait=False)  # noqa: E731
        task_ids = list(pool.map(run, range(40)))
    tasks = read_record(server.directory / "containers/_state.pickle")[2]
    assert [pickle.loads(tasks[task_id].data)["args"][0] for task_id in task_ids] == [*range(40)]


def test_listener_options_reach_every_run(client, listen):
    client.container(code="def f():\n  seen.append(1)\n  return seen", func_name="f")
    client.container(code="shout", container_path="text", cspl_type="words")
    task_ids = [client.run(name, target="all", wait=False) for name in ("f", "f", "text")]
    listen(arguments="set_globals={'seen': []}, exec_func=str.upper")
    assert [result_of(client, task_id) for task_id in task_ids] == [[1], [1, 1], "SHOUT"]


class OnlyKnownHere:
    pass


def test_tasks_that_can_never_succeed_end_with_an_error_text(server, client, listen):
    def submit(body, argument=None):
        client.container(code=f"def f(x):\n  {body}", func_name="f")
        return client.run("f", target="all", args=(argument,), wait=False)

    junk = server.post("add_task", {"device": client.device_name, "target": "all"}, b"junk")
    expected = {
        junk.json()["task_id"]: "pickle data was truncated",
        submit("return 1", OnlyKnownHere()): "No module named",
        submit("return {1}"): "not JSON serializable",
        submit("return float('nan')"): "not JSON compliant",
        submit("for _ in range(501): x = (x,)\n  return x"): "nested more than 500 levels",
        submit("import asyncio; raise asyncio.CancelledError"): "CancelledError",
        submit("import sys; sys.set_int_max_str_digits(0); return [{1: 10**5000}]"): "not parse",
        submit("raise ValueError()"): "ValueError",
    }
    worker = listen()
    for task_id, text in expected.items():
        assert text in result_of(client, task_id)
    assert worker.output.count("listener error: ") == len(expected) - 1


def test_a_killed_listener_loses_nothing(client, listen):
    first = listen("first")
    with ThreadPoolExecutor() as pool:
        caller = pool.submit(client.send()(hold), "gate")
        wait_until((first.directory / "runs").exists)
        first.kill()
        (listen("second").directory / "gate").touch()
        assert caller.result() == "second"


def test_a_running_task_outlives_a_restart_of_the_server(server, client, start):
    worker = start(
        "worker",
        f"""
        import sys
        sys.addaudithook(lambda event, _: event == "socket.connect" and print("connecting"))
        kestro.Kestro({server.url!r}).listener(reminder=0.1)
        """,
    )
    task_id = client.send(wait=False)(hold)("gate")
    wait_until(lambda: client.get_status(task_id).startswith("time:"))

    server.kill()
    attempts = worker.output.count("connecting")
    wait_until(lambda: worker.output.count("connecting") >= attempts + 2)
    stamp = read_record(server.directory / "containers/_state.pickle")[2][task_id].status
    server.start()
    wait_until(lambda: client.get_status(task_id) > stamp)
    (worker.directory / "gate").touch()
    assert result_of(client, task_id) == "worker"
    assert (worker.directory / "runs").read_text() == "+"

    server.kill()
    wait_until(lambda: "listener error: " in worker.output)
    server.start()
    assert client.send()(where)(1) == ["worker", 3]


def test_listener_pauses_after_a_failed_ask(port, capsys):
    client = offline_client(f"http://127.0.0.1:{port}")
    with (
        mock.patch("kestro.time.sleep", side_effect=[None, KeyboardInterrupt]) as sleep,
        pytest.raises(KeyboardInterrupt),
    ):
        client.listener()
    assert sleep.call_args_list == [mock.call(1)] * 2
    assert capsys.readouterr().out.count("listener error: ") == 2


def test_a_refused_delivery_is_not_a_result(client, capsys):
    task_id = client.send(wait=False)(where)(1)

    class Impostor(kestro.Kestro):
        find_task = mock.Mock(side_effect=[task_id, SystemExit])
        upload_result = mock.Mock()

    with pytest.raises(SystemExit):
        Impostor(client.controller.base_url).listener()
    Impostor.upload_result.assert_not_called()
    assert capsys.readouterr().out.startswith("listener error: the server did not deliver")


def test_an_upload_that_fails_on_the_server_is_not_a_result(client, capsys):
    task_id = client.send(wait=False)(where)(1)
    client.find_task = mock.Mock(side_effect=[client.find_task("all"), SystemExit])
    # A request that lacks its members gets the page for status 500.
    faulty = dict(method_name="upload_result", json_key="status")
    client.upload_result = mock.Mock(side_effect=lambda *_: client.controller.run(**faulty))
    with pytest.raises(SystemExit):
        client.listener()
    client.upload_result.assert_called_once_with(task_id, ("here", 3))
    assert capsys.readouterr().out.startswith("listener error: ")


@pytest.mark.parametrize("error", [SystemExit, GeneratorExit])
def test_what_else_is_no_exception_ends_the_listener(client, error):
    client.container(code=f"import asyncio\nraise {error.__name__}", func_name="f")
    client.run("f", target="all", wait=False)
    client.find_task = mock.Mock(side_effect=[client.find_task("all"), BaseException])
    with pytest.raises(error):
        client.listener()


@pytest.mark.parametrize(
    ("answers", "text"),
    [([None], "did not accept the task"), (["id", None], "gives no status for task id")],
)
def test_waiting_ends_when_the_server_refuses(offline, answers, text):
    offline.container(func=where)
    with mock.patch.object(offline.controller, "run", side_effect=answers * 2):
        with pytest.raises(RuntimeError, match=text):
            offline.send()(where)(1)
        assert text in offline.run("where", target="all")


def test_send_raises_when_the_server_is_down(port):
    with pytest.raises(requests.ConnectionError):
        offline_client(f"http://127.0.0.1:{port}").send()(where)(1)


@pytest.mark.parametrize(
    ("call", "route"),
    [
        ("client.listener()", "/ask"),
        ("client.send()(f)()", "/get_status"),
        ("client.run(client.container(func=f), target='all')", "/get_status"),
    ],
)
def test_ctrl_c_ends_waiting(server, start, call, route):
    code = f"client = kestro.Kestro({server.url!r}, save_directory='')\ndef f(): ...\n{call}"
    program = start("waiting", code)
    wait_until(lambda: route in server.errors)
    program.process.send_signal(signal.SIGINT)
    assert program.process.wait() == -signal.SIGINT
    assert program.errors.endswith("KeyboardInterrupt\n")


def test_process_exits_cleanly_under_a_daemon_server_and_listeners(start, port):
    program = start(
        "everything",
        f"""
        import threading, time

        def in_background(function, *args):
            threading.Thread(target=function, args=args, daemon=True).start()

        def busy():
            import time
            while True:
                time.sleep(0.0001)

        in_background(kestro.KestroServer(host="127.0.0.1", port="{port}").run)
        for _ in range(4000):
            try:
                client = kestro.Kestro("http://127.0.0.1:{port}")
                break
            except OSError:
                time.sleep(0.02)
        task_id = client.send(wait=False)(busy)()
        for _ in range(4):
            in_background(client.listener, "all", None, 0.001)
        while client.get_status(task_id) == "created":
            pass
        """,
    )
    assert program.process.wait() == 0, program.errors
