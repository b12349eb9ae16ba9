"""The client's identity and its one-request calls, against a real server."""

import os
from pathlib import Path
from unittest import mock

import pytest
import requests

import kestro
from support import Routes


def test_a_directory_registers_once(server):
    first = kestro.Kestro(server.url, "laptop", "a/b/c")
    assert Path("device.txt").read_text() == first.device_name
    assert Path("a/b/c").is_dir()
    assert kestro.Kestro(server.url).device_name == first.device_name

    devices = Routes(storage_dir=server.directory / "containers").server.devices
    assert {name: device.description for name, device in devices.items()} == {
        first.device_name: "laptop"
    }


@pytest.mark.parametrize(("stored", "name"), [(" é\u2003\n", "é"), ("", "")])
def test_a_stored_name_needs_no_server(stored, name):
    Path("device.txt").write_text(stored)
    client = kestro.Kestro("not a URL", save_directory=None)
    assert (client.device_name, client.save_directory) == (name, "")
    assert os.listdir() == ["device.txt"]


def test_a_failed_registration_leaves_no_identity(port):
    with pytest.raises(requests.ConnectionError):
        kestro.Kestro(f"http://127.0.0.1:{port}")
    with mock.patch("kestro.APIController.run", return_value=None), pytest.raises(TypeError):
        kestro.Kestro()
    assert os.listdir() == ["containers_folder"]


def test_group_calls_print_the_outcome(client, capsys):
    client.add_to_group("gpu")
    client.group_create("gpu")
    client.group_create("gpu")
    client.add_to_group("gpu")
    client.group_remove("gpu")
    assert capsys.readouterr().out.split() == ["None", "created", "None", "added", "removed"]


def test_task_calls(server, client):
    headers = {"device": client.device_name, "target": "all"}
    task_id = server.post("add_task", headers, b"payload").json()["task_id"]
    assert client.get_tasks() == {task_id: "created"}
    assert client.upload_result(task_id, "too early") is None
    assert client.find_task() is None
    assert client.find_task("public") == task_id
    assert client.get_result(task_id) is None
    assert client.upload_result(task_id, "") == "empty result"
    assert client.upload_result(task_id, (1, 2)) == "completed"
    assert (client.get_status(task_id), client.get_result(task_id)) == ("completed", [1, 2])
    assert client.get_status("no such task") is None


def test_values_keep_their_identity_and_order(client):
    value = {"z": 10**400, "a": ["\ud800", "\0", -0.5, True, None], "m": {}}
    assert client.set_value(5, value) == "ok"
    assert repr(client.get_value("5")) == repr(value)
    assert client.get_value("absent") is None
    assert client.set_value("../escape", 1) is None


@pytest.mark.parametrize("content", [bytes(range(256)), b""], ids=["bytes", "empty"])
def test_files_and_binaries(client, capsys, content):
    Path("source").write_bytes(content)
    assert client.set_file("from file", "source") == "saved"
    assert client.set_binary("from bytes", content) == "saved"
    assert client.get_binary("from file", "ignored") == content
    client.get_file("from bytes", "copy")
    assert Path("copy").read_bytes() == content

    client.get_file("absent", "ignored")
    assert client.get_binary("absent", "ignored") is None
    assert not Path("ignored").exists()
    assert capsys.readouterr().out.splitlines() == [
        "File from bytes saved to copy",
        "File not found on the server.",
        "Binary not found on the server.",
    ]
