#!/usr/bin/env python3
"""Checks the dialog scripts in resources/dialogs/*.rc without compiling them.

Reports, per dialog: controls that overlap, controls outside the dialog,
duplicate control ids, duplicate mnemonics, an up-down with UDS_AUTOBUDDY that
does not follow an edit, more than one default button; across files: duplicate
dialog ids and names that are neither in resources/resource.h nor predefined.

Usage: check_dialog_scripts.py [--root DIR] [--mnemonics] [files...]
Exit status 1 when a problem other than a mnemonic clash was found.
"""
import argparse
import glob
import os
import re
import sys

PREDEFINED = {"IDOK": 1, "IDCANCEL": 2, "IDABORT": 3, "IDRETRY": 4, "IDIGNORE": 5, "IDYES": 6, "IDNO": 7,
              "IDHELP": 9, "IDC_STATIC": -1}

# Style bits by name (the values the compiler uses; only the ones the checker needs for its rules are exact).
STYLES = {
    "WS_OVERLAPPED": 0, "WS_POPUP": 0x80000000, "WS_CHILD": 0x40000000, "WS_MINIMIZE": 0x20000000,
    "WS_VISIBLE": 0x10000000, "WS_DISABLED": 0x08000000, "WS_CLIPSIBLINGS": 0x04000000,
    "WS_CLIPCHILDREN": 0x02000000, "WS_MAXIMIZE": 0x01000000, "WS_CAPTION": 0x00C00000, "WS_BORDER": 0x00800000,
    "WS_DLGFRAME": 0x00400000, "WS_VSCROLL": 0x00200000, "WS_HSCROLL": 0x00100000, "WS_SYSMENU": 0x00080000,
    "WS_THICKFRAME": 0x00040000, "WS_GROUP": 0x00020000, "WS_TABSTOP": 0x00010000, "WS_MINIMIZEBOX": 0x00020000,
    "WS_MAXIMIZEBOX": 0x00010000, "WS_SIZEBOX": 0x00040000, "WS_OVERLAPPEDWINDOW": 0x00CF0000,
    "WS_POPUPWINDOW": 0x80880000,
    "DS_ABSALIGN": 0x01, "DS_SYSMODAL": 0x02, "DS_LOCALEDIT": 0x20, "DS_SETFONT": 0x40, "DS_MODALFRAME": 0x80,
    "DS_NOIDLEMSG": 0x100, "DS_SETFOREGROUND": 0x200, "DS_3DLOOK": 0x04, "DS_FIXEDSYS": 0x08,
    "DS_NOFAILCREATE": 0x10, "DS_CONTROL": 0x400, "DS_CENTER": 0x800, "DS_CENTERMOUSE": 0x1000,
    "DS_CONTEXTHELP": 0x2000, "DS_SHELLFONT": 0x48,
    "BS_PUSHBUTTON": 0, "BS_DEFPUSHBUTTON": 1, "BS_CHECKBOX": 2, "BS_AUTOCHECKBOX": 3, "BS_RADIOBUTTON": 4,
    "BS_3STATE": 5, "BS_AUTO3STATE": 6, "BS_GROUPBOX": 7, "BS_USERBUTTON": 8, "BS_AUTORADIOBUTTON": 9,
    "BS_OWNERDRAW": 0xB, "BS_LEFTTEXT": 0x20, "BS_TEXT": 0, "BS_ICON": 0x40, "BS_BITMAP": 0x80, "BS_LEFT": 0x100,
    "BS_RIGHT": 0x200, "BS_CENTER": 0x300, "BS_TOP": 0x400, "BS_BOTTOM": 0x800, "BS_VCENTER": 0xC00,
    "BS_PUSHLIKE": 0x1000, "BS_MULTILINE": 0x2000, "BS_NOTIFY": 0x4000, "BS_FLAT": 0x8000,
    "SS_LEFT": 0, "SS_CENTER": 1, "SS_RIGHT": 2, "SS_ICON": 3, "SS_BLACKRECT": 4, "SS_GRAYRECT": 5,
    "SS_WHITERECT": 6, "SS_BLACKFRAME": 7, "SS_GRAYFRAME": 8, "SS_WHITEFRAME": 9, "SS_SIMPLE": 0xB,
    "SS_LEFTNOWORDWRAP": 0xC, "SS_OWNERDRAW": 0xD, "SS_BITMAP": 0xE, "SS_ETCHEDHORZ": 0x10, "SS_ETCHEDVERT": 0x11,
    "SS_ETCHEDFRAME": 0x12, "SS_NOPREFIX": 0x80, "SS_NOTIFY": 0x100, "SS_CENTERIMAGE": 0x200,
    "SS_RIGHTJUST": 0x400, "SS_SUNKEN": 0x1000, "SS_ENDELLIPSIS": 0x4000, "SS_PATHELLIPSIS": 0x8000,
    "ES_LEFT": 0, "ES_CENTER": 1, "ES_RIGHT": 2, "ES_MULTILINE": 4, "ES_UPPERCASE": 8, "ES_LOWERCASE": 0x10,
    "ES_PASSWORD": 0x20, "ES_AUTOVSCROLL": 0x40, "ES_AUTOHSCROLL": 0x80, "ES_NOHIDESEL": 0x100,
    "ES_OEMCONVERT": 0x400, "ES_READONLY": 0x800, "ES_WANTRETURN": 0x1000, "ES_NUMBER": 0x2000,
    "LBS_NOTIFY": 1, "LBS_SORT": 2, "LBS_NOREDRAW": 4, "LBS_MULTIPLESEL": 8, "LBS_OWNERDRAWFIXED": 0x10,
    "LBS_OWNERDRAWVARIABLE": 0x20, "LBS_HASSTRINGS": 0x40, "LBS_USETABSTOPS": 0x80, "LBS_NOINTEGRALHEIGHT": 0x100,
    "LBS_MULTICOLUMN": 0x200, "LBS_WANTKEYBOARDINPUT": 0x400, "LBS_EXTENDEDSEL": 0x800,
    "LBS_DISABLENOSCROLL": 0x1000, "LBS_NODATA": 0x2000, "LBS_NOSEL": 0x4000, "LBS_STANDARD": 0xA00003,
    "CBS_SIMPLE": 1, "CBS_DROPDOWN": 2, "CBS_DROPDOWNLIST": 3, "CBS_OWNERDRAWFIXED": 0x10,
    "CBS_OWNERDRAWVARIABLE": 0x20, "CBS_AUTOHSCROLL": 0x40, "CBS_OEMCONVERT": 0x80, "CBS_SORT": 0x100,
    "CBS_HASSTRINGS": 0x200, "CBS_NOINTEGRALHEIGHT": 0x400, "CBS_DISABLENOSCROLL": 0x800,
    "CBS_UPPERCASE": 0x2000, "CBS_LOWERCASE": 0x4000,
    "SBS_HORZ": 0, "SBS_VERT": 1, "SBS_TOPALIGN": 2, "SBS_LEFTALIGN": 2, "SBS_BOTTOMALIGN": 4,
    "SBS_RIGHTALIGN": 4, "SBS_SIZEBOX": 8, "SBS_SIZEGRIP": 0x10,
    "UDS_WRAP": 1, "UDS_SETBUDDYINT": 2, "UDS_ALIGNRIGHT": 4, "UDS_ALIGNLEFT": 8, "UDS_AUTOBUDDY": 0x10,
    "UDS_ARROWKEYS": 0x20, "UDS_HORZ": 0x40, "UDS_NOTHOUSANDS": 0x80, "UDS_HOTTRACK": 0x100,
    "TBS_AUTOTICKS": 1, "TBS_VERT": 2, "TBS_HORZ": 0, "TBS_TOP": 4, "TBS_BOTTOM": 0, "TBS_LEFT": 4,
    "TBS_RIGHT": 0, "TBS_BOTH": 8, "TBS_NOTICKS": 0x10, "TBS_ENABLESELRANGE": 0x20, "TBS_FIXEDLENGTH": 0x40,
    "TBS_NOTHUMB": 0x80, "TBS_TOOLTIPS": 0x100,
    "PBS_SMOOTH": 1, "PBS_VERTICAL": 4, "TTS_ALWAYSTIP": 1, "TTS_NOPREFIX": 2, "SBARS_SIZEGRIP": 0x100,
    "WS_EX_DLGMODALFRAME": 1, "WS_EX_NOPARENTNOTIFY": 4, "WS_EX_TOPMOST": 8, "WS_EX_ACCEPTFILES": 0x10,
    "WS_EX_TRANSPARENT": 0x20, "WS_EX_MDICHILD": 0x40, "WS_EX_TOOLWINDOW": 0x80, "WS_EX_WINDOWEDGE": 0x100,
    "WS_EX_CLIENTEDGE": 0x200, "WS_EX_CONTEXTHELP": 0x400, "WS_EX_RIGHT": 0x1000, "WS_EX_LEFT": 0,
    "WS_EX_RTLREADING": 0x2000, "WS_EX_LTRREADING": 0, "WS_EX_LEFTSCROLLBAR": 0x4000,
    "WS_EX_RIGHTSCROLLBAR": 0, "WS_EX_CONTROLPARENT": 0x10000, "WS_EX_STATICEDGE": 0x20000,
    "WS_EX_APPWINDOW": 0x40000,
}

CLASSES = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox", "msctls_updown32", "msctls_trackbar32",
           "msctls_progress32", "msctls_statusbar32", "tooltips_class32", "ToolbarWindow32", "ReBarWindow32",
           "RichEdit20A", "RICHEDIT"}
PROGRAM_CLASSES = {"VLSpreadSheet"}

TEXT_STATEMENTS = {"LTEXT", "RTEXT", "CTEXT", "PUSHBUTTON", "DEFPUSHBUTTON", "CHECKBOX", "AUTOCHECKBOX", "STATE3",
                   "AUTO3STATE", "RADIOBUTTON", "AUTORADIOBUTTON", "GROUPBOX"}
PLAIN_STATEMENTS = {"EDITTEXT", "LISTBOX", "COMBOBOX", "SCROLLBAR"}

TOKEN = re.compile(r'\s+|//[^\n]*|/\*.*?\*/|"((?:[^"]|"")*)"|(0[xX][0-9A-Fa-f]+|-?\d+)|([A-Za-z_][A-Za-z0-9_]*)|(.)',
                   re.S)


class Problem(Exception):
    pass


def tokenize(text, path):
    out, line = [], 1
    for m in TOKEN.finditer(text):
        tok = m.group(0)
        if m.group(1) is not None:
            out.append(("str", m.group(1).replace('""', '"'), line))
        elif m.group(2) is not None:
            out.append(("num", int(m.group(2), 0), line))
        elif m.group(3) is not None:
            out.append(("id", m.group(3), line))
        elif m.group(4) is not None and not m.group(4).isspace():
            out.append(("op", m.group(4), line))
        line += tok.count("\n")
    return out


def read_header(path):
    names = {}
    for n, line in enumerate(open(path, encoding="utf-8"), 1):
        s = line.strip()
        if not s or s.startswith("//"):
            continue
        m = re.match(r"#define\s+([A-Za-z_]\w*)\s+(0[xX][0-9A-Fa-f]+|-?\d+)\s*(//.*)?$", s)
        if not m:
            raise Problem(f"{path}:{n}: not a '#define NAME number' line")
        if m.group(1) in names and names[m.group(1)] != int(m.group(2), 0):
            raise Problem(f"{path}:{n}: {m.group(1)} defined twice with different values")
        names[m.group(1)] = int(m.group(2), 0)
    return names


class Control:
    def __init__(self, kind, text, cid, cls, x, y, w, h, style, line, refs):
        self.kind, self.text, self.cid, self.cls = kind, text, cid, cls
        self.x, self.y, self.w, self.h = x, y, w, h
        self.style, self.line, self.refs = style, line, refs


class Parser:
    def __init__(self, tokens, path, names, report):
        self.t, self.i, self.path, self.names, self.report = tokens, 0, path, names, report

    def peek(self, k=0):
        return self.t[self.i + k] if self.i + k < len(self.t) else ("eof", None, self.t[-1][2] if self.t else 0)

    def next(self):
        tok = self.peek()
        self.i += 1
        return tok

    def expect(self, kind, value=None):
        tok = self.next()
        if tok[0] != kind or (value is not None and tok[1] != value):
            raise Problem(f"{self.path}:{tok[2]}: expected {value or kind}, found {tok[1]!r}")
        return tok

    def comma(self):
        if self.peek()[0] == "op" and self.peek()[1] == ",":
            self.next()
            return True
        return False

    def value(self, styles=False):
        """An expression: terms joined by |, each optionally NOT; returns (value, set bits, cleared bits)."""
        val, on, off = 0, 0, 0
        while True:
            neg = False
            if self.peek()[0] == "id" and self.peek()[1] == "NOT":
                self.next()
                neg = True
            tok = self.next()
            if tok[0] == "num":
                v = tok[1]
            elif tok[0] == "id":
                v = self.lookup(tok[1], tok[2])
            elif tok[0] == "op" and tok[1] == "-" and self.peek()[0] == "num":
                v = -self.next()[1]
            else:
                raise Problem(f"{self.path}:{tok[2]}: expected a number or name, found {tok[1]!r}")
            if neg:
                off |= v
                val &= ~v
            else:
                on |= v
                val |= v
            if self.peek()[0] == "op" and self.peek()[1] == "|":
                self.next()
                continue
            return val, on, off

    def lookup(self, name, line):
        if name in self.names:
            return self.names[name]
        if name in PREDEFINED:
            return PREDEFINED[name]
        if name in STYLES:
            return STYLES[name]
        self.report("error", f"{self.path}:{line}: unknown name {name}")
        return 0

    def number_list(self, n):
        vals = []
        for k in range(n):
            vals.append(self.value()[0])
            if k < n - 1:
                self.expect("op", ",")
        return vals

    def parse(self):
        resources = []
        while self.peek()[0] != "eof":
            tok = self.next()
            if tok[0] == "op" and tok[1] == "#":
                self.expect("id", "include")
                self.expect("str")
                continue
            if tok[0] in ("id", "num", "str") and self.peek()[0] == "id" and self.peek()[1] == "DIALOGEX":
                self.next()
                resources.append(self.dialog(tok))
                continue
            # other resource kinds: skip to the end of their block or line
            self.skip_resource(tok)
        return resources

    def skip_resource(self, tok):
        line = tok[2]
        depth = 0
        while self.peek()[0] != "eof":
            nxt = self.peek()
            if nxt[0] == "id" and nxt[1] in ("BEGIN",):
                depth += 1
            elif nxt[0] == "id" and nxt[1] == "END":
                depth -= 1
                self.next()
                if depth == 0:
                    return
                continue
            elif depth == 0 and nxt[2] != line:
                return
            self.next()

    def dialog(self, idtok):
        d = {"line": idtok[2], "controls": [], "path": self.path, "caption": None, "font": None}
        if idtok[0] == "num":
            d["id"], d["name"] = idtok[1], str(idtok[1])
        elif idtok[0] == "str":
            d["id"], d["name"] = idtok[1].upper(), idtok[1]
        elif idtok[1] in self.names:
            d["id"], d["name"] = self.names[idtok[1]], idtok[1]
        else:
            d["id"], d["name"] = idtok[1].upper(), idtok[1]  # a named template
        d["x"], d["y"], d["w"], d["h"] = self.number_list(4)
        while True:
            tok = self.next()
            if tok[0] != "id":
                raise Problem(f"{self.path}:{tok[2]}: unexpected {tok[1]!r} in the dialog header")
            if tok[1] == "STYLE":
                d["style"] = self.value()[0]
            elif tok[1] == "EXSTYLE":
                d["exstyle"] = self.value()[0]
            elif tok[1] == "CAPTION":
                d["caption"] = self.expect("str")[1]
            elif tok[1] == "FONT":
                size = self.value()[0]
                self.expect("op", ",")
                face = self.expect("str")[1]
                while self.comma():
                    self.value()
                d["font"] = (size, face)
            elif tok[1] == "BEGIN":
                break
            else:
                raise Problem(f"{self.path}:{tok[2]}: unknown dialog statement {tok[1]}")
        while True:
            tok = self.next()
            if tok[0] == "id" and tok[1] == "END":
                return d
            if tok[0] != "id":
                raise Problem(f"{self.path}:{tok[2]}: expected a control statement, found {tok[1]!r}")
            d["controls"].append(self.control(tok))

    def control(self, tok):
        kind, line = tok[1], tok[2]
        text, cls, style_on, style_off = None, None, 0, 0
        default = {"LTEXT": 0x20000, "RTEXT": 0x20002, "CTEXT": 0x20001, "PUSHBUTTON": 0x10000,
                   "DEFPUSHBUTTON": 0x10001, "CHECKBOX": 0x10002, "AUTOCHECKBOX": 0x10003, "STATE3": 0x10005,
                   "AUTO3STATE": 0x10006, "RADIOBUTTON": 0x4, "AUTORADIOBUTTON": 0x9, "GROUPBOX": 0x7,
                   "EDITTEXT": 0x810000, "LISTBOX": 0x800001, "COMBOBOX": 0x10001, "SCROLLBAR": 0,
                   "ICON": 0x3, "CONTROL": 0}
        if kind not in default:
            raise Problem(f"{self.path}:{line}: unknown control statement {kind}")
        if kind in TEXT_STATEMENTS or kind == "CONTROL":
            text = self.expect("str")[1]
            self.expect("op", ",")
        elif kind == "ICON":
            t = self.next()
            text = t[1]
            if t[0] == "id":
                self.lookup(t[1], line)
            self.expect("op", ",")
        idtok = self.peek()
        refs = idtok[1] if idtok[0] == "id" else None
        cid = self.value()[0]
        self.expect("op", ",")
        if kind == "CONTROL":
            cls = self.expect("str")[1]
            if cls not in CLASSES and cls not in PROGRAM_CLASSES:
                self.report("error", f"{self.path}:{line}: unknown window class \"{cls}\"")
            self.expect("op", ",")
            _, style_on, style_off = self.value()
            self.expect("op", ",")
            x, y, w, h = self.number_list(4)
            if self.comma():
                self.value()
        elif kind == "ICON":
            x, y = self.number_list(2)
            w = h = 20
            if self.comma():
                w, h = self.number_list(2)
                if self.comma():
                    _, style_on, style_off = self.value()
        else:
            x, y, w, h = self.number_list(4)
            if self.comma():
                _, style_on, style_off = self.value()
                if self.comma():
                    self.value()
        style = (default[kind] | 0x50000000 | style_on) & ~style_off
        if kind == "CONTROL":
            style = (0x50000000 | style_on) & ~style_off
        return Control(kind, text, cid, cls, x, y, w, h, style, line, refs)


def is_hidden(c):
    return not (c.style & STYLES["WS_VISIBLE"])


def is_group(c):
    return c.kind == "GROUPBOX" or (c.cls == "Button" and (c.style & 0xF) == 7)


def visible_height(c):
    if c.kind == "COMBOBOX" or c.cls == "ComboBox":
        if (c.style & 3) in (2, 3):
            return min(c.h, 14)
    return c.h


def inside(a, b):
    return a[0] >= b[0] and a[1] >= b[1] and a[2] <= b[2] and a[3] <= b[3]


def mnemonic(text):
    if not text:
        return None
    m = re.search(r"&([^&])", text.replace("&&", ""))
    return m.group(1).lower() if m else None


def check_dialog(d, report):
    where = f"dialog {d['name']}"
    ctrls = d["controls"]
    if d["font"] is None:
        report("error", f"{d['path']}:{d['line']}: {where} has no FONT line")
    rects = []
    for c in ctrls:
        r = (c.x, c.y, c.x + c.w, c.y + visible_height(c))
        rects.append(r)
        if c.w <= 0 or c.h <= 0:
            if not (c.refs and c.refs.startswith("stc")):
                report("error", f"{d['path']}:{c.line}: {where}: control {c.refs or c.cid} has no size")
        if c.x < 0 or c.y < 0 or r[2] > d["w"] or r[3] > d["h"]:
            report("error", f"{d['path']}:{c.line}: {where}: control {c.refs or c.cid} lies outside the dialog "
                   f"({c.x}, {c.y}, {c.w}, {c.h} in {d['w']} x {d['h']})")
    for i, a in enumerate(ctrls):
        if is_hidden(a):
            continue
        for j in range(i + 1, len(ctrls)):
            b = ctrls[j]
            if is_hidden(b):
                continue
            ra, rb = rects[i], rects[j]
            if ra[0] >= rb[2] or rb[0] >= ra[2] or ra[1] >= rb[3] or rb[1] >= ra[3]:
                continue
            if is_group(a) and inside(rb, ra) or is_group(b) and inside(ra, rb):
                continue
            report("error", f"{d['path']}:{b.line}: {where}: control {b.refs or b.cid} overlaps "
                   f"{a.refs or a.cid} (line {a.line})")
    seen = {}
    for c in ctrls:
        if c.cid == -1 or c.cid == 0xFFFF:
            continue
        if c.cid in seen:
            report("error", f"{d['path']}:{c.line}: {where}: control id {c.cid} ({c.refs}) also used on line {seen[c.cid]}")
        else:
            seen[c.cid] = c.line
    keys = {}
    for c in ctrls:
        k = mnemonic(c.text) if c.kind != "ICON" else None
        if k:
            keys.setdefault(k, []).append(c)
    for k, cs in keys.items():
        if len(cs) > 1:
            texts = ", ".join(f'"{c.text}"' for c in cs)
            report("mnemonic", f"{d['path']}:{cs[1].line}: {where}: mnemonic '{k}' on {texts}")
    defaults = [c for c in ctrls if c.kind == "DEFPUSHBUTTON" or (c.cls == "Button" and (c.style & 0xF) == 1)]
    if len(defaults) > 1:
        report("error", f"{d['path']}:{defaults[1].line}: {where}: more than one default button")
    for k, c in enumerate(ctrls):
        if c.cls == "msctls_updown32" and c.style & STYLES["UDS_AUTOBUDDY"]:
            prev = ctrls[k - 1] if k else None
            if prev is None or not (prev.kind == "EDITTEXT" or prev.cls == "Edit"):
                report("error", f"{d['path']}:{c.line}: {where}: up-down {c.refs or c.cid} with UDS_AUTOBUDDY "
                       "does not follow an edit")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--mnemonics", action="store_true", help="also list mnemonic clashes")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    counts = {"error": 0, "mnemonic": 0}

    def report(kind, msg):
        counts[kind] += 1
        if kind == "error" or args.mnemonics:
            print(("" if kind == "error" else "mnemonic: ") + msg)

    try:
        names = read_header(os.path.join(root, "resources", "resource.h"))
        files = args.files or sorted(glob.glob(os.path.join(root, "resources", "dialogs", "*.rc")))
        dialogs = []
        for path in files:
            rel = os.path.relpath(path, root)
            text = open(path, encoding="utf-8").read()
            dialogs += Parser(tokenize(text, rel), rel, names, report).parse()
    except Problem as e:
        print(e)
        return 1
    ids = {}
    for d in dialogs:
        if d["id"] in ids:
            report("error", f"{d['path']}:{d['line']}: dialog id {d['id']} also defined at {ids[d['id']]}")
        else:
            ids[d["id"]] = f"{d['path']}:{d['line']}"
        check_dialog(d, report)
    print(f"{len(dialogs)} dialogs, {sum(len(d['controls']) for d in dialogs)} controls, "
          f"{counts['error']} problems, {counts['mnemonic']} mnemonic clashes")
    return 1 if counts["error"] else 0


if __name__ == "__main__":
    sys.exit(main())
