#!/usr/bin/env python3
"""Extracts the English user-interface texts from the resource scripts into a
PO template, and refreshes the translations from it.

Texts come from DIALOGEX captions and control texts, MENU items and
STRINGTABLE strings. Left out are the texts the program never looks up
(shorter than 2 or longer than 255 bytes, or without a byte from 'A' to 'z')
and the names of the sub-menus of POPUPMENUS, which the program finds by
name.

  extract_keys.py --output velmora.pot SCRIPT.rc ...
  extract_keys.py --output velmora.pot --refresh PO_DIR SCRIPT.rc ...

--texts FILE adds the texts the program translates from its own code: one
C string literal a line ("..."), "#" lines are comments.

--layer DIR adds the platform layer's own texts: every literal its C++ files
(*.cpp, *.h under DIR) pass straight to LayerText("...") or
LayerTextWith("...", ...). Captions the layer keeps in tables go in a --texts
list.
"""

import argparse
import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pofile  # noqa: E402

CONTROL_WORDS = {"LTEXT", "RTEXT", "CTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "GROUPBOX",
                 "CHECKBOX", "AUTOCHECKBOX", "STATE3", "AUTO3STATE", "RADIOBUTTON",
                 "AUTORADIOBUTTON", "CONTROL", "PUSHBOX"}
IDENTIFIER_MENUS = {"POPUPMENUS"}

_STRING = re.compile(r'"((?:[^"]|"")*)"')


def rc_unescape(text):
    """A resource-script string: "" is a quote, backslash escapes as in C."""
    text = text.replace('""', '"')
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            mapping = {"n": "\n", "t": "\t", "r": "\r", "a": "\b", "\\": "\\", '"': '"'}
            if nxt in mapping:
                out.append(mapping[nxt])
                i += 2
                continue
            m = re.match(r"x([0-9A-Fa-f]{1,2})", text[i + 1:])
            if m:
                out.append(chr(int(m.group(1), 16)))
                i += 1 + len(m.group(0))
                continue
        out.append(c)
        i += 1
    return "".join(out)


def looked_up(text):
    """Whether the program's translation ever looks the text up."""
    try:
        size = len(text.encode("cp1252"))
    except UnicodeEncodeError:
        size = len(text.encode("utf-8"))
    if size < 2 or size > 255:
        return False
    return any(65 <= ord(c) <= 122 for c in text)


def strip_comment(line):
    """The line without a // comment outside strings."""
    inside = False
    for i, c in enumerate(line):
        if c == '"':
            inside = not inside
        elif not inside and line.startswith("//", i):
            return line[:i]
    return line


def extract(path, relative):
    """(text, reference, comment) for every text of one script."""
    found = []
    block = None  # "dialog", "menu", "strings"
    menu_name = None
    depth = 0
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        line = strip_comment(raw).strip()
        if not line or line.startswith("#"):
            continue
        words = line.split()
        head = words[0]
        reference = "%s:%d" % (relative, number)

        def take(text, comment=None):
            found.append((rc_unescape(text), reference, comment))

        if len(words) > 1 and words[1] in ("DIALOGEX", "DIALOG"):
            block, depth = "dialog", 0
            continue
        if len(words) > 1 and words[1] == "MENU" or len(words) > 1 and words[1] == "MENUEX":
            block, depth, menu_name = "menu", 0, head
            continue
        if head == "STRINGTABLE":
            block, depth = "strings", 0
            continue
        if head in ("BEGIN", "{"):
            depth += 1
            continue
        if head in ("END", "}"):
            depth -= 1
            if depth <= 0:
                block = None
            continue
        strings = _STRING.findall(line)
        if block == "dialog":
            if head == "CAPTION" and strings:
                take(strings[0])
            elif head in CONTROL_WORDS and strings and line[len(head):].lstrip().startswith('"'):
                take(strings[0])
        elif block == "menu":
            if head == "POPUP" and strings:
                # The sub-menus of an identifier menu are found by their names.
                if not (menu_name in IDENTIFIER_MENUS and depth == 1):
                    take(strings[0])
            elif head == "MENUITEM" and strings:
                take(strings[0])
        elif block == "strings" and strings:
            if depth >= 1 and line.find('"') > 0:
                ident = line[: line.find('"')].strip().rstrip(",").strip()
                tip = "tool tip" if "TIP" in ident.upper() else None
                take(strings[0], tip)
    return found


def read_texts(path, relative):
    """(text, reference, None) for every quoted line of a list of texts."""
    found = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f.read().split("\n"), 1):
            line = raw.strip()
            if line.startswith('"') and line.endswith('"') and len(line) >= 2:
                found.append((pofile.unescape(line[1:-1]), "%s:%d" % (relative, number), None))
    return found


_LAYER_CALL = re.compile(r'\bLayerText(?:With)?\(\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)')
_C_STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def read_layer(folder, root):
    """(text, reference, None) for every literal a layer source passes to its
    translation hook; adjacent literals are joined as the compiler joins them."""
    found = []
    paths = []
    for base, _, names in os.walk(folder):
        paths.extend(os.path.join(base, n) for n in names if n.endswith((".cpp", ".h")))
    for path in sorted(paths):
        with open(path, encoding="utf-8") as f:
            source = f.read()
        relative = os.path.relpath(path, root)
        for match in _LAYER_CALL.finditer(source):
            text = "".join(pofile.unescape(part) for part in _C_STRING.findall(match.group(1)))
            line = source.count("\n", 0, match.start()) + 1
            found.append((text, "%s:%d" % (relative, line), None))
    return found


def collect(scripts, texts, layers, root):
    """Every (text, reference, comment) of the given sources."""
    found = []
    paths = []
    for pattern in scripts:
        paths.extend(sorted(glob.glob(pattern)) if any(c in pattern for c in "*?[") else [pattern])
    for script in paths:
        found.extend(extract(script, os.path.relpath(script, root)))
    for folder in layers:
        found.extend(read_layer(folder, root))
    for path in texts:
        found.extend(read_texts(path, os.path.relpath(path, root)))
    return found


def write_template(texts, output):
    keys = {}
    order = []
    for text, reference, comment in texts:
        if not looked_up(text):
            continue
        if text not in keys:
            keys[text] = ([], set())
            order.append(text)
        keys[text][0].append(reference)
        if comment:
            keys[text][1].add(comment)
    lines = ['msgid ""', 'msgstr ""',
             '"Project-Id-Version: Velmora\\n"',
             '"PO-Revision-Date: 2026-12-15 00:00+0000\\n"',
             '"Content-Type: text/plain; charset=UTF-8\\n"',
             '"Content-Transfer-Encoding: 8bit\\n"', ""]
    for text in order:
        references, comments = keys[text]
        for comment in sorted(comments):
            lines.append("#. " + comment)
        lines.append("#: " + " ".join(references))
        lines.append('msgid "%s"' % pofile.escape(text))
        lines.append('msgstr ""')
        lines.append("")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return len(order)


def refresh(template, folder):
    """Brings every language's PO file in step with the template."""
    for language in pofile.LANGUAGES:
        po = os.path.join(folder, language + ".po")
        if os.path.exists(po):
            command = ["msgmerge", "--quiet", "--update", "--backup=none", "--no-wrap", po, template]
        else:
            command = ["msginit", "--no-translator", "--no-wrap", "--locale", language,
                       "--input", template, "--output-file", po]
        subprocess.run(command, check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--output", required=True, help="the PO template to write")
    parser.add_argument("--root", default=".", help="references are made relative to this folder")
    parser.add_argument("--texts", action="append", default=[],
                        help="a list of texts the program translates from its code")
    parser.add_argument("--layer", action="append", default=[], metavar="DIR",
                        help="a folder of layer sources whose translated literals are taken")
    parser.add_argument("--refresh", metavar="PO_DIR", help="merge the template into the PO files there")
    parser.add_argument("scripts", nargs="+")
    args = parser.parse_args()
    texts = collect(args.scripts, args.texts, args.layer, args.root)
    count = write_template(texts, args.output)
    print("%d texts" % count)
    if args.refresh:
        refresh(args.output, args.refresh)
    return 0


if __name__ == "__main__":
    sys.exit(main())
