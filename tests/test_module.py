"""Loading the module, and its functions and classes passing for ordinary ones."""

import functools
import inspect
import os
import pickle
import pydoc
import subprocess
import traceback
import types
from unittest import mock

import pytest

import aes_crypto
import kestro
from support import run_python


@pytest.mark.parametrize("module", [kestro, aes_crypto], ids=lambda module: module.__name__)
def test_exports_only_its_init_function(module):
    listing = subprocess.check_output(["nm", "-D", "--defined-only", module.__file__], text=True)
    assert listing.split()[2::3] == [f"PyInit_{module.__name__}"]


def test_import_has_no_side_effects():
    code = "import kestro, sys, threading as t; print(t.active_count(), 'asyncio' in sys.modules)"
    assert run_python(code) == "1 False\n"
    assert os.listdir() == []


@pytest.mark.parametrize(
    ("sabotage", "message"),
    [
        ("aes_crypto=None", "ModuleNotFoundError: import of aes_crypto halted"),
        ("aes_crypto=None, requests=None", "ModuleNotFoundError: import of requests halted"),
        ("aes_crypto=sys", "ImportError: cannot import name 'AESCrypto' from 'aes_crypto'"),
        ("venv=None", "ModuleNotFoundError: import of venv halted"),
    ],
)
def test_failed_import_leaves_nothing_and_can_be_repeated(sabotage, message):
    output = run_python(f"""
        import sys
        sabotage = dict({sabotage})
        sys.modules.update(sabotage)
        try:
            import kestro
        except ImportError as error:
            print(f"{{type(error).__name__}}: {{error}}")
        assert "kestro" not in sys.modules
        for name in sabotage:
            del sys.modules[name]
        import kestro
        assert kestro.APIController("a/").base_url == "a"
    """)
    assert output.startswith(message)


def test_functions_are_ordinary_functions():
    run = kestro.APIController.run
    assert isinstance(run, types.FunctionType)
    assert (run.__module__, run.__qualname__, run.__doc__) == ("kestro", "APIController.run", None)
    assert run.__defaults__ == ("POST", None, None, None, None, None, True, 3600)
    assert run.__annotations__["params"] == dict | None
    assert inspect.signature(functools.wraps(run)(lambda: None)) == inspect.signature(run)
    assert pickle.loads(pickle.dumps(run)) is run
    assert "add_method(self, func, route: str" in pydoc.plain(pydoc.render_doc(kestro.Service))
    with pytest.raises(TypeError, match=r"APIController.run\(\) missing 1 required .*method_name"):
        run(None)


def test_classes_are_plain_classes():
    class Versioned(kestro.APIController):
        def __init__(self, url):
            super().__init__(url + "/v2/")

    assert type(kestro.APIController) is type
    assert kestro.APIController.__bases__ == (object,)
    assert vars(Versioned("http://a")) == {"base_url": "http://a/v2"}
    assert pickle.loads(pickle.dumps(kestro.APIController("http://a"))).base_url == "http://a"


@pytest.mark.parametrize("error", [ValueError("\ud800"), KeyboardInterrupt(), SystemExit(3)])
def test_exceptions_cross_unchanged(error):
    def culprit(*args, **kwargs):
        raise error

    with mock.patch("kestro.urljoin", culprit), pytest.raises(type(error)) as caught:
        kestro.APIController("http://a").run("route")
    assert caught.value is error
    assert [frame.name for frame in traceback.extract_tb(caught.tb)][-2:] == ["run", "culprit"]


def test_process_exits_cleanly_with_daemon_threads_inside_the_module():
    for _ in range(8):
        run_python("""
            import kestro, threading, time
            inside = threading.Semaphore(0)

            def request(*args, **kwargs):
                inside.release()
                while True:
                    time.sleep(0.0001)

            kestro.requests.request = request
            for _ in range(4):
                run = kestro.APIController("http://a").run
                threading.Thread(target=run, args=["route"], daemon=True).start()
                inside.acquire()
        """)
