#!/usr/bin/env python3
"""Lists every English text that lacks a translation in one of the offered
languages, as "<language><TAB><text>", and exits 1 when there is any.

A fuzzy or empty translation counts as missing. --from limits the texts to
those whose reference names one of the given resource files.

  dictionary_check.py --template velmora.pot --po-dir DIR [--languages fr,de] [--from a.rc,b.rc]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pofile  # noqa: E402


def missing(template, folder, languages, sources):
    keys = pofile.read_po(template)
    if sources:
        keys = [k for k in keys
                if any(ref.rsplit(":", 1)[0].endswith(tuple(sources)) for ref in k.references)]
    found = []
    for language in languages:
        path = os.path.join(folder, language + ".po")
        translated = set()
        if os.path.exists(path):
            translated = {e.msgid for e in pofile.read_po(path) if e.translated}
        for key in keys:
            if key.msgid not in translated:
                found.append("%s\t%s" % (language, pofile.escape(key.msgid)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--template", required=True)
    parser.add_argument("--po-dir", required=True)
    parser.add_argument("--languages", default=",".join(pofile.OFFERED))
    parser.add_argument("--from", dest="sources", default="")
    args = parser.parse_args()
    languages = [l for l in args.languages.split(",") if l]
    sources = [s for s in args.sources.split(",") if s]
    try:
        lines = missing(args.template, args.po_dir, languages, sources)
    except (OSError, pofile.ParseError) as error:
        print("error: %s" % error, file=sys.stderr)
        return 2
    for line in lines:
        print(line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main())
