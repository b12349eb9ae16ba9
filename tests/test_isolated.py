"""Isolated runs, in real environments made by real pip."""

import contextlib
import itertools
import os
import shutil
import signal
import sys
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from unittest import mock

import pytest

import kestro
from support import WHEEL, offline_client, wait_until

# One process runs them all, so that the environment is made once.
pytestmark = pytest.mark.xdist_group("isolated")

ENVIRONMENT = Path("containers_folder/venvs/venv_f")


@pytest.fixture(autouse=True)
def temporary(tmp_path, monkeypatch):
    """The temporary directory of this test and of its children, which they must leave empty."""
    directory = tmp_path / "temporary"
    directory.mkdir()
    monkeypatch.setenv("TMPDIR", str(directory))
    monkeypatch.setattr(tempfile, "tempdir", None)
    yield directory
    assert os.listdir(directory) == []
    assert os.environ["TMPDIR"] == str(directory)


@pytest.fixture(scope="module")
def shared_environment(tmp_path_factory):
    with pytest.MonkeyPatch.context() as patch:
        patch.chdir(tmp_path_factory.mktemp("shared"))
        shutil.copy(WHEEL, ".")
        return Path(offline_client().create_venv("f")).absolute()


@pytest.fixture
def prepare(shared_environment):
    """prepare(code) gives a client with the container "f" and an environment for it."""

    def prepare(code, **options):
        client = offline_client(**options)
        client.container(code=code, func_name="f")
        environments = Path(client.save_directory, "venvs")
        environments.mkdir()
        (environments / "venv_f").symlink_to(shared_environment)
        return client

    return prepare


def run(client, name="f", **options):
    return client.run(name, **{"use_vars": True, "isolated": True, **options})


def processes_left():
    """The command lines of the other processes that work in this test's directory, or below it."""
    found = []
    for process in Path("/proc").glob("[0-9]*"):
        with contextlib.suppress(OSError):
            here = (process / "cwd").readlink().is_relative_to(Path.cwd())
            if here and int(process.name) != os.getpid():
                found.append((process / "cmdline").read_bytes())
    return [line for line in found if b"resource_tracker" not in line]


def test_first_runs_at_once_share_one_new_environment(offline, capfd):
    shutil.copy(WHEEL, "containers_folder")
    code = "def f(n):\n  import sys\n  print('unseen')\n  return sys.prefix, n"
    offline.container(code=code, container_path="sub/f.bin", func_name="f")
    tasks = [kestro.ParallelTask("sub/f.bin", offline, (n,), isolated=True) for n in range(2)]
    with ThreadPoolExecutor() as pool:
        results = list(pool.map(lambda n: run(offline, "sub/f.bin", args=(n,)), range(2)))
    assert all(task.wait_for_completion() for task in tasks)

    expected = [(str(ENVIRONMENT.absolute()), n) for n in range(2)]
    assert results == [task.get_result() for task in tasks] == expected
    assert os.listdir(ENVIRONMENT.parent) == ["venv_f"]
    assert capfd.readouterr().out.splitlines() == [
        f"Container environment created at: {ENVIRONMENT}",
        "Installing kestro_v1 in container environment...",
        f"Found kestro_v1 wheel at: {Path('containers_folder', WHEEL.name).absolute()}",
        "Kestro installed successfully in virtual environment",
    ]


@pytest.mark.parametrize(
    ("broken_wheel", "warning"),
    [
        (False, f"Warning: No {WHEEL.name} file found."),
        (True, "Warning: Failed to install kestro:"),
    ],
)
def test_an_environment_without_the_module_stays(offline, capsys, broken_wheel, warning):
    if broken_wheel:
        Path(WHEEL.name).write_text("not a wheel")
        shutil.copy(WHEEL, "containers_folder")  # The working directory comes first.
    offline.container(code="f = int", func_name="f")
    assert offline.create_venv("f") == str(ENVIRONMENT)
    assert warning in capsys.readouterr().out

    result = run(offline)
    assert result.startswith("Isolated execution failed: Traceback")
    assert "No module named 'kestro'" in result
    assert capsys.readouterr().out == result + "\n"


def test_a_failed_creation_is_removed_and_whoever_waited_tries_again(offline):
    attempts = []
    second_is_waiting = threading.Event()

    def create(path, with_pip):
        attempts.append(os.listdir(path))
        Path(path, "half").touch()
        assert offline.create_venv("ready")  # Other environments are not held up.
        second_is_waiting.wait()
        raise OSError("disk full")

    def note_open(path, *args, original=os.open, **options):
        descriptor = original(path, *args, **options)
        if path == str(ENVIRONMENT) and attempts:
            second_is_waiting.set()
        return descriptor

    Path("containers_folder/venvs/venv_ready").mkdir(parents=True)
    with (
        mock.patch("venv.create", create),
        mock.patch("os.open", note_open),
        ThreadPoolExecutor() as pool,
    ):
        first = pool.submit(offline.create_venv, "f")
        wait_until(lambda: attempts)
        second = pool.submit(offline.create_venv, "f")
    assert str(first.exception()) == str(second.exception()) == "disk full"
    assert attempts == [[], []]
    assert not ENVIRONMENT.exists()


def test_awkward_values_reach_the_child_unchanged(prepare):
    awkward = "\"); raise SystemExit #\\\n\r{url}\x85é😀'"
    client = prepare(
        "def f(*args, **kwargs):\n"
        "  from __main__ import isolated_kestro as k\n"
        "  return k.controller.base_url, k.device_description, k.save_directory, args, kwargs",
        url=awkward + "\0\ud800",
        device_description=awkward,
        save_directory=awkward,
    )
    result = run(client, args=(awkward,), kwargs={"k": None})
    assert result == (awkward + "\0\ud800", awkward + "_isolated", awkward, (awkward,), {"k": None})
    assert client.logs[1:] == [{"Input": [(awkward,), {"k": None}]}, {"Output": result}]


def test_the_script_takes_no_module_from_the_temporary_directory(prepare, temporary):
    planted = temporary / "pickle.py"
    planted.write_text("raise SystemExit('planted')")
    assert run(prepare("f = int")) == 0
    planted.unlink()


class Unprintable:
    def __repr__(self):
        raise ValueError("no repr")


@pytest.mark.parametrize(
    ("body", "options", "text"),
    [
        ("import os; os.write(1, b'\\xff'); os.write(2, b'\\xff'); return 'good'", {}, "good"),
        ("1 / 0", {}, "division by zero"),
        ("import os; os.write(2, b'\\xff'); os._exit(1)", {}, "Isolated execution failed: �"),
        ("pass", dict(use_vars=False), "Isolated execution failed: Traceback"),
        ("pass", dict(args=(Unprintable(),)), "no repr"),
    ],
)
def test_outcomes(prepare, body, options, text):
    assert run(prepare(f"def f(): {body}"), **options).startswith(text)


@pytest.mark.usefixtures("start_method")
def test_kill_ends_the_container_and_what_it_started(prepare):
    client = prepare("""
        import signal, subprocess
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        subprocess.run(["sh", "-c", "touch started; sleep 200; true"])
    """)
    task = kestro.ParallelTask("f", client, isolated=True)
    wait_until(Path("started").exists)
    assert task.kill()
    assert processes_left() == []
    assert task.get_result(1) is None


@pytest.mark.usefixtures("start_method")
def test_kill_ends_what_a_finished_container_left_in_the_background(prepare):
    client = prepare("import subprocess\ndef f(): subprocess.Popen(['sleep', '200'])")
    task = kestro.ParallelTask("f", client, isolated=True)
    wait_until(lambda: any(line.startswith(b"sleep") for line in processes_left()))
    wait_until(lambda: not any(b"venv_f" in line for line in processes_left()))
    assert task.kill()
    assert processes_left() == []


@pytest.mark.usefixtures("start_method")
def test_kill_leaves_no_half_made_environment(offline):
    shutil.copy(WHEEL, ".")
    offline.container(code="f = int", func_name="f")
    task = kestro.ParallelTask("f", offline, isolated=True)
    wait_until(lambda: any(ENVIRONMENT.glob("lib/*/site-packages/pip")))
    assert task.kill()
    assert not ENVIRONMENT.exists()
    assert processes_left() == []


@pytest.mark.parametrize("start_method", ["fork"], indirect=True)
def test_no_moment_of_termination_leaves_anything_behind(offline, temporary, start_method):
    def create(path, with_pip):
        Path(path, "bin").mkdir()
        Path(path, "bin/python").symlink_to(shutil.which("false"))

    def run_until_terminated(**options):
        calls = itertools.count()
        sys.setprofile(lambda *_: next(calls) == moment and signal.raise_signal(signal.SIGTERM))
        return kestro.Kestro._run_in_venv(offline, **options)

    offline.container(code="f = int", func_name="f")
    offline._run_in_venv = run_until_terminated
    for moment in range(0, 50_000, 11):
        with mock.patch("venv.create", create):
            task = kestro.ParallelTask("f", offline, isolated=True)
        assert task.wait_for_completion()
        assert os.listdir(temporary) == [], moment
        if ENVIRONMENT.exists():
            assert (ENVIRONMENT / "bin/python").exists(), moment
            shutil.rmtree(ENVIRONMENT)
        if task.process.exitcode == 0:
            break
    assert task.get_result() == "Isolated execution failed: "
    assert moment > 0
