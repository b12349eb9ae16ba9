"""The README's Python runs as printed, on a free port."""

import re
import shutil
import subprocess
import sys
from pathlib import Path

from support import PROJECT, WHEEL


def test_snippets_print_what_their_comments_say(start, port):
    readme = (PROJECT / "README.md").read_text().replace("9000", str(port))
    server, worker, *sender = re.findall(r"```python\n(.*?)```", readme, re.DOTALL)
    start("server", server).wait_for_port(port)
    start("worker", worker)
    shutil.copy(WHEEL, ".")
    code = "\n".join(sender)
    Path("sender.py").write_text(code)

    output = subprocess.check_output([sys.executable, "sender.py"], text=True).splitlines()
    promised = re.findall(r"^print\(.*\)  # (.*)", code, re.MULTILINE)
    assert promised
    assert [line for line in output if line in promised] == promised
