"""Seeded mutations of what the two readers of foreign bytes are fed. `make sanitize` watches."""

import collections
import json
import pickle
import random
from pathlib import Path

import pytest

from aes_crypto import AESCrypto


def mutations(originals, count):
    chance = random.Random(2026)
    for _ in range(count):
        data = bytearray(chance.choice(originals))
        for _ in range(chance.randint(1, 3)):
            start = chance.randrange(len(data) + 1)
            donor = chance.choice(originals)
            graft = donor[chance.randrange(len(donor)) :][: chance.randint(1, 8)]
            insertion = chance.choice([b"", chance.randbytes(1), b"\xff" * 4, b"\0", graft])
            data[start : start + chance.choice([0, 1, 1, 4, len(data)])] = insertion
        yield bytes(data)


def test_the_data_only_reader_refuses_or_agrees_with_pickle(routes):
    shared = [1, "é"]
    values = [
        [None, True, 255, 65535, -1, 2**70, 1.5, "text" * 70],
        {"a": shared, "b": (shared, (), (1,), (1, 2, 3), (1, 2, 3, 4)), "c": {1: {}, 2.5: [0]}},
        {(1, "k"): b"bytes"},
    ]
    routes.server.service.app.logger.disabled = True
    statuses = collections.Counter()
    for data in mutations([pickle.dumps(value) for value in values], 10_000):
        Path("values/v.pickle").write_bytes(data)
        status, answer = routes("get_value", name="v")
        statuses[status] += 1
        if status == 200:
            expected = json.loads(json.dumps(pickle.loads(data)))
            assert json.dumps(answer["value"]) == json.dumps(expected), data
    assert statuses.keys() == {200, 500}


def test_no_mutation_of_a_cipher_text_decrypts():
    cipher = AESCrypto("pass")
    # The nonces differ from run to run, but only the lengths steer the mutations.
    originals = [cipher.encrypt_text("x" * size).encode() for size in (0, 1, 2, 100)]
    for data in mutations(originals, 50_000):
        if data not in originals:
            with pytest.raises(ValueError, match="cannot decrypt"):
                cipher.decrypt_text(data.decode(errors="surrogateescape"))
