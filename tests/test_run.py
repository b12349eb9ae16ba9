"""Running a container in this process."""

from asyncio import CancelledError
from pathlib import Path

import pytest

from support import read_record


def echo(a=1, b=2, *rest, **more):
    return a, b, rest, more


@pytest.mark.parametrize(
    ("stored", "given", "expected"),
    [
        (None, {}, (1, 2, (), {})),
        ((5,), {}, (5, 2, (), {})),
        ((5, 6, 7), {}, (5, 6, (7,), {})),
        ((5, 6), dict(args=()), (1, 2, (), {})),
        (None, dict(args=range(8, 10)), (8, 9, (), {})),
        ((5,), dict(kwargs={"c": 3}), (5, 2, (), {"c": 3})),
        ((5,), dict(kwargs={"a": 3}), "echo() got multiple values for argument 'a'"),
    ],
)
def test_given_arguments_replace_stored_ones(offline, stored, given, expected):
    record = read_record(offline.container(func=echo, args=stored))
    assert offline.run(data=record, use_vars=True, **given) == expected
    assert record["kwargs"] == {"a": 1, "b": 2}


@pytest.mark.parametrize(
    "code",
    [
        "def f(a=0, b=0): return a, b",
        "def f(a=0, /, b=0): return a, b",
        "import functools\nf = functools.cache(lambda a=0, b=0: (a, b))",
        "class f(tuple):\n  def __new__(cls, a=0, b=0): return a, b",
    ],
)
def test_stored_keywords_give_way_to_positions_in_any_callable(offline, code):
    offline.container(code=code, func_name="f", kwargs={"a": 1, "b": 2})
    assert offline.run("f", use_vars=True, args=iter([9])) == (9, 2)


def test_positional_only_defaults_are_not_passed_by_name(offline):
    def power(base, exponent=2, /):
        return base**exponent

    offline.container(func=power, args=(3,))
    assert offline.run("power", use_vars=True) == 9
    offline.container(code="def f(a=0, b=0, /): return a, b", func_name="f", kwargs=dict(b=2, a=1))
    assert offline.run("f", use_vars=True) == (1, 2)


def test_logs(offline):
    path = offline.container(func=echo, args=(5,))
    assert offline.run("echo")(7)[0] == 7
    result = offline.run("echo", use_vars=True)
    offline.run("echo", use_vars=True, args=5)
    assert offline.logs == [path, path, {"Input": [(5,), {"b": 2}]}, {"Output": result}, path]


def test_only_a_namespace_that_is_not_empty_is_shared(offline):
    offline.container(code="def f(): return 1\ndef g(): return known", func_name="f")
    empty, shared = {}, {"known": 2}
    assert offline.run("f", True, "", set_globals=empty) == 1
    assert offline.run("f", True, "g", set_globals=shared) == 2
    assert (empty, "f" in shared) == ({}, True)


def test_a_given_record_is_deciphered_in_place(offline):
    record = read_record(offline.container(code="f = int", func_name="f"))
    del record["cspl"]
    assert offline.run(data=record, isolated=True) is int
    assert (record["cspl"], record["filtered_source_code"]) == ("fython", "f = int")


def test_other_kinds_of_source_go_to_exec_func(offline):
    offline.container(code="  $extens('x')", container_path="c", cspl_type="sql")
    assert offline.run("c") == "  $extens('x')"
    assert offline.run("c", exec_func=len) == 14
    assert offline.logs[-1] == {"Output": 14}


@pytest.mark.parametrize(
    ("code", "options", "text"),
    [
        ("", dict(container_path=None), "Provide container_path or raw data."),
        ("", dict(container_path=None, target="all"), "A remote run needs a container_path."),
        ("", dict(data={}), "'filtered_source_code'"),
        ("", dict(pin="other"), "cannot decrypt: wrong pass phrase, or the text was altered"),
        ("", {}, "'f'"),
        ("f = 1", {}, "Object inside container is not callable."),
        ("f = dict", dict(kwargs=[("a", 1)]), "kwargs must be a mapping, not list"),
        ("def f(): 1 / 0", {}, "division by zero"),
        ("def f(): assert False", {}, "AssertionError"),
        ("class Mute(Exception): __str__ = None\nraise Mute", {}, "Mute"),
    ],
)
def test_errors_are_printed_and_returned(offline, capsys, code, options, text):
    offline.container(code=code, func_name="f")
    assert offline.run(**{"container_path": "f", "use_vars": True, **options}) == text
    assert capsys.readouterr().out == text + "\n"


def test_an_error_that_the_console_cannot_show_is_still_returned(offline, capsys):
    offline.container(code=r"raise ValueError('\ud800')", func_name="f")
    assert offline.run("f") == "\ud800"
    assert capsys.readouterr().out == "\\ud800\n"


@pytest.mark.parametrize("request_to_stop", [KeyboardInterrupt, SystemExit, CancelledError])
def test_requests_to_stop_pass_through(offline, request_to_stop):
    offline.container(code="raise error", func_name="f")
    with pytest.raises(request_to_stop):
        offline.run("f", set_globals={"error": request_to_stop})


def test_a_damaged_file_is_an_error_text(offline):
    Path("containers_folder/c").touch()
    assert offline.run("c") == "Ran out of input"
