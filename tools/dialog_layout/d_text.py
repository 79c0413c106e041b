from layout import *

FILE = "text.rc"
HEADER = "Text: chord symbols and diagrams, text blocks, lyrics, fonts, symbols, pictures, lines and shapes"
NUM = "ES_AUTOHSCROLL | ES_NUMBER"


def chord_usage():
    ro = "ES_AUTOHSCROLL | ES_READONLY"
    return Dialog(743, "IDD_CHORD_FILE_USAGE", "Chord Definition File Usage", Col(
        L("Current file:"), Row(E(3801, 200, style=ro), B("Use VL Default", 4307, w=60), B("Select File...", 4258, w=60)),
        L("Default for new files:"),
        Row(E(3258, 200, style=ro), B("Use VL Default", 4308, w=60), B("Select File...", 4259, w=60))), OKC())


def chord_editor():
    return Dialog(737, "IDD_CHORD_SYMBOL_SELECTION", "Chord Symbol Selection", Col(
        CUSTOM("VLSpreadSheet", 3779, 360, 200, style="WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL"),
        Row(L("Volume", 4192), TB(3795, 90), GAP(10), L("Speed", 4191), TB(3796, 90), GAP(10),
            L("(Ctrl + LClick to play chord)"))), None,
        style="DS_SHELLFONT | DS_CONTEXTHELP | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX",
        comment="Its menu bar (CHORDMAINT) is attached when the dialog opens.")


def chord_type_name():
    return Dialog(741, "IDD_CHORD_TYPE_NAME", "Chord Type Name", Col(
        L("New chord type:", 3791, w=100), E(3789, 150), C("Initialize with copied chord type", 4327)), OKC())


def chord_file_attributes():
    names = Row(*[E(3266 + k, 14) for k in range(6)], gap=3)
    return Dialog(739, "IDD_CHORD_FILE_ATTRIBUTES", "Set Chord Definition File Attributes", Col(
        Grid([L("Frame height:"), E(3256, 24, style=NUM), UD(3255), L("Staff degrees")],
             [L("Strings:"), E(3236, 24, style=NUM), UD(3235), None],
             [L("Frets:"), E(3238, 24, style=NUM), UD(3237), None]),
        Row(L("String names:"), names),
        C("Fret numbers on left", 3246), C("Show string names", 3259), C("Show fingering", 3273),
        Group("Chord font", Row(L("Size:"), E(3260, 30)), S(1709, 150), B("Select Font...", 3261))), OKC())


def select_chord():
    t = lambda kind, text, cid, w, h, style=None: Ctl(kind, text, cid, w, h, style=style)
    radio = lambda text, cid, w, first=False: (Ctl("AUTORADIOBUTTON", text, cid, w, 10,
                                                    style="WS_GROUP | WS_TABSTOP" if first else None))
    placed = [
        (7, 14, t("GROUPBOX", "Include:", 3615, 85, 50)),
        (13, 25, radio("Symbol and name", 3192, 74, True)), (13, 37, radio("Symbol only", 1203, 74)),
        (13, 49, radio("Name only", 1109, 74)),
        (96, 7, t("LTEXT", "", 2237, 81, 70, "SS_SUNKEN | WS_BORDER")),
        (181, 8, t("GROUPBOX", "Select definition file", 4184, 103, 50)),
        (187, 17, t("LISTBOX", None, 3800, 91, 36, "LBS_SORT | LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_TABSTOP | WS_GROUP")),
        (180, 62, t("DEFPUSHBUTTON", "&OK", 1, 50, 14, "WS_GROUP")), (234, 62, t("PUSHBUTTON", "&Cancel", 2, 50, 14)),
        (13, 78, t("GROUPBOX", "Key root:", 3689, 60, 143, "BS_CENTER")),
    ]
    for k, n in enumerate("CDEFGAB"):
        placed.append((29, 89 + 12 * k, radio(n, 1204 + k, 37, k == 0)))
    placed += [(19, 174, t("GROUPBOX", "Accidental:", 4183, 45, 41)),
               (27, 186, t("AUTOCHECKBOX", "Flat", 1202, 33, 10, "WS_GROUP")), (27, 200, t("AUTOCHECKBOX", "Sharp", 1201, 33, 10)),
               (79, 79, t("GROUPBOX", "Chord type:", 3673, 141, 143))]
    types = ["Major", "Minor", "Augmented", "Dominant 7", "Major 7", "Minor 7", "Diminished 7", "Augmented 7",
             "Major 6", "Dom 7 (9)", "Suspended 4", "Dom 7 (sus 4)", "Minor 6", "add 2", "Min 7 (-5)", "Dom 7 (9-5)"]
    for k in range(10):
        placed.append((87, 96 + 12 * k, radio(types[k], 1211 + k, 57, k == 0)))
    for k in range(6):
        placed.append((149, 144 + 12 * k, radio(types[10 + k], 1221 + k, 64)))
    placed += [(150, 88, t("LTEXT", "Other chord types:", 3692, 62, 8)),
               (158, 98, t("LISTBOX", None, 3247, 54, 43, "LBS_SORT | LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_TABSTOP")),
               (224, 78, t("GROUPBOX", "Over a bass:", 3691, 60, 143, "BS_CENTER"))]
    for k, n in enumerate("CDEFGAB"):
        placed.append((241, 89 + 12 * k, radio(n, 1227 + k, 36, k == 0)))
    placed += [(230, 174, t("GROUPBOX", "Accidental:", 3690, 45, 40)),
               (235, 186, t("AUTOCHECKBOX", "Flat", 1235, 33, 10, "WS_GROUP")), (235, 199, t("AUTOCHECKBOX", "Sharp", 1234, 33, 10)),
               (7, 70, t("LTEXT", "Chord name font:", 247, 24, 8, "NOT WS_VISIBLE | WS_DISABLED")),
               (33, 69, Ctl("COMBOBOX", None, 1246, 84, 96, style="CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP | NOT WS_VISIBLE | WS_DISABLED", vis_h=14)),
               (7, 209, t("PUSHBUTTON", "Edit...", 1245, 30, 14, "NOT WS_VISIBLE | WS_DISABLED"))]
    d = Dialog(564, "IDD_SELECT_CHORD", "Select Chord and Symbol", Abs(291, 230, *placed), None, font=(8, "Tahoma"),
               size=(0, 0, 291, 230))
    return d


def edit_diagrams():
    fingers = Row(*[Col(L(str(k + 1)), Row(E(3169 + 2 * k, 12, style=NUM), UD(3168 + 2 * k), gap=0)) for k in range(6)],
                  gap=4)
    return Dialog(562, "IDD_EDIT_CHORD_DIAGRAMS", "Edit Chord Diagrams", Row(
        Col(Row(LB(3283, 60, 120, extra=" | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY"),
                LB(3222, 80, 120, extra=" | LBS_NOTIFY"), align="top"),
            S(4330, 144), C("Show alternate key signature", 3804)),
        Col(Ctl("LTEXT", "Grid", 3243, 110, 110, style="SS_SUNKEN | SS_NOTIFY"),
            Row(L("Start fret:"), E(3221, 16, style=NUM), UD(3220)), L("Fingers:"), fingers),
        Col(B("&Paste", 4328), B("&Edit", 3284), B("Pla&y", 3792), B("C&lear", 3240), B("&Save", 3254),
            B("&Cancel", 3241), DB("E&xit", 1)), align="top"), None)


def text_block(did, name, caption, staff):
    just = Row(*[Ctl("CONTROL", t, 1306 + k, 20, 16, cls="Button",
                     style="BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_BITMAP" + (" | WS_GROUP | WS_TABSTOP" if k == 0 else ""))
                 for k, t in enumerate(["JUSTL", "JUSTC", "JUST", "JUSTR"])], gap=2)
    top = [Row(L("Staff name:"), ML(1304, 200, 40)), Row(L("Short name:"), E(4349, 200))] if staff else [ML(1304, 250, 60)]
    return Dialog(did, name, caption, Col(
        *top,
        Row(just, GAP(6), R("Auto", 1311, g=True), R("Fixed leading", 1312), E(1313, 24), L("% of Font size")),
        Row(L("Tracking:"), CB(1315, 70), GAP(10), C("Circle Fingering", 4243, style="NOT WS_VISIBLE")),
        Row(S(1709, 160), B("Change...", 1314))), OKC(ok="&OK", cancel="&Cancel", extra=[B("&Reset", 1100)]))


def in_place():
    return Dialog(816, "IDD_IN_PLACE_EDIT", None, Row(E(1228, 120), Ctl("DEFPUSHBUTTON", "OK", 1, 30, 16)),
                  None, font=(12, "Arial"), style="DS_SETFONT | WS_POPUP",
                  comment="Borderless; the program sizes it to the text and keeps the button out of sight.")


def da_capo():
    return Dialog(550, "IDD_DA_CAPO", "Da Capo/Dal Segno", Row(
        S(3212, 40, h=24), Group("Additional text:", R("None", 3197, g=True), R("...al Fine", 3198), R("...al Coda", 3199)),
        align="top"), OKC())


def coda():
    return Dialog(552, "IDD_CODA", "Coda", Col(
        L("Format:"),
        Row(Col(R("go to Coda", 3209, g=True), Col(R("(none)", 3210, g=True), R("'al Coda' + ", 3211),
                                                   R("'to Coda' + ", 3214), indent=10)),
            Col(R("the Coda", 3208), Col(R("(none)", 3206, g=True), R(" + 'Coda'", 3207), indent=10)),
            Ctl("LTEXT", "", 4246, 40, 40, style="SS_BITMAP | SS_CENTERIMAGE"), align="top")), OKC(),
        comment="3208 and 3209 choose the role; each set of radios below them is its own group.")


def font_controls(kinds, kind_texts=("Use a QuickFont", "Specify a WinFont")):
    return Col(
        *([R(kind_texts[0], 1706, g=True)] if kinds else []),
        LB(1708, 130, 60),
        *([R(kind_texts[1], 1707)] if kinds else []),
        Row(S(1709, 100), B("Select", 1710)),
        Row(L("Height in staff lines:"), E(1702, 30), SB(1700), SB(1701)),
        Row(C("Bold", 1703), C("Italic", 1704), C("Underline", 1705)))


def select_font():
    return Dialog(846, "IDD_SELECT_FONT", "Select Font", Col(font_controls(True), C("Save Preferences", 1712)), OKC())


def quick_fonts():
    return Dialog(819, "IDD_SETUP_QUICK_FONTS", "Setup QuickFonts", Col(
        font_controls(False), Row(B("Set new Quick name", 1311, w=80), E(1204, 90, style="ES_AUTOHSCROLL | NOT WS_VISIBLE")),
        C("Save Preferences", 1712)), OKC())


def fonts_page():
    return Dialog(626, "IDD_FONTS", "Fonts", Col(
        Row(Group("Quick Fonts", font_controls(False),
                  Row(B("Set new Quick name", 1311, w=80), E(1204, 90, style="ES_AUTOHSCROLL | NOT WS_VISIBLE"))),
            Col(Group("Music Font", LB(3159, 110, 50)),
                Group("Chord Symbol File", E(3257, 110, style="ES_AUTOHSCROLL | ES_READONLY"),
                      Row(B("Select File", 4261), B("Reset", 4262)))), align="top"),
        Row(C("Save as Default for New Manuscripts", 1712), B("Reset to VL Default Quick Fonts", 4245, w=120))),
        page=True)


def set_image():
    return Dialog(862, "IDD_SET_IMAGE", "Set Image", Col(
        Row(R("Text line", 1201, g=True), E(1711, 180)),
        Row(R("Single symbol", 1202), Ctl("LTEXT", "", 1203, 40, 30, style="SS_SUNKEN | SS_CENTER"),
            B("Select Symbol", 1204, w=60)),
        Group("Font", font_controls(True, ("QuickFont", "WinFont")))), OKC())


def select_symbol():
    return Dialog(892, "IDD_SELECT_SYMBOL", "Select Symbol", Row(
        Col(R("QuickFont", 2216, g=True), R("WinFont", 2215), LB(1708, 100, 80),
            B("Select Font...", 2208, style="NOT WS_VISIBLE"), S(2211, 100), S(2261, 100),
            Row(L("Character Code:"), E(2207, 24, style=NUM), UD(2206))),
        CUSTOM("VLSpreadSheet", 2212, 180, 180), align="top"), OKC())


def picture():
    return Dialog(891, "IDD_PICTURE", "Picture", Col(
        Group("Display as", R("Color", 3079, g=True), R("Black and White", 3080)),
        C("Keep height/width ratio", 2190), C("Draw Opaque", 2192)), OKC(ok="&OK", cancel="&Cancel"))


def rich_text():
    bmp = lambda t, i: Ctl("PUSHBUTTON", t, i, 16, 14, style="BS_BITMAP")
    return Dialog(491, "IDD_RICH_TEXT_BLOCK", "Text Block", Col(
        Row(CB(4012, 90, sort=True), CB(4013, 30), CB(4014, 60),
            Row(bmp("B", 4001), bmp("I", 4002), bmp("U", 4003), bmp("C", 4016), gap=1), GAP(4),
            Row(bmp("jleft", 4017), bmp("jcenter", 4018), bmp("jright", 4019), bmp("bullet", 4020), gap=1)),
        CUSTOM("RichEdit20A", 4000, 330, 120,
               style="ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | WS_BORDER | WS_TABSTOP")), OKC())


WIDTHS = ["1/16th space", "1/8th space", "1/4th space", "1/2   space"]


def width_group(title, gid, edit, updown):
    return Group(title, *[R(t, 1316 + k, g=(k == 0)) for k, t in enumerate(WIDTHS)],
                 Row(R("Specified", 1321), E(edit, 30), UD(updown), L("Degrees", 107)), cid=gid)


def line_attributes():
    styles = [Row(R(t, 3215 + k, g=(k == 0), w=50), Ctl("LTEXT", "", -1, 40, 10, style="SS_BITMAP | SS_CENTERIMAGE"))
              for k, t in enumerate(["Solid", "Dotted", "Dashed", "Wavy"])]
    for k, r in enumerate(styles):
        r.items[1].bitmap = [770, 768, 767, 769][k]
    return Dialog(825, "IDD_LINE_ATTRIBUTES", "Line Attributes", Row(
        Col(Group("Line Style:", *styles, cid=3550), C("Arrow", 3360)),
        width_group("Line Width:", 3549, 1324, 1325), align="top"), OKC(ok="&OK", cancel="&Cancel"))


def shape(did, name, caption, edit):
    return Dialog(did, name, caption, Row(
        width_group("Line Width", 3528, edit, edit + 1 if edit == 1324 else 1322),
        Col(Group("Frame", R("Black", 1311, g=True), R("Whiteout", 1312), cid=3529),
            Group("Interior", R("Black", 1313, g=True), R("Whiteout", 1314), R("Transparent", 1315), cid=3530)),
        align="top"), OKC(ok="&OK", cancel="&Cancel"))


def dialogs():
    return [chord_usage(), chord_editor(), chord_type_name(), chord_file_attributes(), select_chord(),
            edit_diagrams(), text_block(509, "IDD_TEXT_BLOCK", "Place Text Block", False),
            text_block(897, "IDD_STAFF_LABEL", "Staff Label", True), in_place(), da_capo(), coda(),
            select_font(), quick_fonts(), fonts_page(), set_image(), select_symbol(), picture(), rich_text(),
            line_attributes(), shape(804, "IDD_BOX_ATTRIBUTES", "Box Attributes", 1324),
            shape(809, "IDD_ELLIPSE_ATTRIBUTES", "Ellipse Attributes", 1323)]
