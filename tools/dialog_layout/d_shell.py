from layout import *

FILE = "shell.rc"
HEADER = "Application shell: progress, hints, text tool bar, preference pages and option dialogs"
SAVE_DEF = "Save as Default for New Manuscripts"


def metrics_page():
    rows = [(1706, " Space after braces"), (1702, " Space after brackets"), (1714, "* Space before clefs"),
            (1718, "* Space before key"), (1722, " Space for key symbols"), (1726, " Space before time sig"),
            (1730, "* Space before first beat"), (1734, "* Space after last beat"),
            (1782, "* Space after accidental"), (1754, " Width of staff lines"), (1742, " Width of beams"),
            (1746, " Beam separation"), (1750, " Width of note stems"), (1758, " Width of  barlines"),
            (1786, " Width of thick bars"), (1790, " Space between bars"), (1762, " Slur thickness"),
            (1770, " Slur sharpness"), (1774, " Tie thickness"), (1766, " Tie sharpness"),
            (1778, " Tie curvature"), (1794, " Tie offset - X"), (1798, " Tie offset - Y")]
    def grid(part):
        return Grid(*[[L(t, w=100), E(e, 32), SB(e - 1)] for e, t in part])
    return Dialog(627, "IDD_MUSIC_METRICS", "Music Metrics", Col(
        Row(grid(rows[:12]), GAP(6), grid(rows[12:]), align="top"),
        L("*Reformat required to effect changes", 3581),
        Row(C(SAVE_DEF, 3451), GAP(20), B("&Reset", 1100), B("Reset to VL Defaults", 2247))), page=True)


def staff_size_page():
    names = ["Size 00", "Size 0", "Size 1      Giant", "Size 2      English", "Size 3      Regular",
             "Size 4      Peter", "Size 5      Band", "Size 6      Choral", "Size 7      Cadenza",
             "Size 8      Pearl", "User specified:"]
    radios = [R(t, 1300 + k, g=(k == 0), w=96) for k, t in enumerate(names)]
    return Dialog(628, "IDD_STAFF_SIZE", "Staff Size", Col(
        Row(Group("Staff size", *radios[:10], Row(radios[10])), Col(
            Grid([L("Degrees per inch"), E(1312, 36)], [L("Degrees per centimeter"), E(3161, 36)])), align="top"),
        C(SAVE_DEF, 3451)), page=True)


def layout_fields(page):
    fields = Grid(
        [C("Systems per page:", 1125), E(1118, 28), SB(1117)],
        [C("Measures per system", 1123), E(1116, 28), SB(1115)],
        [C("Staff separation:", 1124), E(1112, 28), SB(1111)],
        [C("(Maximum) system separation:", 1216), E(2252, 28), SB(2251)])
    spacing = Group("Spacing", R("Fit to margins", 1214, g=True), Row(R("Use page", 1215), E(1217, 28)))
    apply_to = Group("Apply to", R("This page only", 1119, g=True), R("This page to end", 1120))
    respace = Group("Reformat", C("Respace systems", 1212), C("Respace measures", 1121))
    default = C(SAVE_DEF if page else "Set default for new pages", 1126)
    return Col(Row(Col(fields, spacing), Col(apply_to, respace), align="top"), default)


def page_layout_dialog():
    return Dialog(873, "IDD_PAGE_LAYOUT", "Page Layout and Formatting", layout_fields(False),
                  OKC(extra=[B("&Reset", 1100), B("Set Page Number...", 2108, w=72)]))


def page_layout_page():
    return Dialog(657, "IDD_PAGE_LAYOUT_PAGE", "Page Layout", layout_fields(True), page=True)


def set_page_number():
    return Dialog(885, "IDD_SET_PAGE_NUMBER", "Set Page Number", Col(
        Row(L("New page number:"), E(2079, 32)),
        Group("Renumber", R("up to next page number setting", 2082, g=True), R("to end of piece", 2081),
              Row(R("up to page number:", 2096), E(2099, 32)))), OKC())


def measure_numbering_page():
    return Dialog(629, "IDD_MEASURE_NUMBERING", "Measure Numbering", Col(
        Row(Col(Group("Numbering", R("None", 1110, g=True), R("Each System", 1111),
                      Row(R("Every", 1112), E(1121, 24), SB(1120), L("measures"))),
                Group("Count", R("Manuscript measures", 1122, g=True), R("System measures", 1123)),
                C("Show numbering changes", 3187)),
            Col(Group("Location", R("Centered", 1113, g=True), R("Right of barline", 1114), R("Left of staff", 3336)),
                Group("Frame", R("Normal", 3337, g=True), R("Box", 3338), R("Circle", 3339), R("Round Box", 3340))),
            align="top"),
        Row(Grid([L("Horizontal offset:"), E(1206, 32), SB(1204), SB(1205)],
                 [L("Vertical offset:"), E(1222, 32), SB(1220), SB(1221)]), GAP(10), B("Select font...", 1119)),
        C(SAVE_DEF, 3451)), page=True)


def new_manuscript():
    fields = Grid([L("Staves per System:"), E(1113, 28), SB(1112)],
                  [L("Staff Separation:"), E(1110, 28), SB(1109)],
                  [L("Systems per Page:"), E(1117, 28), SB(1116)],
                  [L("System Separation:"), E(1123, 28), SB(1122)],
                  [L("Measures per System:"), E(1115, 28), SB(1114)])
    return Dialog(836, "IDD_NEW_MANUSCRIPT", "New Manuscript", Col(
        Row(Col(R("Use Selected Template", 3485, g=True), LB(3483, 110, 84, sort=True),
                B("Search for Template Files...", 2257, w=110)),
            Col(R("Use Generic Layout", 3507), Group("Generic Layout", fields, cid=3508)), align="top"),
        C("Save as Default for New Documents", 1210)), OKC(cancel="&Cancel"))


def note_head():
    rows = [Row(*[OWN("", 1107 + r * 6 + k, 24, 24) for k in range(6)]) for r in range(3)]
    return Dialog(847, "IDD_NOTE_HEAD", "Set Note-head", Col(*rows, S(1125, 164)),
                  OKC(ok="&OK", cancel="&Cancel", extra=[B("&Reset", 1100)]))


def backup_save():
    return Dialog(803, "IDD_BACKUP_SAVE", "Backup and Save", Grid(
        [L("Number of Backups:"), E(2164, 28), UD(2163), None],
        [L("Save file automatically after:"), E(1108, 28), UD(1107), L(" changes")]), OKC())


def pick_list():
    return Dialog(492, "IDD_PICK_LIST", "Pick List Options", Col(
        Row(L("Retain:"), E(3103, 24), UD(3102), L("entries in pick list")),
        L("Select drives to include in pick list:"), LB(3098, 150, 60, multi=True),
        C("Load last file on startup", 3099)), OKC())


def toolbars_page():
    bars = [(3069, "File"), (3072, "Edit"), (3071, "View"), (3075, "Pagers"), (3074, "Go To"),
            (3077, "Text"), (2219, "Voices"), (3076, "Notes"), (3070, "MIDI"), (3073, "Window")]
    checks = [C(t, i, w=50) for i, t in bars]
    return Dialog(634, "IDD_TOOLBARS", "Toolbars", Col(
        Row(Group("Toolbars", Row(Col(*checks[:5]), Col(*checks[5:])), Row(B("Select All", 3064))),
            Group("Options", C("&Float Main Toolbar", 3062), C("&Retain Main Toolbar in Band", 2258),
                  C("Display button &text", 3058), C("&Use small toolbars", 3009)), align="top"),
        B("Reset to VL defaults", 4295, w=80)), page=True)


def screen_page():
    return Dialog(635, "IDD_SCREEN_DISPLAY", "Screen Display", Col(
        Group("Screen", C("Use Font Smoothing", 3440), C("Use DirectX", 3439), C("Use System Colors", 3441),
              C('Use "Flat"  Option Buttons in Dialogs', 3447)),
        Group("Display", C("Display Popup Menus", 3442), C("Display Status Bar", 3443), C("Display Tool Tips", 3444)),
        Group("Background", Row(C("Use Pattern Background", 4255), B("Load Background Pattern...", 4249, w=100)))),
        page=True)


def palettes_page():
    return Dialog(636, "IDD_TOOL_PALETTES", "Tool Palettes", Group("Palettes",
        C("Synchronize Palette Movement", 3445), C("Use Small Palettes", 3446)), page=True)


def lock_measures():
    return Dialog(582, "IDD_LOCK_MEASURES", "Lock/Unlock Measures", Col(
        R("Lock measure range", 3327, g=True), R("Lock all measures", 3334),
        R("Unlock measure range", 3328), R("Unlock all measures", 3329),
        L("Range:", 3696),
        Row(L("From:", 3536), E(3331, 30, style="ES_AUTOHSCROLL | ES_NUMBER"), UD(3330), GAP(6),
            L("To:", 3577), E(3333, 30, style="ES_AUTOHSCROLL | ES_NUMBER"), UD(3332))), OKC())


def measurement_display():
    return Dialog(661, "IDD_MEASUREMENT_DISPLAY", "Measurement Display Preference", Col(
        R("English (Inches) *", 3496, g=True), R("Metric", 3497), L("* System Default", 3727)), OKC())


def progress():
    return Dialog(501, "IDD_PROGRESS", "Progress...", PB(3145, 160, name="IDC_PROGRESS_BAR"),
                  Buttons([B("&Cancel", 2)], help=False),
                  style="DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_VISIBLE")


def hint(did, name, caption, font):
    p = name[4:]
    body = Col(Row(ICO(403, 3413, name=f"IDC_{p}_ICON"), S(3516, 180, h=10, name=f"IDC_{p}_TITLE"), align="top"),
               S(3188, 204, h=64, name=f"IDC_{p}_TEXT"))
    style = "DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_BORDER" + (" | WS_CAPTION | WS_SYSMENU" if caption else "")
    return Dialog(did, name, caption, body, None, font=font, style=style)


def text_toolbar():
    # Sits inside a tool-bar band, so it has no margins and is one combo box high.
    return Dialog(569, "IDD_TEXT_TOOLBAR", None, Abs(
        210, 14, (0, 1, BMPB("W", 3314, 14, 12)), (18, 0, CB(3311, 96, sort=True, name="IDC_TEXT_TOOLBAR_FONT")),
        (118, 0, CB(3318, 28, sort=True, name="IDC_TEXT_TOOLBAR_SIZE")), (150, 0, CB(3321, 60, name="IDC_TEXT_TOOLBAR_SCRIPT"))), style="DS_SHELLFONT | DS_CONTROL | WS_CHILD", size=(0, 0, 210, 14))


def dialogs():
    return [progress(), hint(536, "IDD_HINT", None, (8, "Tahoma")),
            hint(691, "IDD_KEY_COMMANDS", "Key Commands", (8, "Courier New")),
            text_toolbar(), metrics_page(), staff_size_page(), page_layout_dialog(), set_page_number(),
            new_manuscript(), page_layout_page(), measure_numbering_page(), note_head(), backup_save(),
            pick_list(), toolbars_page(), screen_page(), palettes_page(), lock_measures(), measurement_display()]
