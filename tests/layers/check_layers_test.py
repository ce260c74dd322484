#!/usr/bin/env python3
"""The layer checker against what a real compiler wrote: every form of an upward include fails.

Each case compiles one small source of the `core` library with `g++ -MD` in a tree laid out like
the project's build, then runs the checker on that build.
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


def run_case(source):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        src = root / "src"
        for name, text in HEADERS.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text)
        (src / "core" / "probe.cpp").write_text(source + "int probe() { return 0; }\n")
        objects = root / "build" / "src" / "core" / "CMakeFiles" / "kestrova_core.dir"
        objects.mkdir(parents=True)
        subprocess.run(
            ["g++", "-std=c++20", "-I", str(src), "-MD", "-MF", str(objects / "probe.cpp.o.d"),
             "-c", str(src / "core" / "probe.cpp"), "-o", str(objects / "probe.cpp.o")],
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
