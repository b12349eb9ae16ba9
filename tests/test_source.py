"""The decorator filter, nested definitions and include directives."""

import ast
import inspect
import re
from pathlib import Path

import pytest

import kestro
from support import stored_source


def filtered(client, code):
    return stored_source(client.container(code=code, container_path="c"))


@pytest.mark.parametrize(
    ("code", "expected"),
    [
        ("", ""),
        ("@a\r\ndef f():\r\n\r  pass\n\n", "def f():\n\n  pass\n"),
        ("@a(1,\n  ')',  # (\n)\n# note\n@b \\\n  .c\nclass C: ...", "# note\nclass C: ..."),
        ("  @a\n  def f():\n    @b\n    def g(): ...", "  def f():\n    @b\n    def g(): ..."),
        ("# note\n\t@a\n\tdef f(): ...", "# note\n\tdef f(): ..."),
        ("x = 1\n\f@a\ndef f(): ...", "x = 1\ndef f(): ..."),
        ("@a(\ndef f(): ...", "@a(\ndef f(): ..."),
    ],
)
def test_outermost_decorators_go_whole(offline, code, expected):
    assert filtered(offline, code) == expected


@pytest.mark.parametrize(
    "code",
    [
        "x = (a\n@ b)",
        "x = a \\\n@ b",
        'x = """\\"""\n@text"""',
        "x = r'''\\\\''', 'a\\\n@text'",
        "x = 'a\f@b\u2028@c\x85\ud800'",
        "x = 1  # it's (open",
        "x = f'{d['(']}' f'{{(' F'{n:#x} {s:'>{w}}' rf'\\{d['[']}'",
        "x = f'{a  # }'\n@ b}'",
        'x = f"""{"""\n@text"""}\n@text"""',
        "x = f'\\N{EM DASH} {(lambda: '{')()}' if'{' else 0",
        "$extens(\"x')",
        "x = [$extens('it's (a\"),\n]",
        "x = 'never closed",
        "x = )",
    ],
    ids=ascii,
)
def test_everything_else_stays_and_hides_no_later_decorator(offline, code):
    assert filtered(offline, f"{code}\n@a\ndef f(): ...") == f"{code}\ndef f(): ..."


@pytest.mark.parametrize("name", ["typing", "dataclasses", "contextlib", "ipaddress", "tokenize"])
def test_filter_agrees_with_the_parser_on_real_code(offline, name):
    code = inspect.getsource(__import__(name))
    expected = ast.parse(code)
    for statement in expected.body:
        statement.decorator_list = []
    assert ast.dump(ast.parse(filtered(offline, code))) == ast.dump(expected)


def test_a_nested_definition_computes_what_it_did(offline):
    def nested():
        from dataclasses import dataclass

        @dataclass
        class Point:
            x: int

        text = """one
            @two
three"""
        return Point(1).x, text

    offline.container(func=nested)
    assert offline.run("nested", use_vars=True) == nested()


def test_errors_in_indented_code_name_its_own_lines(offline):
    offline.container(code="\n    def f():\n# note\n        return (]", container_path="c")
    assert offline.run("c").endswith("(<string>, line 4)")


@pytest.mark.parametrize(
    ("code", "expected"),
    [
        ("$extens('two')", "A\nB\\1"),
        ("x\n  $extens(\"two')\ny", "x\n  A\n\n  B\\1\ny"),
        ("#$extens('two') $extens('again')", "#A\nB\\1 $extens('two')"),
        ("x\n $extens('empty')y", "xy"),
        ("$extens( 'two')\n$extens('')", "$extens( 'two')\n$extens('')"),
    ],
)
def test_extens(code, expected):
    Path("two").write_bytes(b"A\r\nB\\1\r\n")
    Path("again").write_text("$extens('two')")
    Path("empty").touch()
    assert kestro.extens(code) == expected


def test_includes_are_read_when_the_container_runs(offline):
    offline.container(code="  def f():\n    #$extens('body')\n    return x", func_name="f")
    assert re.search("No such file.*'body'", offline.run("f"))
    Path("body").write_text("x = 'é'\nx *= 2\n")
    assert offline.run("f", use_vars=True) == "éé"
    offline.container(code="  def f():\n    return x\n#$extens('body')", func_name="f")
    assert offline.run("f", use_vars=True) == "éé"
