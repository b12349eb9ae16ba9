import pytest

from aes_crypto import AESCrypto
from support import run_python


@pytest.mark.parametrize(
    "text",
    ["", "a", "ab", "\0", "two\r\nlines\n", "😀é", "\ud800", "\ud83d\ude00", "x" * 1_000_000],
    ids=lambda text: ascii(text[:12]),
)
def test_every_text_round_trips_as_ascii(text):
    stored = AESCrypto("pass\0\udfff").encrypt_text(text)
    assert stored.isascii()
    assert AESCrypto("pass\0\udfff").decrypt_text(stored) == text


def test_another_process_decrypts_and_no_two_values_are_alike():
    first, second = (AESCrypto("").encrypt_text("secret") for _ in range(2))
    assert first != second
    code = f"import aes_crypto; print(aes_crypto.AESCrypto('').decrypt_text({first!r}))"
    assert run_python(code) == "secret\n"


def test_values_stored_by_earlier_builds_stay_readable():
    stored = "aes1:9THPMWiwYFdbINXne/gyqkB0I2cLOk88IlRCJd4TNN+kGDhIkwI1jg=="
    assert AESCrypto("open sesame").decrypt_text(stored) == "def f(): ..."


def test_wrong_pass_phrase_is_refused_without_being_named():
    stored = AESCrypto("right\0one").encrypt_text("secret")
    with pytest.raises(ValueError, match="wrong pass phrase") as caught:
        AESCrypto("right\0two").decrypt_text(stored)
    assert "right" not in str(caught.value)


def test_altered_and_foreign_texts_are_refused():
    cipher = AESCrypto("pass")
    stored = cipher.encrypt_text("abc")
    # The last digit before "==" has spare bits, which lenient base64 readers overlook.
    assert stored.endswith("==")
    altered = [stored[:i] + chr(ord(c) + 1) + stored[i + 1 :] for i, c in enumerate(stored)]
    cut_short = [stored[:i] for i in range(len(stored))]
    for text in [*altered, *cut_short, stored + "\n", "def f(): ...", "aes1:====", "aes1:\ud800"]:
        with pytest.raises(ValueError, match="cannot decrypt"):
            cipher.decrypt_text(text)


@pytest.mark.parametrize("value", [None, b"bytes", 5])
def test_only_text_is_accepted(value):
    for function in (AESCrypto, AESCrypto("").encrypt_text, AESCrypto("").decrypt_text):
        with pytest.raises(TypeError, match="expected str"):
            function(value)
