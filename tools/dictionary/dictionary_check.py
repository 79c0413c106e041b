#!/usr/bin/env python3
"""Lists every English text that lacks a translation in one of the offered
languages, as "<language><TAB><text>", and exits 1 when there is any.

A fuzzy or empty translation counts as missing. --from limits the texts to
those whose reference names one of the given resource files.

  dictionary_check.py --template velmora.pot --po-dir DIR [--languages fr,de] [--from a.rc,b.rc]

With sources (the compiled resources' texts, --texts lists, --layer
folders, as extract_keys.py takes them) the texts are extracted afresh into
a temporary template and checked, so English texts that drifted from the
dictionary are caught: a text of the sources missing from --template is
listed as "template<TAB><text>", and each offered language is checked
against the sources' texts.

  dictionary_check.py --template velmora.pot --po-dir DIR --root ROOT
                      --resource-texts ResourceTexts.txt [--texts LIST] [--layer DIR]
"""

import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import extract_keys  # noqa: E402
import pofile  # noqa: E402


def not_in_template(fresh, template):
    """The texts of a freshly extracted template that the template lacks."""
    known = {e.msgid for e in pofile.read_po(template)}
    return ["template\t%s" % pofile.escape(e.msgid)
            for e in pofile.read_po(fresh) if e.msgid not in known]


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
    parser.add_argument("--root", default=".", help="references are made relative to this folder")
    parser.add_argument("--texts", action="append", default=[])
    parser.add_argument("--layer", action="append", default=[], metavar="DIR")
    parser.add_argument("--resource-texts", action="append", default=[], metavar="FILE")
    parser.add_argument("--tool-tips", action="append", default=[], metavar="FILE")
    args = parser.parse_args()
    languages = [l for l in args.languages.split(",") if l]
    sources = [s for s in args.sources.split(",") if s]
    extracted = bool(args.resource_texts or args.texts or args.layer)
    folder = tempfile.mkdtemp(prefix="dictionary_check") if extracted else None
    try:
        lines = []
        template = args.template
        if extracted:
            template = os.path.join(folder, "fresh.pot")
            texts = extract_keys.collect(args.resource_texts, args.texts, args.layer, args.root,
                                          args.tool_tips)
            extract_keys.write_template(texts, template)
            lines = not_in_template(template, args.template)
        lines += missing(template, args.po_dir, languages, sources)
    except (OSError, ValueError, pofile.ParseError) as error:
        print("error: %s" % error, file=sys.stderr)
        return 2
    finally:
        if folder:
            shutil.rmtree(folder, ignore_errors=True)
    for line in lines:
        print(line)
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main())
