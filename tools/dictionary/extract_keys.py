#!/usr/bin/env python3
"""Makes the PO template of the English user-interface texts, and refreshes
the translations from it.

The texts come from the compiled resources: the resource compiler reads the
dialog captions and control texts, menu items and string-table strings back
from the bytes it made and lists them (velmora_rcc --texts). Left out are the
texts the program never looks up (shorter than 2 or longer than 255 bytes,
or without a byte from 'A' to 'z') and the names of the sub-menus of
POPUPMENUS, which the program finds by name.

  extract_keys.py --output velmora.pot --resource-texts ResourceTexts.txt
  extract_keys.py --output velmora.pot --refresh PO_DIR --resource-texts ResourceTexts.txt

--texts FILE adds the texts the program translates from its own code: one
C string literal a line ("..."), "#" lines are comments.

--tool-tips FILE names the strings (by id, one a line) shown as tool tips,
whose translations must fit in 79 bytes.

--layer DIR adds the platform layer's own texts: every literal its C++ files
(*.cpp, *.h under DIR) pass straight to LayerText("...") or
LayerTextWith("...", ...). Captions the layer keeps in tables go in a --texts
list.
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pofile  # noqa: E402

IDENTIFIER_MENUS = {"POPUPMENUS"}


def looked_up(text):
    """Whether the program's translation ever looks the text up."""
    try:
        size = len(text.encode("cp1252"))
    except UnicodeEncodeError:
        size = len(text.encode("utf-8"))
    if size < 2 or size > 255:
        return False
    return any(65 <= ord(c) <= 122 for c in text)


def read_resource_texts(path, root, tool_tips=frozenset()):
    """(text, reference, comment) for every text the resource compiler read
    back from the compiled resources ("<reference><TAB><context><TAB><text>"
    lines), less the names of the identifier menus' sub-menus. Strings whose
    id is in tool_tips are marked as tool tips."""
    found = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f.read().split("\n"), 1):
            if not raw:
                continue
            fields = raw.split("\t", 2)
            if len(fields) != 3:
                raise ValueError("%s:%d: not a compiled resource text" % (path, number))
            reference, context, text = fields
            words = context.split()
            if words[:1] == ["MENU"] and len(words) == 4 and words[1] in IDENTIFIER_MENUS \
                    and words[2:] == ["popup", "1"]:
                continue
            where, _, line = reference.rpartition(":")
            if os.path.isabs(where):
                where = os.path.relpath(where, root)
            tip = words[:1] == ["STRING"] and len(words) == 2 and words[1] in tool_tips
            found.append((pofile.unescape(text), "%s:%s" % (where, line), "tool tip" if tip else None))
    # In the order of the scripts (those of a folder before its subfolders')
    # and of their lines, so the PO files keep their order.
    def place(entry):
        where, _, line = entry[1].rpartition(":")
        return (where.count("/"), where, int(line) if line.isdigit() else 0)
    return sorted(found, key=place)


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


def read_ids(path):
    """The numbers of a list, one a line ("#" lines are comments)."""
    with open(path, encoding="utf-8") as f:
        return {line.strip() for line in f if line.strip() and not line.startswith("#")}


def collect(resource_texts, texts, layers, root, tool_tips=()):
    """Every (text, reference, comment) of the given sources."""
    found = []
    tips = set()
    for path in tool_tips:
        tips |= read_ids(path)
    for path in resource_texts:
        found.extend(read_resource_texts(path, root, tips))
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
    parser.add_argument("--resource-texts", action="append", default=[], metavar="FILE", required=True,
                        help="the texts the resource compiler read from the compiled resources")
    parser.add_argument("--tool-tips", action="append", default=[], metavar="FILE",
                        help="the ids of the strings shown as tool tips, one a line")
    args = parser.parse_args()
    try:
        texts = collect(args.resource_texts, args.texts, args.layer, args.root, args.tool_tips)
    except (OSError, ValueError) as error:
        print("error: %s" % error, file=sys.stderr)
        return 2
    count = write_template(texts, args.output)
    print("%d texts" % count)
    if args.refresh:
        refresh(args.output, args.refresh)
    return 0


if __name__ == "__main__":
    sys.exit(main())
