#!/usr/bin/env python3
"""Checks that includes point down the layer order of tools/layers.txt.

Every `#include "..."` of the layered folders is resolved as the build
resolves it (the including file's folder, then the source root, then
platform/include). An include from a lower layer to a higher one fails the
check unless it is listed in the baseline; a baseline line that no longer
occurs fails it too, so the baseline can only shrink.

  tools/check_layers.py                  check
  tools/check_layers.py --write-baseline write the baseline anew
  tools/check_layers.py --trim           drop baseline lines that no longer occur
  tools/check_layers.py --summary        also count upward includes by layer pair
"""
import argparse
import os
import re
import sys
from collections import Counter

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYERS = os.path.join(ROOT, "tools", "layers.txt")
BASELINE = os.path.join(ROOT, "tools", "layers_baseline.txt")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


class Layers:
    """Layer lines: `name: entries` (lowest first) or `name on lower: entries`
    (a layer that may use `lower` alone). An entry is a folder (`dir/`), a
    file, or a file name without suffix (its .h and .cpp); the most specific
    entry decides a file's layer."""

    def __init__(self, path):
        self.rank = {}      # layer name -> rank
        self.base = {}      # side layer -> the one layer below it
        self.folders = {}   # "dir/" -> layer
        self.files = {}     # "dir/name.ext" or "dir/name" -> layer
        with open(path, encoding="utf-8") as f:
            name = None
            for number, raw in enumerate(f, 1):
                line = raw.split("#", 1)[0].strip()
                if not line:
                    continue
                if raw[0].isspace() and name is not None:
                    self.add(path, number, name, line)
                    continue
                if ":" not in line:
                    sys.exit(f"{path}:{number}: expected 'layer: entries'")
                head, entries = line.split(":", 1)
                head = head.strip()
                side = re.fullmatch(r"(.+?)\s+on\s+(.+)", head)
                name = side.group(1) if side else head
                if name in self.rank:
                    sys.exit(f"{path}:{number}: layer '{name}' given twice")
                if side:
                    if side.group(2) not in self.rank:
                        sys.exit(f"{path}:{number}: unknown layer '{side.group(2)}'")
                    self.base[name] = side.group(2)
                    self.rank[name] = self.rank[side.group(2)]
                else:
                    self.rank[name] = len(self.rank)
                self.add(path, number, name, entries)

    def add(self, path, number, name, entries):
        """Entries of a layer line, or of an indented line continuing it."""
        for entry in entries.split():
            table = self.folders if entry.endswith("/") else self.files
            if entry in table:
                sys.exit(f"{path}:{number}: '{entry}' listed twice")
            if not entry.endswith("/") and not any(
                os.path.exists(os.path.join(ROOT, entry + s)) for s in ("",) + SOURCE_SUFFIXES
            ):
                sys.exit(f"{path}:{number}: no file '{entry}'")
            table[entry] = name

    def layer_of(self, rel):
        if rel in self.files:
            return self.files[rel]
        stem = os.path.splitext(rel)[0]
        if stem in self.files:
            return self.files[stem]
        parts = rel.split("/")
        for i in range(len(parts) - 1, 0, -1):
            folder = "/".join(parts[:i]) + "/"
            if folder in self.folders:
                return self.folders[folder]
        return None

    def allowed(self, lower, upper):
        """May a file of layer `lower` include one of layer `upper`?"""
        if lower == upper:
            return True
        if lower in self.base:
            return self.allowed(self.base[lower], upper)
        if upper in self.base:
            return True
        return self.rank[upper] <= self.rank[lower]


def sources(layers):
    for folder in sorted(layers.folders):
        for base, dirs, names in os.walk(os.path.join(ROOT, folder)):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(base, name), ROOT).replace(os.sep, "/")


def resolve(rel, target):
    for base in (os.path.dirname(rel), "", "platform/include"):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(ROOT, candidate)):
            return candidate
    return None


def upward_includes(layers):
    found = []
    for rel in sources(layers):
        lower = layers.layer_of(rel)
        with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            included = resolve(rel, target)
            if included is None:
                continue
            upper = layers.layer_of(included)
            if upper is None or layers.allowed(lower, upper):
                continue
            found.append((rel, included, lower, upper))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--write-baseline", action="store_true")
    parser.add_argument("--trim", action="store_true")
    parser.add_argument("--summary", action="store_true")
    args = parser.parse_args()
    layers = Layers(LAYERS)
    found = upward_includes(layers)
    lines = sorted({f"{a} -> {b}" for a, b, _, _ in found})
    if args.write_baseline:
        with open(BASELINE, "w", encoding="utf-8") as f:
            f.write("# Upward includes still to remove (tools/check_layers.py). Only ever shrinks.\n")
            f.writelines(line + "\n" for line in lines)
    baseline = set()
    if os.path.exists(BASELINE):
        with open(BASELINE, encoding="utf-8") as f:
            baseline = {l.strip() for l in f if l.strip() and not l.startswith("#")}
    if args.trim:
        kept = sorted(baseline & set(lines))
        with open(BASELINE, "w", encoding="utf-8") as f:
            f.write("# Upward includes still to remove (tools/check_layers.py). Only ever shrinks.\n")
            f.writelines(line + "\n" for line in kept)
        baseline = set(kept)
    if args.summary:
        for (lower, upper), n in Counter((c, d) for _, _, c, d in found).most_common():
            print(f"  {n:5d}  {lower} -> {upper}")
    print(f"{len(lines)} upward includes (baseline {len(baseline)})")
    new = [l for l in lines if l not in baseline]
    gone = sorted(baseline - set(lines))
    for line in new:
        print(f"upward include not in the baseline: {line}", file=sys.stderr)
    for line in gone:
        print(f"baseline line no longer occurs (remove it): {line}", file=sys.stderr)
    return 1 if new or gone else 0


if __name__ == "__main__":
    sys.exit(main())
