#!/usr/bin/env python3
"""The layer checker against what a real compiler wrote: every form of an upward include fails.

Each case compiles one small source of a library (`core` unless the case names another) with
`g++ -MD` in a tree laid out like the project's build, then runs the checker on that build.
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"

HEADERS = {
    "core/text.h": "#pragma once\n",
    "ui/widget.h": "#pragma once\n",
    "ui/widget.hpp": "#pragma once\n",
    "ui/widget.inl": "\n",
    "store/client_store.h": "#pragma once\n",
    "mail/smtp_sender.h": "#pragma once\n",
    "cdp/tab.h": "#pragma once\n",
    "taxsite/flow_driver.h": "#pragma once\n",
    "issuing/run_events.h": "#pragma once\n",
}

# (name, source of src/core/probe.cpp, whether the checker must refuse it)
CASES = [
    ("own module", '#include "core/text.h"\n', False),
    ("quoted upward", '#include "ui/widget.h"\n', True),
    ("angle upward", "#include <ui/widget.h>\n", True),
    ("relative upward", '#include "../ui/widget.h"\n', True),
    ("macro upward", '#define HEADER "ui/widget.h"\n#include HEADER\n', True),
    ("hpp upward", '#include "ui/widget.hpp"\n', True),
    ("inl upward", '#include "ui/widget.inl"\n', True),
]


# The browser library knows the browser and the site, not the store or mail; the issuing run sits
# above it and uses all three. (module of src/<module>/probe.cpp, included header, refused)
MODULE_CASES = [
    ("taxsite", "cdp/tab.h", False),
    ("taxsite", "store/client_store.h", True),
    ("taxsite", "mail/smtp_sender.h", True),
    ("taxsite", "issuing/run_events.h", True),
    ("issuing", "taxsite/flow_driver.h", False),
    ("issuing", "store/client_store.h", False),
    ("issuing", "mail/smtp_sender.h", False),
    ("issuing", "ui/widget.h", True),
    ("sync", "issuing/run_events.h", True),
    ("ui", "issuing/run_events.h", False),
]


def run_case(source, module="core"):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        src = root / "src"
        for name, text in HEADERS.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text)
        (src / module).mkdir(exist_ok=True)
        (src / module / "probe.cpp").write_text(source + "int probe() { return 0; }\n")
        objects = root / "build" / "src" / module / "CMakeFiles" / f"kestrova_{module}.dir"
        objects.mkdir(parents=True)
        subprocess.run(
            ["g++", "-std=c++20", "-I", str(src), "-MD", "-MF", str(objects / "probe.cpp.o.d"),
             "-c", str(src / module / "probe.cpp"), "-o", str(objects / "probe.cpp.o")],
            check=True,
        )
        result = subprocess.run(
            [sys.executable, str(CHECKER), "--src", str(src), "--build", str(root / "build")],
            capture_output=True, text=True,
        )
        return result.returncode, result.stdout


class UpwardIncludes(unittest.TestCase):
    def test_every_form_of_an_upward_include_is_refused(self):
        for name, source, refused in CASES:
            with self.subTest(name):
                status, output = run_case(source)
                self.assertEqual(status != 0, refused, output)
                if refused:
                    self.assertIn("'core' may not include", output)

    def test_taxsite_reaches_neither_store_nor_mail_and_issuing_sits_above_it(self):
        for module, header, refused in MODULE_CASES:
            with self.subTest(f"{module} includes {header}"):
                status, output = run_case(f'#include "{header}"\n', module)
                self.assertEqual(status != 0, refused, output)
                if refused:
                    self.assertIn(f"'{module}' may not include", output)

    def test_a_build_without_dependency_information_is_not_a_pass(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "src" / "core").mkdir(parents=True)
            (root / "build").mkdir()
            result = subprocess.run(
                [sys.executable, str(CHECKER), "--src", str(root / "src"), "--build", str(root / "build")],
                capture_output=True, text=True,
            )
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("build it first", result.stdout)


if __name__ == "__main__":
    unittest.main()
