from layout import *

FILE = "render.rc"
HEADER = "Layout, rendering and printing: music font, pages, printing and page set-up"

# Control ids of the system's common dialogs, as documented for custom templates.
EXTRA_NAMES = {}
for k in range(1, 17):
    EXTRA_NAMES[f"psh{k}"] = 0x400 + k - 1
EXTRA_NAMES["pshHelp"] = 0x40e
for k in range(1, 17):
    EXTRA_NAMES[f"chx{k}"] = 0x410 + k - 1
for k in range(1, 17):
    EXTRA_NAMES[f"rad{k}"] = 0x420 + k - 1
for k in range(1, 5):
    EXTRA_NAMES[f"grp{k}"] = 0x430 + k - 1
for k in range(1, 5):
    EXTRA_NAMES[f"rct{k}"] = 0x438 + k - 1
for k in range(1, 5):
    EXTRA_NAMES[f"ico{k}"] = 0x43c + k - 1
for k in range(1, 33):
    EXTRA_NAMES[f"stc{k}"] = 0x440 + k - 1
for k in range(1, 17):
    EXTRA_NAMES[f"lst{k}"] = 0x460 + k - 1
for k in range(1, 17):
    EXTRA_NAMES[f"cmb{k}"] = 0x470 + k - 1
for k in range(1, 17):
    EXTRA_NAMES[f"edt{k}"] = 0x480 + k - 1


def music_font():
    return Dialog(510, "IDD_SELECT_MUSIC_FONT", "Select Music Font", CB(3159, 140, kind="simple", drop=80), OKC())


def delete_pages():
    return Dialog(814, "IDD_DELETE_PAGES", "Delete Pages", Row(
        L("Delete page:"), E(1108, 30, style="ES_AUTOHSCROLL | ES_READONLY"), GAP(6),
        L("through:"), E(1110, 30, style="ES_AUTOHSCROLL | ES_NUMBER"), SB(1109)), OKC())


def insert_pages():
    return Dialog(822, "IDD_INSERT_PAGES", "Insert Pages", Col(
        Row(L("Number of pages:"), E(1108, 30, style="ES_AUTOHSCROLL | ES_NUMBER"), UD(1107)),
        Group("Position", R("Before current page", 1109, g=True), R("After current page", 1110)),
        C("Blank Page", 3502)), OKC())


def print_abort():
    return Dialog(841, "IDD_PRINT_ABORT", "Printing", Col(
        L("Printing page"), S(4297, 40, style="NOT WS_VISIBLE")),
        Buttons([B("Cancel", 2)], help=False),
        style="DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU")


def printer_group():
    return Group("Printer", Grid(
        [L("&Name:", "stc6"), CB("cmb4", 150, sort=True), B("&Properties", "psh2")],
        [L("Status:", "stc8"), S("stc12", 150), None],
        [L("Type:", "stc7"), S("stc11", 150), None],
        [L("Where:", "stc10"), S("stc14", 150), None],
        [L("Comment:", "stc9"), S("stc13", 150), C("Print to fi&le", "chx1")]), cid="grp4")


def print_dialog():
    rng = Group("Print range", R("All", "rad1", g=True),
                Row(R("Pages", "rad3", w=40), L("&from:", "stc2"), E("edt1", 26), L("&to:", "stc3"), E("edt2", 26)),
                R("List (separate by commas or spaces):", "rad2"), E(1167, 140), cid="grp1")
    copies = Group("Copies", Row(L("Number of &copies:", "stc5"), E("edt3", 26, style="ES_AUTOHSCROLL | ES_NUMBER")),
                   Row(ICO(0, "ico3"), C("C&ollate", "chx2")), cid="grp2")
    pages = Group("Pages", R("Every Page", 1069, g=True), R("Even Pages", 1070), R("Odd Pages", 1071), cid=3600)
    return Dialog(842, "IDD_PRINT", "Print", Col(printer_group(), Row(rng, copies, pages, align="top")),
                  OKC(help=False, extra=[B("&Help", "pshHelp")]))


def paper_group():
    return Group("Paper", Grid([L("Si&ze:", "stc2"), CB("cmb2", 120)], [L("&Source:", "stc3"), CB("cmb3", 120)]),
                 cid="grp2")


def orientation_group():
    return Group("Orientation", Row(ICO(0, "ico1"), Col(R("P&ortrait", "rad1", g=True), R("L&andscape", "rad2"))),
                 cid="grp1")


def print_setup():
    return Dialog("PAGESETUPPRINTDLG", "PAGESETUPPRINTDLG", "Print Setup",
                  Col(printer_group(), Row(paper_group(), orientation_group(), align="top")),
                  OKC(help=False, extra=[B("&Help", "pshHelp")]))


def page_setup(page):
    sample = Col(L("", "rct1", w=60, h=70, style="SS_WHITERECT") if False else
                 Ctl("LTEXT", "", "rct1", 70, 80, style="SS_WHITERECT"))
    shadows = [Ctl("LTEXT", "", "rct2", 4, 80, style="SS_GRAYRECT"), Ctl("LTEXT", "", "rct3", 74, 4, style="SS_GRAYRECT")]
    custom = Group("Custom size", Grid([L("Width:"), E(4268, 36)], [L("Height:"), E(4267, 36)]))
    sides = Group("Sides", R("Single sided", 1324, g=True), R("Double sided", 1325),
                  R("Start on left page", 1307, g=True), R("Start on right page", 1308),
                  R("Left pages", 3488, g=True), R("Right pages", 3489))
    margins = Group("Margins (inches)", Grid(
        [L("&Left:", "stc15"), E("edt4", 32), L("&Right:", "stc16"), E("edt6", 32)],
        [L("&Top:", "stc17"), E("edt5", 32), L("&Bottom:", "stc18"), E("edt7", 32)]), cid="grp4")
    body = Col(Row(Col(Row(sample.items[0], shadows[0], gap=0, align="top"), shadows[1], gap=0),
                   Col(paper_group(), custom), Col(orientation_group(), sides), align="top"),
               margins,
               *([L("NOTE:  Paper sizes preceded by (*) may not be supported by the current printer."),
                  Row(C("Save as Default for New Manuscripts", 3451), GAP(20), B("&Printer...", "psh3"))] if page else []))
    if page:
        return Dialog(633, "IDD_PAGE_SETUP", "Page Setup", body, page=True)
    return Dialog(868, "IDD_SET_MARGINS", "Set Margins for Page", body,
                  OKC(help=False, extra=[B("&Printer...", "psh3"), B("&Help", "pshHelp")]))


def dialogs():
    return [music_font(), delete_pages(), insert_pages(), print_abort(), print_dialog(), print_setup(),
            page_setup(False), page_setup(True)]
