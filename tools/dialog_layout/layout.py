"""Box layout for dialog scripts.

Dialogs are described as nested rows, columns and group boxes; this module
places them in dialog units (7-unit margins, 14-unit buttons, 8-unit text)
and writes resources/dialogs/<file>.rc plus the names for resources/resource.h.
The .rc files it writes are ordinary resource scripts and may be edited by hand
afterwards; rerun only to redo a layout from scratch.
"""
import re

CHAR_W = 4.4        # average character width of an 8-point dialog font, with some slack
GAP_X = 4
GAP_Y = 3
MARGIN = 7
BTN_W, BTN_H = 50, 14
EDIT_H = 14
CHECK_H = 10
TEXT_H = 8


def text_width(text, pad=0):
    plain = text.replace("&&", "&").replace("&", "").replace("\\t", " ")
    return int(len(plain) * CHAR_W + 0.999) + pad


def rc_quote(text):
    return '"' + text.replace('"', '""') + '"'


class Ctl:
    """One control. kind: a statement keyword or 'CONTROL'."""

    def __init__(self, kind, text, cid, w, h, style=None, cls=None, name=None, exstyle=None, vis_h=None):
        self.kind, self.text, self.cid = kind, text, cid
        self.w, self.h = w, h
        self.style, self.cls, self.name, self.exstyle = style, cls, name, exstyle
        self.vis_h = vis_h if vis_h is not None else h
        self.x = self.y = 0

    def size(self):
        return self.w, self.vis_h

    def place(self, x, y, out):
        self.x, self.y = x, y
        out.append(self)


def L(text, cid=-1, w=None, name=None, style=None):
    return Ctl("LTEXT", text, cid, w or text_width(text, 2), TEXT_H, style=style, name=name)


def R_(text, cid=-1, w=None, name=None):
    return Ctl("RTEXT", text, cid, w or text_width(text, 2), TEXT_H, name=name)


def S(cid, w=40, text="", name=None, h=TEXT_H, style=None):
    """A static that the program fills."""
    return Ctl("LTEXT", text, cid, w, h, name=name, style=style)


def E(cid, w=40, name=None, style="ES_AUTOHSCROLL", h=EDIT_H):
    return Ctl("EDITTEXT", None, cid, w, h, style=style, name=name)


def ML(cid, w=150, h=40, name=None, extra=""):
    st = "ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL" + extra
    return Ctl("EDITTEXT", None, cid, w, h, style=st, name=name)


def UD(cid, name=None):
    return Ctl("CONTROL", "", cid, 10, EDIT_H, cls="msctls_updown32",
               style="UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS",
               name=name)


def UDN(cid, name=None):
    """An up-down that is not attached to an edit (the program steps the field itself)."""
    return Ctl("CONTROL", "", cid, 10, EDIT_H, cls="msctls_updown32", style="UDS_ARROWKEYS", name=name)


def SB(cid, name=None, h=EDIT_H):
    return Ctl("SCROLLBAR", None, cid, 10, h, style="SBS_VERT", name=name)


def HSB(cid, w=80, name=None):
    return Ctl("SCROLLBAR", None, cid, w, 10, style="SBS_HORZ | WS_TABSTOP", name=name)


def C(text, cid, w=None, name=None, style=None):
    return Ctl("AUTOCHECKBOX", text, cid, w or text_width(text, 16), CHECK_H, name=name, style=style)


def R(text, cid, g=False, w=None, name=None):
    c = Ctl("AUTORADIOBUTTON", text, cid, w or text_width(text, 16), CHECK_H, name=name)
    c.group = g
    return c


def B(text, cid, w=None, name=None, style=None, h=BTN_H):
    return Ctl("PUSHBUTTON", text, cid, w or max(BTN_W, text_width(text, 12)), h, name=name, style=style)


def DB(text, cid, w=None, name=None):
    return Ctl("DEFPUSHBUTTON", text, cid, w or max(BTN_W, text_width(text, 12)), BTN_H, name=name)


def OWN(text, cid, w=20, h=20, name=None):
    """An owner-drawn button (bitmap or picture)."""
    return Ctl("PUSHBUTTON", text, cid, w, h, style="BS_OWNERDRAW", name=name)


def BMPB(text, cid, w=20, h=20, name=None):
    return Ctl("PUSHBUTTON", text, cid, w, h, style="BS_BITMAP", name=name)


def CB(cid, w=80, kind="list", sort=False, name=None, drop=80):
    st = {"list": "CBS_DROPDOWNLIST", "drop": "CBS_DROPDOWN | CBS_AUTOHSCROLL", "simple": "CBS_SIMPLE"}[kind]
    if sort:
        st += " | CBS_SORT"
    st += " | WS_VSCROLL | WS_TABSTOP"
    if kind == "simple":
        return Ctl("COMBOBOX", None, cid, w, drop, style=st, name=name)
    return Ctl("COMBOBOX", None, cid, w, drop, style=st, name=name, vis_h=EDIT_H)


def LB(cid, w=80, h=50, name=None, multi=False, sort=False, extra=""):
    st = "LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP"
    if multi:
        st = "LBS_EXTENDEDSEL | LBS_MULTIPLESEL | " + st
    if sort:
        st = "LBS_SORT | " + st
    return Ctl("LISTBOX", None, cid, w, h, style=st + extra, name=name)


def TB(cid, w=80, h=16, name=None, vert=False, style="TBS_AUTOTICKS"):
    st = ("TBS_VERT | " if vert else "TBS_HORZ | ") + style + " | WS_TABSTOP"
    return Ctl("CONTROL", "", cid, w, h, cls="msctls_trackbar32", style=st, name=name)


def PB(cid, w=120, h=10, name=None, smooth=True):
    st = "PBS_SMOOTH | WS_BORDER" if smooth else "WS_BORDER"
    return Ctl("CONTROL", "", cid, w, h, cls="msctls_progress32", style=st, name=name)


def ICO(res, cid, name=None):
    c = Ctl("ICON", None, cid, 20, 20, name=name)
    c.res = res
    return c


def FRAME(cid, w, h, name=None, text=""):
    """A sunken static frame the program paints into."""
    return Ctl("LTEXT", text, cid, w, h, style="SS_SUNKEN | SS_NOTIFY", name=name)


def CUSTOM(cls, cid, w, h, style="WS_BORDER | WS_TABSTOP", name=None, text=""):
    return Ctl("CONTROL", text, cid, w, h, cls=cls, style=style, name=name)


def GAP(w=0, h=0):
    return Ctl(None, None, None, w, h)


class Row:
    def __init__(self, *items, gap=GAP_X, align="center"):
        self.items = [i for i in items if i is not None]
        self.gap, self.align = gap, align

    def size(self):
        ws = [i.size() for i in self.items]
        return sum(w for w, _ in ws) + self.gap * max(0, len(ws) - 1), max([h for _, h in ws] or [0])

    def place(self, x, y, out):
        _, rh = self.size()
        for i in self.items:
            w, h = i.size()
            dy = (rh - h) // 2 if self.align == "center" else 0
            if isinstance(i, Ctl) and i.kind is None:
                pass
            else:
                i.place(x, y + dy, out)
            x += w + self.gap


class Col:
    def __init__(self, *items, gap=GAP_Y, indent=0):
        self.items = [i for i in items if i is not None]
        self.gap, self.indent = gap, indent

    def size(self):
        ws = [i.size() for i in self.items]
        return max([w for w, _ in ws] or [0]) + self.indent, sum(h for _, h in ws) + self.gap * max(0, len(ws) - 1)

    def place(self, x, y, out):
        for i in self.items:
            w, h = i.size()
            if not (isinstance(i, Ctl) and i.kind is None):
                i.place(x + self.indent, y, out)
            y += h + self.gap


class Grid:
    """Rows whose cells line up in columns (labels, fields, units)."""

    def __init__(self, *rows, gap_x=GAP_X, gap_y=GAP_Y):
        self.rows = [[c for c in r] for r in rows]
        self.gx, self.gy = gap_x, gap_y

    def widths(self):
        n = max(len(r) for r in self.rows)
        ws = [0] * n
        for r in self.rows:
            for k, c in enumerate(r):
                if c is not None:
                    ws[k] = max(ws[k], c.size()[0])
        return ws

    def size(self):
        ws = self.widths()
        hs = [max([c.size()[1] for c in r if c is not None] or [0]) for r in self.rows]
        return sum(ws) + self.gx * (len(ws) - 1), sum(hs) + self.gy * (len(hs) - 1)

    def place(self, x, y, out):
        ws = self.widths()
        for r in self.rows:
            rh = max([c.size()[1] for c in r if c is not None] or [0])
            cx = x
            for k, c in enumerate(r):
                if c is not None and not (isinstance(c, Ctl) and c.kind is None):
                    c.place(cx, y + (rh - c.size()[1]) // 2, out)
                cx += ws[k] + self.gx
            y += rh + self.gy


class Group:
    def __init__(self, text, *items, cid=-1, name=None, gap=GAP_Y, minw=0):
        self.text, self.cid, self.name = text, cid, name
        self.body = Col(*items, gap=gap)
        self.minw = minw

    def size(self):
        w, h = self.body.size()
        return max(w + 14, text_width(self.text, 14), self.minw), h + 11 + 6

    def place(self, x, y, out):
        w, h = self.size()
        g = Ctl("GROUPBOX", self.text, self.cid, w, h, name=self.name)
        g.place(x, y, out)
        self.body.place(x + 7, y + 11, out)


def OKC(ok="OK", cancel="Cancel", help=True, extra=()):
    """The usual closing buttons, right-aligned at the bottom."""
    items = list(extra) + [DB(ok, 1), B(cancel, 2)]
    return Buttons(items, help=help)


class Buttons:
    def __init__(self, items, help=True, vertical=False):
        self.items, self.help, self.vertical = items, help, vertical


class Dialog:
    def __init__(self, did, name, caption, body, buttons=None, font=(8, "MS Shell Dlg"), style=None,
                 exstyle=None, page=False, size=None, comment=None, child=False):
        self.did, self.name, self.caption, self.body = did, name, caption, body
        self.buttons, self.font, self.style, self.exstyle = buttons, font, style, exstyle
        self.page, self.size_fixed, self.comment, self.child = page, size, comment, child

    def layout(self):
        out = []
        bw, bh = self.body.size() if self.body else (0, 0)
        self.body and self.body.place(MARGIN, MARGIN, out)
        W = bw + 2 * MARGIN
        H = bh + 2 * MARGIN
        if self.buttons is not None:
            items = self.buttons.items
            if self.buttons.vertical:
                # a column of buttons at the top right
                col_w = max(i.w for i in items)
                x = MARGIN + bw + 10
                y = MARGIN
                for i in items:
                    i.w = col_w
                    i.place(x, y, out)
                    y += i.h + 4
                W = x + col_w + MARGIN
                H = max(H, y - 4 + MARGIN)
                if self.buttons.help:
                    hb = Ctl("PUSHBUTTON", "", 998, 14, 14, style="BS_OWNERDRAW", name="IDC_HELPBUTTON")
                    hb.place(W - MARGIN - 14, max(y, H - MARGIN - 14), out)
                    H = max(H, hb.y + 14 + MARGIN)
            else:
                total = sum(i.w for i in items) + 4 * (len(items) - 1)
                need = total + 2 * MARGIN + (18 if self.buttons.help else 0)
                W = max(W, need)
                y = MARGIN + bh + (10 if bh else 0)
                x = W - MARGIN - total
                for i in items:
                    i.place(x, y, out)
                    x += i.w + 4
                if self.buttons.help:
                    hb = Ctl("PUSHBUTTON", "", 998, 14, 14, style="BS_OWNERDRAW", name="IDC_HELPBUTTON")
                    hb.place(MARGIN, y, out)
                H = y + BTN_H + MARGIN
        if self.caption is not None:
            W = max(W, text_width(self.caption, 40))
        self.W, self.H = W, H
        self.controls = out
        return out


def slug(text):
    t = text.replace("&", "")
    t = re.sub(r"%[sd]", "", t)
    t = re.sub(r"[^A-Za-z0-9]+", "_", t).strip("_").upper()
    words, out = t.split("_"), []
    for w in words:
        if out and len("_".join(out + [w])) > 28:
            break
        out.append(w)
    return "_".join(out)


PREDEF = {1: "IDOK", 2: "IDCANCEL", 3: "IDABORT", 4: "IDRETRY", 5: "IDIGNORE", 6: "IDYES", 7: "IDNO",
          9: "IDHELP", -1: "IDC_STATIC"}


def radio_groups_together(ctrls):
    """Puts the radio buttons of each group next to each other in the tab order.

    Controls placed between two radios of one group (edits beside a radio, labels)
    move behind the group's last radio, as a label's WS_GROUP would split the group.
    """
    def is_radio(c):
        return c.kind == "AUTORADIOBUTTON"
    out = list(ctrls)
    k = 0
    while k < len(out):
        c = out[k]
        if not is_radio(c):
            k += 1
            continue
        members = [k]
        j = k + 1
        while j < len(out):
            o = out[j]
            if is_radio(o):
                if getattr(o, "group", False):
                    break
                members.append(j)
            j += 1
        last = members[-1]
        between = [out[i] for i in range(k, last + 1) if i not in members]
        radios = [out[i] for i in members]
        out[k:last + 1] = radios + between
        k += len(radios)
    return out


def write_file(path, header, dialogs, names, common_names):
    """names: dict NAME -> number, filled here (shared across files)."""
    lines = ['#include "resource.h"', "", "// " + header, ""]
    for d in dialogs:
        d.layout()
        dname = d.name
        assert dname not in names or names[dname] == d.did, dname
        if isinstance(d.did, int):
            names[dname] = d.did
        used = set()
        for c in d.controls:
            if c.cid in PREDEF and c.cid != -1 and c.name is None:
                c.ref = PREDEF[c.cid]
                continue
            if c.cid == -1 or c.cid is None:
                c.ref = "IDC_STATIC"
                continue
            if isinstance(c.cid, str):
                c.ref = c.cid
                continue
            nm = c.name
            k = d.controls.index(c)
            prev = d.controls[k - 1] if k else None
            if nm is None and not c.text and prev is not None and getattr(prev, "ref", "").startswith("IDC_") \
                    and prev.kind in ("EDITTEXT", "LTEXT") and prev.text is None \
                    and c.cls in ("msctls_updown32",) or (nm is None and c.kind == "SCROLLBAR" and prev is not None
                                                         and prev.kind == "EDITTEXT" and getattr(prev, "ref", "").startswith("IDC_")):
                nm = prev.ref + ("_SPIN" if c.cls == "msctls_updown32" else "_ARROWS")
            elif nm is None and not c.text and prev is not None and prev.kind == "LTEXT" and prev.text \
                    and abs(prev.y - c.y) <= 4 and c.kind in ("EDITTEXT", "COMBOBOX", "LISTBOX", "CONTROL") \
                    and slug(prev.text):
                nm = "IDC_" + dname[4:] + "_" + slug(prev.text)
            if nm is None:
                base = slug(c.text or "") if c.text else ""
                if not base:
                    base = {"EDITTEXT": "EDIT", "COMBOBOX": "COMBO", "LISTBOX": "LIST", "SCROLLBAR": "SCROLL",
                            "ICON": "ICON", "LTEXT": "TEXT"}.get(c.kind, (c.cls or "CTL").split("_")[0].upper())
                    if c.cls == "msctls_updown32":
                        base = "SPIN"
                    elif c.cls == "msctls_trackbar32":
                        base = "SLIDER"
                    elif c.cls == "msctls_progress32":
                        base = "PROGRESS"
                    base = f"{base}{c.cid}"
                nm = "IDC_" + dname[4:] + "_" + base
            if nm in used and names.get(nm) != c.cid:
                nm = f"{nm}_{c.cid}"
            if nm in names and names[nm] != c.cid:
                nm = f"{nm}_{c.cid}"
            used.add(nm)
            names[nm] = c.cid
            c.ref = nm
        if d.comment:
            lines.append("// " + d.comment)
        size = d.size_fixed or (0, 0, d.W, d.H)
        lines.append(f"{dname} DIALOGEX {size[0]}, {size[1]}, {size[2]}, {size[3]}")
        style = d.style
        if style is None:
            if d.page:
                style = "DS_SHELLFONT | DS_CONTROL | WS_CHILD | WS_CAPTION | WS_DISABLED"
            elif d.child:
                style = "DS_SHELLFONT | DS_CONTROL | DS_3DLOOK | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS"
            else:
                style = "DS_SHELLFONT | DS_MODALFRAME | DS_CONTEXTHELP | WS_POPUP | WS_CAPTION | WS_SYSMENU"
        if d.font[1] != "MS Shell Dlg":
            style = style.replace("DS_SHELLFONT", "DS_SETFONT")
        lines.append("STYLE " + style)
        if d.exstyle:
            lines.append("EXSTYLE " + d.exstyle)
        if d.caption is not None and not d.child:
            lines.append("CAPTION " + rc_quote(d.caption))
        lines.append(f'FONT {d.font[0]}, "{d.font[1]}"')
        lines.append("BEGIN")
        d.controls = radio_groups_together(d.controls)
        prev_radio = False
        for c in d.controls:
            st = []
            if c.style:
                st.append(c.style)
            is_radio = c.kind == "AUTORADIOBUTTON" or (c.kind == "CONTROL" and c.cls == "Button" and "RADIO" in (c.style or ""))
            if is_radio and getattr(c, "group", False):
                st.append("WS_GROUP | WS_TABSTOP")
            elif not is_radio and prev_radio and c.kind not in ("LTEXT", "RTEXT", "CTEXT", "GROUPBOX"):
                st.append("WS_GROUP")
            prev_radio = is_radio
            s = " | ".join(st)
            geo = f"{c.x}, {c.y}, {c.w}, {c.h}"
            if c.kind == "CONTROL":
                line = f"    CONTROL {rc_quote(c.text or '')}, {c.ref}, \"{c.cls}\", {s or 'WS_TABSTOP'}, {geo}"
            elif c.kind == "ICON" and not c.res:
                line = f"    CONTROL \"\", {c.ref}, \"Static\", SS_ICON, {geo}"
            elif c.kind == "ICON":
                line = f"    ICON {c.res}, {c.ref}, {c.x}, {c.y}, {c.w}, {c.h}"
            elif c.kind in ("EDITTEXT", "COMBOBOX", "LISTBOX", "SCROLLBAR"):
                line = f"    {c.kind} {c.ref}, {geo}" + (f", {s}" if s else "")
            else:
                line = f"    {c.kind} {rc_quote(c.text or '')}, {c.ref}, {geo}" + (f", {s}" if s else "")
            if c.exstyle:
                line += (", " if s or c.kind == "CONTROL" else ", 0, ") + c.exstyle if c.kind != "CONTROL" else f", {c.exstyle}"
            lines.append(line)
        lines.append("END")
        lines.append("")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


class Abs:
    """Controls at given places (for templates whose geometry is fixed)."""

    def __init__(self, w, h, *placed):
        self.w, self.h, self.placed = w, h, placed

    def size(self):
        return self.w, self.h

    def place(self, x, y, out):
        for px, py, c in self.placed:
            c.x, c.y = px, py
            out.append(c)
