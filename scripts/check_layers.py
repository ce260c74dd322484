#!/usr/bin/env python3
"""Fails when a library's object was compiled with a header of a library above it.

The rule is checked on what the compiler saw, not on the text of the include lines: every object
of every library under src/ is read back from the dependency information the compiler wrote
(`-MD`), which Ninja keeps in its deps log and other generators leave as `.d` files. An upward
include therefore fails whatever its form: quoted, angle-bracket, relative, through a macro, or of
a `.hpp`/`.inl` file.

The order is the project's dependency order: a module may include the modules of lower layers and
the few neighbours of its own layer named below, except the lower modules it is kept apart from;
`kestrova/` is the generated build configuration.

    check_layers.py --src SRC --build BUILD [--ninja NINJA]
"""

import argparse
import pathlib
import subprocess
import sys

LAYERS = [
    ["core"],
    ["platform", "crypto", "model", "net"],
    ["store", "api", "invoice", "mail", "cdp", "update"],
    ["sync", "taxsite"],
    ["issuing"],
    ["ui"],
    ["app"],
]
SAME_LAYER = {"mail": {"invoice"}}
# The browser library knows the browser and the site; the store and mail belong to the issuing run.
KEPT_APART = {"taxsite": {"store", "mail"}}
# The update programs stand beside the client: the update library and what it rests on, no more.
SEPARATE = {"updater": {"core", "platform", "crypto", "net", "update"}}
ALWAYS = {"kestrova"}


def allowed_modules():
    allowed = {}
    below = set()
    for layer in LAYERS:
        for module in layer:
            reachable = (below - KEPT_APART.get(module, set())) | SAME_LAYER.get(module, set())
            allowed[module] = reachable | {module} | ALWAYS
        below = below | set(layer)
    for module, uses in SEPARATE.items():
        allowed[module] = uses | {module} | ALWAYS
    return allowed


def parse_depfile(text):
    """The prerequisites of a make-style dependency file (`target: a b \\` lines)."""
    joined = text.replace("\\\n", " ")
    prerequisites = []
    for line in joined.splitlines():
        if ":" not in line:
            continue
        # The target ends at the first ": " (a Windows drive letter has no blank after its colon).
        _, _, rest = line.partition(": ")
        prerequisites.extend(word.replace("\\ ", " ") for word in split_escaped(rest))
    return prerequisites


def split_escaped(text):
    words, current, escaped = [], [], False
    for char in text:
        if escaped:
            current.append(char)
            escaped = False
        elif char == "\\":
            current.append(char)
            escaped = True
        elif char.isspace():
            if current:
                words.append("".join(current))
                current = []
        else:
            current.append(char)
    if current:
        words.append("".join(current))
    return words


def ninja_deps(ninja, build):
    """{object path: [dependency paths]} from Ninja's deps log."""
    result = subprocess.run(
        [ninja, "-C", str(build), "-t", "deps"], capture_output=True, text=True, check=True
    )
    deps, current = {}, None
    for line in result.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith((" ", "\t")):
            current = line.split(":", 1)[0]
            deps[current] = []
        elif current is not None:
            deps[current].append(line.strip())
    return deps


def depfile_deps(build):
    """{object path: [dependency paths]} from the `.d` files a Makefile-style build leaves."""
    deps = {}
    for depfile in sorted(build.rglob("*.d")):
        name = str(depfile.relative_to(build))
        deps[name[: -len(".d")]] = parse_depfile(depfile.read_text(encoding="utf-8", errors="replace"))
    return deps


def module_of_object(object_path):
    """The library an object belongs to: the folder below src/ its CMake target lives in."""
    parts = pathlib.PurePosixPath(object_path.replace("\\", "/")).parts
    if "CMakeFiles" not in parts:
        return None
    below = parts[: parts.index("CMakeFiles")]
    if len(below) < 2 or below[-2] != "src":
        return None
    return below[-1]


def module_of_dependency(path, src, build):
    for root in (src, build / "src"):
        try:
            relative = path.relative_to(root)
        except ValueError:
            continue
        return relative.parts[0] if len(relative.parts) > 1 else None
    try:
        relative = path.relative_to(build)
    except ValueError:
        return None
    return relative.parts[0] if relative.parts and relative.parts[0] in ALWAYS else None


def problems_in(deps, src, build):
    allowed = allowed_modules()
    problems = []
    for object_path, dependencies in sorted(deps.items()):
        module = module_of_object(object_path)
        if module is None:
            continue
        if module not in allowed:
            problems.append(f"{object_path}: module '{module}' has no place in the layer order")
            continue
        for dependency in dependencies:
            path = pathlib.Path(dependency)
            if not path.is_absolute():
                path = build / path
            path = pathlib.Path(*resolve_dots(path.parts))
            used = module_of_dependency(path, src, build)
            if used is not None and used not in allowed[module]:
                problems.append(f"{object_path}: '{module}' may not include {path}")
    return problems


def resolve_dots(parts):
    """`a/b/../c` as `a/c`, without touching the file system (the paths may not exist any more)."""
    resolved = []
    for part in parts:
        if part == "..":
            if len(resolved) > 1:
                resolved.pop()
        elif part != ".":
            resolved.append(part)
    return resolved


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--src", required=True, type=pathlib.Path)
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--ninja", help="the Ninja program, when the build is a Ninja build")
    args = parser.parse_args()
    src, build = args.src.resolve(), args.build.resolve()

    deps = ninja_deps(args.ninja, build) if args.ninja else depfile_deps(build)
    checked = [name for name in deps if module_of_object(name) is not None]
    if not checked:
        print(f"no dependency information for any library object in {build}: build it first")
        return 1
    problems = problems_in(deps, src, build)
    for module_dir in sorted(p for p in src.iterdir() if p.is_dir()):
        if module_dir.name not in allowed_modules():
            problems.append(f"{module_dir}: module '{module_dir.name}' has no place in the layer order")
    for problem in problems:
        print(problem)
    print(f"{len(checked)} objects checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
