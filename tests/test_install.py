"""What a user gets from pip and from make."""

import subprocess
import venv

import pytest

from support import PROJECT, WHEEL, offline_client, run_python


def install(*arguments):
    venv.create("environment", with_pip=True)
    subprocess.run(["environment/bin/pip", "install", "--quiet", *arguments], check=True)
    return "environment/bin/python"


def test_the_wheel_alone_is_enough():
    code = "import kestro, importlib.metadata as m; print(m.metadata('kestro')['Requires-Python'])"
    assert run_python(code, python=install(WHEEL)) == "==3.12.*\n"


@pytest.mark.from_source
@pytest.mark.timeout(900)
def test_pip_builds_from_source_with_the_two_settings():
    pass_phrase, url = 'it\'s "ours" \\ @é;', "https://hub.example"
    python = install(
        PROJECT,
        f"-Ccmake.define.KESTRO_PASS_PHRASE={pass_phrase}",
        f"-Ccmake.define.KESTRO_DEFAULT_URL={url}",
    )
    client = offline_client()
    code = "k = kestro.Kestro(); k.container(code='f = int', func_name='f'); k.run('f')()"
    assert run_python(f"import kestro; {code}; print(k.controller.base_url)", python) == url + "\n"
    assert client.run("f", pin=pass_phrase) is int
    assert "wrong pass phrase" in client.run("f")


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
