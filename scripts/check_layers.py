#!/usr/bin/env python3
"""Fails when a library includes a header of a library above it.

The order is the project's dependency order: a module may include the modules of lower layers and
the few neighbours of its own layer named below; `kestrova/` is the generated build configuration.
"""

import pathlib
import re
import sys

LAYERS = [
    ["core"],
    ["platform", "crypto", "model", "net"],
    ["store", "api", "invoice", "mail", "cdp", "update"],
    ["sync", "taxsite"],
    ["ui"],
    ["app"],
]
SAME_LAYER = {"mail": {"invoice"}}
# The update programs stand beside the client: the update library and what it rests on, no more.
SEPARATE = {"updater": {"core", "platform", "crypto", "net", "update"}}
ALWAYS = {"kestrova"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/', re.MULTILINE)


def allowed_modules():
    allowed = {}
    below = set()
    for layer in LAYERS:
        for module in layer:
            allowed[module] = below | SAME_LAYER.get(module, set()) | {module} | ALWAYS
        below = below | set(layer)
    for module, uses in SEPARATE.items():
        allowed[module] = uses | {module} | ALWAYS
    return allowed


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    allowed = allowed_modules()
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp"}:
            continue
        module = path.relative_to(src).parts[0]
        if module not in allowed:
            problems.append(f"{path}: module '{module}' has no place in the layer order")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if included not in allowed[module]:
                problems.append(f"{path}: '{module}' may not include '{included}/'")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
