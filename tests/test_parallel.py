import multiprocessing
import os
import signal
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from kestro import ParallelTask
from support import PATIENCE_SECONDS, run_python, wait_until

pytestmark = pytest.mark.usefixtures("start_method")

WAIT_FOR_GATE = """
import os, time
open("started", "w").close()
for _ in range(5000):
    if os.path.exists("gate"):
        break
    time.sleep(0.02)
"""


@pytest.fixture
def launch(offline):
    def launch(code, **options):
        offline.container(code=code, func_name="f", args=("stored",))
        return ParallelTask("f", offline, **options)

    return launch


def test_life_of_a_task(launch):
    task = launch(WAIT_FOR_GATE + "def f(*args, x): return args, x, os.getpid()", kwargs={"x": 1})
    assert (task.get_result(), task.get_result(0.1)) == (None, None)
    assert (task.wait_for_completion(0.1), task.is_finished()) == (False, False)
    assert repr(task) == "ParallelTask(container='f', status='running')"

    Path("gate").touch()
    wait_until(task.is_finished)
    assert task.get_result() == task.get_result() == ((), 1, task.process.pid)
    assert (task.wait_for_completion(), task.is_alive, task.kill()) == (True, False, False)
    assert repr(task) == "ParallelTask(container='f', status='finished')"
    with pytest.raises(AttributeError, match="'is_alive' of 'ParallelTask' object has no setter"):
        task.is_alive = True


@pytest.mark.parametrize(
    ("body", "result"),
    [("1 / 0", "division by zero"), ("return None", None), ("import os; os._exit(3)", None)],
)
def test_failures_and_silence_are_results(launch, body, result):
    task = launch(f"def f(): {body}")
    assert task.wait_for_completion()
    assert task.get_result(float("inf")) == result


@pytest.mark.parametrize(
    ("code", "text"),
    [
        ("import threading; f = threading.Lock", "cannot pickle"),
        ("class f:\n  def __reduce__(self): return int, ('bad',)", "invalid literal"),
    ],
    ids=["sending", "receiving"],
)
def test_a_result_that_cannot_travel_raises(launch, code, text):
    task = launch(code)
    for timeout in (PATIENCE_SECONDS, None):
        with pytest.raises(RuntimeError, match=text):
            task.get_result(timeout)


@pytest.mark.parametrize("timeout", [None, PATIENCE_SECONDS])
def test_waiting_for_a_large_result(launch, timeout):
    task = launch("f = bytes", args=(50_000_000,))
    assert task.wait_for_completion(timeout)
    assert task.get_result() == bytes(50_000_000)


def test_a_callers_own_exception_costs_no_result(launch):
    def time_is_up(frame, event, argument):
        if event == "call" and frame.f_code.co_name == "poll" and next(polls, None) is None:
            raise TimeoutError  # As the handler of an alarm would. That also ends the profiling.

    task = launch("f = bytes", args=(5_000_000,))
    wait_until(task.is_finished)
    polls = iter(range(5))  # Some of the message is read, and far from all.
    sys.setprofile(time_is_up)
    assert task.wait_for_completion(PATIENCE_SECONDS) is False
    sys.setprofile(time_is_up)
    with pytest.raises(TimeoutError):
        task.get_result(PATIENCE_SECONDS)
    assert task.get_result() == bytes(5_000_000)


def test_every_thread_that_asks_gets_the_result(launch):
    for _ in range(5):
        task = launch("f = bytes", args=(1_000_000,))
        with ThreadPoolExecutor() as pool:
            waiters = [pool.submit(task.wait_for_completion) for _ in range(3)]
            results = list(pool.map(task.get_result, [PATIENCE_SECONDS] * 3))
        assert all(waiter.result() for waiter in waiters)
        assert results == [bytes(1_000_000)] * 3


@pytest.mark.parametrize(("code", "result"), [("f = int", 0), ("import os; os._exit(3)", None)])
def test_the_result_outlives_the_process_object(launch, code, result):
    task = launch(code)
    task.process.join()
    task.process.close()
    assert task.get_result(PATIENCE_SECONDS) == result


def test_a_program_ends_without_fetching_its_results(offline):
    code = "def f(name):\n  open(name, 'w').close()\n  return bytes(1_000_000)"
    offline.container(code=code, func_name="f")
    run_python(f"""
        import kestro, multiprocessing
        multiprocessing.set_start_method({multiprocessing.get_start_method()!r})
        held = kestro.ParallelTask("f", kestro.Kestro(), ("held",))
        kestro.ParallelTask("f", kestro.Kestro(), ("dropped",))
    """)
    assert {"held", "dropped"} <= set(os.listdir())


def test_kill_ends_a_child_that_ignores_sigterm(launch):
    task = launch("import signal; signal.signal(signal.SIGTERM, signal.SIG_IGN)" + WAIT_FOR_GATE)
    wait_until(Path("started").exists)
    assert (task.kill(), task.is_finished(), task.wait_for_completion()) == (True, True, True)
    assert task.process.exitcode == -signal.SIGKILL


@pytest.mark.parametrize(
    "end", [ParallelTask.kill, lambda task: os.kill(task.process.pid, signal.SIGKILL)]
)
def test_half_a_message_reads_as_none(launch, end):
    task = launch("f = bytes", args=(5_000_000,))
    wait_until(task.is_finished)
    sibling = launch(WAIT_FOR_GATE)  # A forked one holds the first task's pipe open.
    end(task)
    assert (task.get_result(1), task.get_result()) == (None, None)
    assert sibling.kill()
