"""Devices, groups and tasks, route by route."""

import pickle
from datetime import datetime, timedelta
from pathlib import Path
from unittest import mock

import pytest

from support import Routes, nested

FORBIDDEN = (400, {"Error": "forbidden"})
STATE_FILE = Path("containers/_state.pickle")


@pytest.mark.parametrize("group", ["gpu", 7, None, "\ud800"], ids=ascii)
def test_membership_decides_who_gets_a_group_task(routes, group):
    member = dict(device_name=routes.register(), group_name=group)
    not_found = (400, {"Error": "device or group not found"})
    assert routes("group_add", **member) == not_found
    assert routes("group_create", group_name=group) == (201, {"Completed": "created"})
    assert routes("group_add", device_name="stranger", group_name=group) == not_found
    assert routes("group_add", **member) == (201, {"Completed": "added"})
    assert routes("group_create", group_name=group) == (400, {"Error": "group exists"})
    assert len(Routes().server.groups[group].devices) == 1

    # A target travels in a header, so only a group named by plain text can be addressed.
    task = routes.submit(member["device_name"], "gpu")
    assert routes.ask(member["device_name"]) == (task if group == "gpu" else None)
    assert routes.ask(routes.register()) is None
    for _ in range(2):
        assert routes("group_remove", **member) == (201, {"Completed": "removed"})
    assert routes.ask(member["device_name"]) is None


@pytest.mark.parametrize(
    ("task_type", "accepted"),
    [
        ("private", ["group", "own name"]),
        ("personal", ["own name"]),
        ("public", ["everyone"]),
        ("all", ["everyone", "group", "own name"]),
        ("other", []),
        (["all"], []),
    ],
)
def test_task_type_selects_targets_oldest_first(routes, task_type, accepted):
    device = routes.register()
    routes("group_create", group_name="gpu")
    routes("group_add", device_name=device, group_name="gpu")
    targets = {"other": routes.register(), "everyone": "all", "group": "gpu", "own name": device}
    kinds = {routes.submit(device, target): kind for kind, target in targets.items()}

    for kind in accepted:
        task = routes.ask(device, task_type)
        assert kinds[task] == kind
        routes("upload_result", device_name=device, task_id=task, result=1)
    nothing = (201, {"result": "tasks not found"})
    assert routes("ask", device_name=device, task_type=task_type) == nothing


@pytest.mark.parametrize(("age", "offered"), [(-60, False), (3, False), (3.000001, True)])
def test_a_heartbeat_holds_a_task_for_the_reminder(routes, age, offered):
    device = routes.register()
    task = routes.submit(device)
    with mock.patch("kestro.datetime", wraps=datetime) as clock:
        clock.now.return_value = datetime(2030, 1, 2, 3, 4, 5)
        stamp = (201, {"status": "time:2030-01-02 03:04:05"})
        assert routes("update_status", task_id=task) == stamp
        assert Routes()("get_status", device_name=device, task_id=task) == stamp
        clock.now.return_value += timedelta(seconds=age)
        assert routes.ask(device) == (task if offered else None)


def test_only_workers_fetch_and_upload_and_only_the_submitter_reads(routes):
    submitter, first, second = (routes.register() for _ in range(3))
    task = routes.submit(submitter, payload=b"\0\xff")
    for route in ("get_container", "upload_result"):
        assert routes(route, device_name=first, task_id=task, result=1) == FORBIDDEN

    assert routes.ask(first) == routes.ask(second) == task
    for worker in (first, second):
        assert routes("get_container", device_name=worker, task_id=task) == (201, b"\0\xff")
        routes("upload_result", device_name=worker, task_id=task, result=worker)
        assert routes.server.devices[worker].done == [task]
    assert routes("update_status", task_id=task)[1]["status"].startswith("time:")

    assert routes("get_tasks", device_name=submitter) == (201, {"tasks": {task: "completed"}})
    assert routes("get_result", device_name=submitter, task_id=task) == (201, {"result": second})
    assert routes("get_tasks", device_name=first) == (201, {"tasks": {}})
    for route in ("get_status", "get_result"):
        assert routes(route, device_name=first, task_id=task) == FORBIDDEN
    for route in ("update_status", "upload_result"):
        answer = routes(route, device_name=first, task_id="absent", result=1)
        assert answer == (400, {"Error": "task not found"})


@pytest.mark.parametrize(
    "result", [0, False, None, [], {}, {"z": 10**99, "a": "\udfff"}], ids=ascii
)
def test_every_result_but_the_empty_text_completes_a_task(routes, result):
    device = routes.register()
    routes.submit(device)
    task = dict(device_name=device, task_id=routes.ask(device))
    assert routes("upload_result", **task, result="") == (201, {"status": "empty result"})
    assert routes("get_status", **task) == (201, {"status": "created"})
    assert routes("upload_result", **task, result=result) == (201, {"status": "completed"})
    assert repr(Routes()("get_result", **task)) == repr((201, {"result": result}))


@pytest.mark.parametrize(
    "wrap", [lambda v: [0, v], lambda v: {"a": 0, "b": v}], ids=["list", "map"]
)
def test_nesting_is_limited_to_what_can_be_saved(routes, wrap):
    device = routes.register()
    routes.submit(device)
    task = dict(device_name=device, task_id=routes.ask(device))
    assert routes("register", description=nested(501, wrap))[0] == 400
    assert routes("upload_result", **task, result=nested(501, wrap))[0] == 400
    assert routes("get_status", **task) == (201, {"status": "created"})

    assert routes("register", description=nested(500, wrap))[0] == 201
    assert routes("upload_result", **task, result=nested(500, wrap))[0] == 201
    restarted = Routes()
    assert len(restarted.server.devices) == 2
    assert restarted("get_result", **task) == (201, {"result": nested(500, wrap)})


def test_another_kind_of_source_gets_the_text_alone(routes):
    device = routes.register()
    routes.submit(device, payload=pickle.dumps({"filtered_source_code": "é"}))
    request = dict(device_name=device, task_id=routes.ask(device), cspl="sql")
    answer = routes.http.post("/get_container", json=request)
    assert (answer.status_code, answer.text) == (200, "é")
    assert answer.content_type == "text/plain; charset=utf-8"


def test_malformed_requests_change_nothing(routes):
    device = routes.register()
    saved = STATE_FILE.read_bytes()
    as_json = {"Content-Type": "application/json"}
    for status, answer in [
        (500, routes("add_task", {"device": "stranger", "target": "all"}, b"payload")),
        (500, routes("add_task", {"device": device}, b"payload")),
        (500, routes("ask", device_name="stranger", task_type="all")),
        (500, routes("get_status", device_name=device, task_id=[])),
        (500, routes("group_create", group_name={})),
        (500, routes("group_add", device_name=device)),
        (500, routes("register", as_json, b"[]")),
        (500, routes("register", as_json, b"[" * 100_000)),
        (400, routes("register", as_json, b"{")),
        (415, routes("register", data={"description": "a form"})),
    ]:
        assert answer[0] == status
    assert routes.http.get("/register").status_code == 405
    routes.server._save_state()
    assert STATE_FILE.read_bytes() == saved
    assert routes.register()  # No failure kept the lock.
