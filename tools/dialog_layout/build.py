#!/usr/bin/env python3
"""Writes resources/dialogs/*.rc and the dialog section of resources/resource.h.

These scripts made the first drafts only. The .rc files have been edited by
hand since (positions and sizes read on the dialog sheets of
`resource_tool --sheet DIR`); those edits take precedence, so running this
again overwrites them: change the .rc files directly instead.
"""
import importlib, os, re, sys
sys.path.insert(0, os.path.dirname(__file__))
from layout import write_file

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
MODULES = [m for m in sys.argv[1:]] or sorted(
    f[:-3] for f in os.listdir(os.path.dirname(__file__)) if f.startswith("d_") and f.endswith(".py"))


def main():
    names = {}
    os.makedirs(os.path.join(ROOT, "resources", "dialogs"), exist_ok=True)
    for m in MODULES:
        mod = importlib.import_module(m)
        write_file(os.path.join(ROOT, "resources", "dialogs", mod.FILE), mod.HEADER, mod.dialogs(), names, None)
    extra = {}
    for m in MODULES:
        mod = importlib.import_module(m)
        extra.update(getattr(mod, "EXTRA_NAMES", {}))
    hdr = os.path.join(ROOT, "resources", "resource.h")
    text = open(hdr, encoding="utf-8").read() if os.path.exists(hdr) else (
        "// ---- dialogs and controls\n\n// ---- menus, commands, strings, cursors, icons, bitmaps\n")
    head, sep, tail = text.partition("// ---- menus, commands, strings, cursors, icons, bitmaps")
    dlg = sorted((v, k) for k, v in names.items() if k.startswith("IDD_"))
    ctl = sorted(((v, k) for k, v in names.items() if not k.startswith("IDD_")), key=lambda p: (p[1].split("_")[1], p[0], p[1]))
    out = ["// ---- dialogs and controls", "", "// Dialog templates"]
    out += [f"#define {k} {v}" for v, k in dlg]
    out += ["", "// Standard controls of the system's file, print and page-setup dialogs"]
    out += [f"#define {k} {v:#06x}" for k, v in extra.items()]
    out += ["", "// Controls"]
    out += [f"#define {k} {v}" for v, k in ctl]
    out += ["", ""]
    with open(hdr, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + sep + tail)


main()
