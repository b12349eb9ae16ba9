"""What goes into a container, and the store that keeps it."""

import collections
import os
import threading
from pathlib import Path

import pytest

import kestro
from support import offline_client, read_record, stored_source


def add(a, b=2):
    return a + b


def test_create_packages_the_call_instead_of_running_it(offline, capsys):
    @offline.create()
    def scale(a, b=2, *, c=3):
        """Never runs here."""
        raise AssertionError

    assert (scale.__name__, scale.__doc__) == ("scale", "Never runs here.")
    scale(0)
    assert scale(1, b=5) == "containers_folder/scale"
    assert capsys.readouterr().out == "Container stored: containers_folder/scale\n" * 2

    schema = {"type": "object", "properties": {"b": {"type": "integer"}}, "required": ["b"]}
    assert list(read_record("containers_folder/scale").items())[1:] == [
        ("func_name", "scale"),
        ("args", (1,)),
        ("kwargs", {"b": 2}),
        ("cspl", "fython"),
        ("response_format", {"type": "json_object", "schema": schema}),
    ]
    assert stored_source("containers_folder/scale").startswith("    def scale(")
    assert b"Never runs" not in Path("containers_folder/scale").read_bytes()


def test_schema_goes_by_exact_type(offline):
    values = [True, 3, 2.5, "", [], {}, None, (), collections.OrderedDict()]
    kwargs = dict(zip("zyxwvutsr", values, strict=True))
    offline.container(code="", container_path="c", kwargs=kwargs)
    schema = offline.get_response_format("c")["schema"]
    words = " ".join(member["type"] for member in schema["properties"].values())
    assert words == "boolean integer number string array object null string string"
    assert schema["required"] == list(kwargs)


@pytest.mark.parametrize(
    ("options", "source", "name", "kwargs"),
    [
        (dict(func=add, kwargs={"x": 1}), "def add(a, b=2):\n    return a + b", "add", {"b": 2}),
        (dict(func=add, cspl_type="sql"), "@raw\r\n1\n", "given", {"b": 2}),
        (dict(kwargs={"x": 1}), "1", "given", {"x": 1}),
        (dict(), "1", "given", {}),
    ],
)
def test_container(offline, capsys, options, source, name, kwargs):
    path = offline.container(code="@raw\r\n1\n", func_name="given", **options)
    record = read_record(path)
    assert (path, stored_source(path)) == (f"containers_folder/{name}", source)
    assert (record["func_name"], record["args"], record["kwargs"]) == (name, None, kwargs)
    assert capsys.readouterr().out == ""


def test_container_needs_a_source_and_a_name(offline):
    for options in ({}, dict(func=add, cspl_type="sql")):
        with pytest.raises(ValueError, match=r"^Either func or raw code must be supplied\.$"):
            offline.container(**options)
    with pytest.raises(TypeError):
        offline.container(code="")
    assert os.listdir("containers_folder") == []


def test_names_with_and_without_directories():
    client = offline_client(save_directory="")
    assert client.container(func=add) == "add"
    assert client.container(func=add, container_path="a/b/c") == "a/b/c"
    assert client.run("a/b/c")(1) == 3


def test_a_failed_write_keeps_the_earlier_file(offline):
    path = offline.container(func=add, args=(1,))
    offline.add_description("add", "adds")
    with pytest.raises(TypeError):
        offline.container(func=add, args=(bytes(200_000), threading.Lock()))
    with pytest.raises(TypeError):
        offline.add_description("add", {"a set"})
    assert "cannot pickle" in offline.run("add", target="all", args=(threading.Lock(),))

    assert read_record(path)["args"] == (1,)
    assert offline.get_descriptions() == {"add": {"description": "adds"}}
    assert sorted(os.listdir("containers_folder")) == ["add", "containers.json"]


def test_a_private_file_stays_private(offline):
    path = Path(offline.container(func=add))
    path.chmod(0o600)
    offline.container(func=add)
    assert path.stat().st_mode & 0o777 == 0o600


def test_writes_go_through_links(server):
    links = [Path("device.txt"), Path("containers_folder/add"), Path("copy")]
    links.append(server.directory / "containers/_state.pickle")
    Path("containers_folder").mkdir()
    Path("volume").mkdir()
    for link in links:
        link.symlink_to(os.path.relpath(Path("volume", link.name), link.parent))

    client = kestro.Kestro(server.url)
    for number in range(2):  # At first the links dangle.
        client.container(func=add, args=(number,), push=True)
        client.download_container("add", "copy")
    with pytest.raises(TypeError):
        client.container(func=add, args=(threading.Lock(),))
    assert read_record("volume/add")["args"] == read_record("volume/copy")["args"] == (1,)
    assert list(read_record("volume/_state.pickle")[0]) == [Path("volume/device.txt").read_text()]

    Path("loop").symlink_to("loop")
    with pytest.raises(OSError, match="levels of symbolic links"):
        client.download_container("add", "loop")
    assert all(link.is_symlink() for link in links)


def test_local_descriptions(offline):
    assert offline.get_descriptions() == {}
    assert os.listdir("containers_folder") == []
    for name, text in [("z", "old"), ("a", "é"), ("z", "new")]:
        assert offline.add_description(name, text) == "Description added"
    stored = Path("containers_folder/containers.json").read_text()
    assert stored == r'{"z": {"description": "new"}, "a": {"description": "\u00e9"}}'


def test_readers_return_errors_as_text(offline):
    record = read_record(offline.container(func=add))
    assert offline.get_source("add") == record["filtered_source_code"]
    assert offline.get_source("absent", data=record) == record["filtered_source_code"]
    assert "No such file" in offline.get_source("absent")
    assert "NoneType" in offline.get_source()
    assert offline.get_response_format(data={}) == "'response_format'"


def test_remove_container(offline, capsys):
    path = Path(offline.container(func=add, container_path="sub/add"))
    offline.add_description("sub/add", "adds")
    assert offline.remove_container("sub/add", local=False) is False
    assert path.exists()
    for _ in range(2):
        assert offline.remove_container("sub/add") is True
    assert (path.exists(), offline.get_descriptions()) == (False, {})
    assert offline.remove_container("sub") is False
    assert capsys.readouterr().out.startswith("ERROR:::   [Errno")


def test_containers_and_descriptions_on_the_server(client, capsys):
    client.container(func=add, container_path="sub/adder", push=True)
    assert client.run("adder", use_vars=True, args=(1,)) == 3
    assert client.run("absent") == "Container not found on server."
    assert capsys.readouterr().out.splitlines() == [
        "Container not found locally, downloading …",
        "Container downloaded: containers_folder/adder",
        "Container not found locally, downloading …",
        "Container not found on server.",
    ]
    assert sorted(os.listdir("containers_folder")) == ["adder", "sub"]

    assert client.add_description("adder", "adds", local=False) == "added"
    assert client.get_descriptions(local=False) == {"adder": {"description": "adds"}}
    assert client.get_descriptions() == {}


def test_a_download_into_a_pipe_does_not_replace_it(client):
    content = Path(client.container(func=add, push=True)).read_bytes()
    os.mkfifo("pipe")
    with open(os.open("pipe", os.O_RDONLY | os.O_NONBLOCK), "rb") as pipe:
        client.download_container("add", "pipe")
        assert pipe.read() == content
