import multiprocessing

import pytest

import kestro
from support import Program, Routes, Server, offline_client, reserved_port


@pytest.fixture(autouse=True)
def own_directory(tmp_path, monkeypatch):
    """Every test works in an empty directory."""
    (tmp_path / "here").mkdir()
    monkeypatch.chdir(tmp_path / "here")


@pytest.fixture
def port():
    with reserved_port() as port:
        yield port


@pytest.fixture
def start(tmp_path):
    """start(name, code) runs a program until the test ends."""
    programs = []

    def start(name, code):
        programs.append(Program(tmp_path / name, code))
        return programs[-1]

    yield start
    for program in programs:
        program.kill()


@pytest.fixture
def server(tmp_path):
    with reserved_port() as port:
        server = Server(tmp_path / "server", port)
        yield server
        server.kill()


@pytest.fixture
def client(server):
    return kestro.Kestro(server.url)


@pytest.fixture
def routes():
    return Routes()


@pytest.fixture
def offline():
    """A client that has registered long ago and has no server to talk to."""
    return offline_client()


@pytest.fixture(params=["fork", "spawn"])
def start_method(request):
    multiprocessing.set_start_method(request.param, force=True)
    yield
    for child in multiprocessing.active_children():
        child.kill()
    multiprocessing.set_start_method(None, force=True)
