"""What a user gets from pip and from make."""

import subprocess
import venv

import pytest

from support import PROJECT, WHEEL, run_python


def install(*arguments):
    venv.create("environment", with_pip=True)
    subprocess.run(["environment/bin/pip", "install", "--quiet", *arguments], check=True)
    return "environment/bin/python"


def test_the_wheel_alone_is_enough():
    code = "import kestro, importlib.metadata as m; print(m.metadata('kestro')['Requires-Python'])"
    assert run_python(code, python=install(WHEEL)) == "==3.12.*\n"


@pytest.mark.from_source
@pytest.mark.timeout(900)
def test_pip_builds_from_source():
    run_python("import kestro", python=install(PROJECT))


@pytest.mark.parametrize(
    ("setting", "advice"), [("PYTHON=absent", "Python 3.12"), ("CXX=absent", "compiler")]
)
def test_a_missing_prerequisite_is_named(setting, advice):
    done = subprocess.run(
        ["make", "-C", PROJECT, "prerequisites", setting], capture_output=True, text=True
    )
    assert done.returncode != 0
    [line] = [line for line in done.stderr.splitlines() if not line.startswith("make")]
    assert advice in line
