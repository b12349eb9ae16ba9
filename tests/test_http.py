"""APIController against a Service, over real HTTP."""

from pathlib import Path

import pytest
import requests

import kestro
from support import Program, reserved_port

JSON = "application/json; charset=UTF-8"


@pytest.fixture(scope="module")
def url(tmp_path_factory):
    with reserved_port() as port:
        program = Program(
            tmp_path_factory.mktemp("echo"),
            f"""
            from flask import request

            def echo(path):
                body = request.get_data(as_text=True)
                return dict(path=path, body=body, headers=dict(request.headers)), 404

            def page():
                return "no JSON"

            service = kestro.Service(port="{port}", host="127.0.0.1")
            service.add_method(echo, "/<path:path>")
            service.add_method(page, "/page", methods=iter(["PUT"]))
            service.run()
            """,
        )
        try:
            program.wait_for_port(port)
            yield f"http://127.0.0.1:{port}"
        finally:
            program.kill()


@pytest.mark.parametrize(
    ("suffix", "route", "path"),
    [("", "a", "a"), ("///", "a", "a"), ("/base", "a", "base/a"), ("/base", "/a", "a")],
)
def test_route_is_resolved_against_the_base_url(url, suffix, route, path):
    assert kestro.APIController(url + suffix).run(route, json_key="path") == path


@pytest.mark.parametrize(
    ("arguments", "body"),
    [
        ({}, "{}"),
        ({"params": {"b": 1, "a": (2,)}}, '{"b": 1, "a": [2]}'),
        ({"params": {"a": 1}, "data": b"raw"}, "raw"),
        ({"params": {"a": 1}, "data": b""}, '{"a": 1}'),
        ({"data": b""}, ""),
        ({"data": b"raw", "file_path": "full"}, "from the file"),
        ({"data": b"raw", "file_path": "empty"}, ""),
    ],
)
def test_body(url, arguments, body):
    Path("full").write_text("from the file")
    Path("empty").touch()
    assert kestro.APIController(url).run("echo", json_key="body", **arguments) == body


def test_default_headers_fill_the_callers_map_unless_it_is_empty(url):
    controller = kestro.APIController(url)
    empty, own = {}, {"Content-Type": "text/plain"}
    sent = controller.run("echo", headers=empty, json_key="headers")
    assert (sent["Content-Type"], sent["Accept"], empty) == (JSON, JSON, {})
    sent = controller.run("echo", headers=own, json_key="headers")
    assert own == {"Content-Type": "text/plain", "Accept": JSON}
    assert own.items() <= sent.items()


def test_answer_selection_ignores_the_status(url):
    controller = kestro.APIController(url)
    assert controller.run("echo").status_code == 404
    assert controller.run("echo", "GET", json_key="all").keys() == {"path", "body", "headers"}
    assert controller.run("echo", json_key="absent") is None
    with pytest.raises(requests.JSONDecodeError):
        controller.run("page", "PUT", json_key="all")


def test_failures_reach_the_caller(port):
    controller = kestro.APIController(f"http://127.0.0.1:{port}")
    with pytest.raises(FileNotFoundError):
        controller.run("echo", file_path="absent")
    with pytest.raises(requests.ConnectionError):
        controller.run("echo")


def test_service_is_open_to_every_origin(url):
    answer = requests.get(f"{url}/echo", headers={"Origin": "https://elsewhere.example"})
    assert answer.headers["Access-Control-Allow-Origin"] == "https://elsewhere.example"
