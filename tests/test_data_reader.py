"""The reader of pickles from the network, through the routes that use it."""

import collections
import json
import os
import pickle
from pathlib import Path

import pytest

from support import nested

START = b"\x80\x04"


def record(extra, protocol=4):
    return pickle.dumps({"filtered_source_code": "source", "args": extra}, protocol)


def raw_record(opcodes):
    """A record whose "args" are built by the given opcodes."""
    return START + b"}(\x8c\x14filtered_source_code\x8c\x06source\x8c\x04args" + opcodes + b"u."


def read_source(routes, pickled):
    routes("push", {"container-name": "c"}, pickled)
    return routes("download_container", {"container-name": "c"}, cspl="other")


def read_value(routes, pickled):
    Path("values/v.pickle").write_bytes(pickled)
    return routes("get_value", name="v")


def tuple_in_itself(*padding):
    value = ([], *padding)
    value[0].append(value)
    return value


class MakesDirectory:
    def __reduce__(self):
        return os.mkdir, ("intruder",)


@pytest.mark.parametrize("protocol", [4, 5])
def test_values_are_read_exactly(routes, protocol):
    edges = [2**bits + step for bits in (0, 7, 8, 16, 31, 32, 63, 64, 3000) for step in (-1, 0)]
    words = [str(number) for number in range(300)]
    value = {
        "integers": edges + [-edge for edge in edges],
        "floats": [-0.0, 5e-324, 1.5, float("inf")],
        "texts": ["", "\0", "é😀\ud800", "x" * 256, "y" * 70_000],
        "tuples": [tuple(range(size)) for size in range(6)],
        "shared": [words, words, words[-1]],
        "batches": [list(range(2500)), dict.fromkeys(map(str, range(2001)))],
        "constants": [None, True, False, [1], {"k": 1}],
        "deep": nested(400),
    }
    status, answer = read_value(routes, pickle.dumps(value, protocol))
    assert (status, json.dumps(answer["value"])) == (200, json.dumps(value))


ACCEPTED = {
    "bytes": record([b"", b"x" * 300]),
    "keys of every kind": record({1: 0, 2.5: 0, None: 0, b"k": 0, (1, ("a",)): 0, 10**500: 0}),
    "many number keys": record(dict.fromkeys(range(100_000))),
    "cycles": record([tuple_in_itself(), tuple_in_itself(1, 2, 3)]),
    "much sharing": record(nested(200, lambda value: [value, value])),
    "a million levels": raw_record(b")" + b"\x85" * 1_000_000),
    "eight-byte lengths": raw_record(b"\x8d\1" + bytes(7) + b"a\x8e\1" + bytes(7) + b"b\x86"),
}

COLLIDING = (pickle.dumps(n * (2**61 - 1), 2)[2:-1] + b"N" for n in range(1, 60_000))

REFUSED = {
    "code": record(MakesDirectory()),
    "set": record({1}),
    "frozenset": record(frozenset()),
    "bytearray": record(bytearray(b"a"), 5),
    "subclass": record(collections.OrderedDict()),
    "old protocol": record(1, 2),
    "empty": b"",
    "cut short": record(1)[:-1],
    "huge memo index": START + b"Nr\xff\xff\xff\x0f.",
    "huge length": raw_record(b"\x8e" + b"\xff" * 8),
    "dangling reference": raw_record(b"h\x00"),
    "reaching below a mark": raw_record(b"N(\x85t"),
    "append to a tuple": raw_record(b")Na"),
    "key without value": raw_record(b"}(Nu"),
    "unhashable key": raw_record(b"}]Ns"),
    "repeated key": raw_record(b"}NNsNNs"),
    "deep key": raw_record(b"})" + b"\x85" * 1_000_000 + b"Ns"),
    "exponential key": raw_record(
        b"})" + b"".join(b"\x94h%c\x86" % level for level in range(100)) + b"Ns"
    ),
    "colliding keys": raw_record(b"}(" + b"".join(COLLIDING) + b"u"),
    "not a map": pickle.dumps(["filtered_source_code"]),
    "no source": pickle.dumps({}),
    "source that is no text": pickle.dumps({"filtered_source_code": b"bytes"}),
}


@pytest.mark.parametrize("case", ACCEPTED)
def test_accepts(routes, case):
    assert read_source(routes, ACCEPTED[case]) == (201, b"source")


@pytest.mark.parametrize("case", REFUSED)
def test_refuses(routes, case):
    assert read_source(routes, REFUSED[case])[0] == 500
    assert not Path("intruder").exists()


def test_a_small_file_cannot_become_an_endless_answer(routes):
    assert read_value(routes, pickle.dumps(nested(100, lambda value: [value, value])))[0] == 500
    assert read_value(routes, pickle.dumps(["x" * 500_000] * 250_000))[0] == 500
    assert read_value(routes, pickle.dumps(tuple_in_itself(bytes(4_000_000))))[0] == 500


def test_whatever_set_value_stores_can_be_read(routes):
    value = [{"k" * 20_000: number} for number in range(4_500)]
    assert routes("set_value", name="v", value=value)[0] == 201
    assert routes("get_value", name="v") == (200, {"value": value})
