"""Stored containers, values, files and descriptions on the server."""

import os
import pickle
from pathlib import Path
from unittest import mock

import pytest

from support import Routes, nested

NOT_FOUND = (404, {"Error": "not found"})


def statuses_for(routes, name):
    headers = {"container-name": name, "file-name": name}
    by_header = ("push", "download_container", "set_file", "get_file")
    return [routes(route, headers, b"content")[0] for route in by_header]


def files():
    return {path: path.read_bytes() for path in Path("..").rglob("*") if path.is_file()}


@pytest.mark.parametrize("name", ["", ".", "..", "../out", "a/b", "/absent/x", "a\0b"], ids=ascii)
def test_only_plain_file_names_are_accepted(routes, name):
    assert statuses_for(routes, name) == [400] * 4
    assert routes("set_value", name=name, value=1)[0] == routes("get_value", name=name)[0] == 400
    assert files() == {}


def test_own_files_are_out_of_reach_even_in_a_shared_directory():
    Path("containers").mkdir()
    Path("containers/_state.pickle").write_bytes(b"unreadable")
    Path("alias").symlink_to("containers")
    routes = Routes(values_dir="./containers/", data_dir="alias")
    with mock.patch("os.replace", wraps=os.replace) as replace:
        routes.register()
        routes("add_description", container_name="a", container_description="b")
    drafts = [Path(call.args[0]).name for call in replace.call_args_list]
    own = os.listdir("containers") + drafts
    assert len(own) == 5

    before = files()
    for name in own:
        assert statuses_for(routes, name) == [400] * 4
    assert routes("set_value", name="_state", value=1)[0] == 400
    assert routes("get_value", name="_state")[0] == 400
    assert files() == before


@pytest.mark.parametrize("own", ["_state.pickle", "containers.json"])
def test_own_files_are_out_of_reach_where_their_links_lead(routes, own):
    Path("containers", own).symlink_to("../data/moved")
    Path("containers/moved").symlink_to(own)
    assert statuses_for(routes, "moved") == [400] * 4


def test_those_names_are_free_in_other_directories(routes):
    assert statuses_for(routes, "_state.pickle") == [400, 400, 201, 200]
    assert routes("set_value", name="_state", value=1)[0] == 201


def test_the_longest_name_works_and_files_get_the_ordinary_mode(routes):
    assert statuses_for(routes, "n" * 255) == [201, 201, 201, 200]
    assert statuses_for(routes, "n" * 256) == [500, 404, 500, 404]
    Path("ordinary").touch()
    [stored] = Path("data").iterdir()
    assert stored.stat().st_mode == Path("ordinary").stat().st_mode


def test_bodies_are_stored_whatever_their_content_type(routes):
    device = routes.register()
    headers = {"container-name": "c", "file-name": "f.txt", "device": device, "target": "all"}
    headers["Content-Type"] = "application/x-www-form-urlencoded"
    assert routes("push", headers, b"a=1") == (201, {"status": "saved", "container_name": "c"})
    assert routes("set_file", headers, b"a=2") == (201, {"status": "saved", "file_name": "f.txt"})
    task = routes("add_task", headers, b"a=3")[1]["task_id"]

    assert routes("download_container", headers, b"no JSON") == (201, b"a=1")
    with routes.http.post("/get_file", headers=headers) as answer:
        assert (answer.status_code, answer.data) == (200, b"a=2")
        assert answer.headers["Content-Disposition"] == "attachment; filename=f.txt"
    assert routes.server.tasks[task].data == b"a=3"


def test_container_download(routes):
    name = {"container-name": "adder"}
    assert routes("download_container", name) == NOT_FOUND
    record = pickle.dumps({"filtered_source_code": "cipher text"})
    routes("push", name, b"replaced by the next push")
    routes("push", name, record)
    assert routes("download_container", name) == (201, record)
    assert routes("download_container", name, cspl="sql") == (201, b"cipher text")


def test_a_failed_write_keeps_the_old_value(routes):
    assert routes("get_value", name="v") == NOT_FOUND
    assert routes("set_value", name="v", value=None) == (201, {"status": "ok"})
    with mock.patch("pickle.dump", side_effect=OSError("disk full")):
        assert routes("set_value", name="v", value=2)[0] == 500
    assert routes("get_value", name="v") == (200, {"value": None})
    assert os.listdir("values") == ["v.pickle"]


def test_descriptions(routes):
    assert routes.http.get("/get_descriptions").json == {"descriptions": {}}
    for name, text in [("z/z", "old"), ("a", "é"), ("z/z", "new")]:
        answer = routes("add_description", container_name=name, container_description=text)
        assert answer == (201, {"status": "added"})
    too_deep = nested(1200)
    assert routes("add_description", container_name="a", container_description=too_deep)[0] == 500

    expected = {"z/z": {"description": "new"}, "a": {"description": "é"}}
    assert repr(routes("get_descriptions")) == repr((200, {"descriptions": expected}))
