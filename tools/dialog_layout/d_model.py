from layout import *

FILE = "model.rc"
HEADER = "Score model: measure, barline and part-extraction dialogs"

RANGE_PAIRS = [Row(R("This measure only", 1107, g=True), R("All measures in staff", 1108)),
               Row(R("This staff only", 1109, g=True), R("All staves in system", 1110)),
               Row(R("This system only", 1114, g=True), R("This system to page end ", 1111)),
               Row(R("This page only", 1112, g=True), R("This page to end", 1113))]


def ranges():
    return Group("Range", Grid(*[[r.items[0], r.items[1]] for r in RANGE_PAIRS]))


def barlines():
    kinds = [R(t, 1122 + k, g=(k == 0), w=80) for k, t in enumerate(
        ["Single barline", "Double barlines", "Begin section", "End section", "Thick barline",
         "Start repeat", "End repeat", "Both repeats", "Dotted barline"])]
    return Dialog(883, "IDD_BARLINES", "Barlines", Col(
        S(1106, 200),
        Row(Group("Barline", *kinds), Col(
            C("Hide barline", 1118), C("Hide bar left-of-staff", 1212), C("Hide staff lines", 4309),
            Grid([L("Measure length (32nds):"), E(1210, 30, style="ES_AUTOHSCROLL | ES_NUMBER")],
                 [L("Repeats:"), E(1211, 30, style="ES_AUTOHSCROLL | ES_NUMBER")]),
            B("Set Measure &Number...", 2076, w=100), B("&Hide Measure Objects...", 2064, w=100),
            B("&Show Measure Objects...", 3326, w=100), B("&Lock/ Unlock...", 3335, w=100)), align="top")), OKC())


def set_measure_number():
    return Dialog(884, "IDD_SET_MEASURE_NUMBER", "Set Measure Number", Col(
        Row(L("New measure number:"), E(2079, 32, style="ES_AUTOHSCROLL | ES_NUMBER")),
        Group("Renumber", R("up to next change", 2082, g=True), R("to end of piece", 2081),
              Row(R("up to measure number:", 2096), E(2099, 32, style="ES_AUTOHSCROLL | ES_NUMBER")))), OKC())


def hide_objects():
    return Dialog(882, "IDD_HIDE_MEASURE_OBJECTS", "Hide Measure Objects", Col(
        S(1106, 200),
        Row(Group("Hide", C("Key Sig change", 1120), C("Key Cancel", 1115), C("Clef change", 1119),
                  C("Time Sig change", 1121), C("Measure Number", 2162)),
            Col(Group("Rests", C("Up stems", 1206), C("Up stems Aux", 1207), C("Dn stems", 1208),
                      C("Dn stems Aux", 1209)),
                Group("Aux notes", C("Up stems", 1215), C("Down stems", 1216))), align="top"),
        ranges()), OKC())


def show_objects():
    return Dialog(581, "IDD_SHOW_MEASURE_OBJECTS", "Show Measure Objects", Col(
        S(1106, 200),
        Group("Show", C("Clef", 1119), C("Key Signature", 1120), C("Time Signature", 1121)),
        ranges()), OKC())


def shift_barlines():
    return Dialog(610, "IDD_SHIFT_BARLINES", "Shift Barlines", Col(
        Row(Group("Direction", R("Left", 3344, g=True), R("Right", 3345)),
            Col(Row(L("Amount (ticks):"), E(3349, 36), UD(3348)),
                Row(L("From Bar:"), E(3347, 36, style="ES_AUTOHSCROLL | ES_NUMBER"))), align="top"),
        Group("Range", R("To end of piece", 3350, g=True, w=70),
              Row(R("Through bar:", 3351, w=70), E(3353, 30), UD(3352)),
              Row(R("This bar plus:", 3354, w=70), E(3356, 30), UD(3355)))), OKC())


def extract_layout(page):
    body = Col(
        Group("Layout", R("Load from Template file", 3114, g=True), R("Copy from master score", 3115),
              R("Use new file defaults", 3116),
              *([] if page else [Row(R("Use last selection:", 3117), S(3105, 100))])),
        Group("Options", C("Copy Master Page items", 3134), C("Copy page one items", 3135),
              *([] if page else [C("Auto-generate MMRs", 3389), C("Auto-detect End of Part", 3390)])),
        *([C("Save as Default for New Manuscripts", 3451)] if page else []))
    if page:
        return Dialog(630, "IDD_PART_EXTRACT", "Part Extract", body, page=True)
    return Dialog(495, "IDD_EXTRACT_PART_LAYOUT", "Extract Part Layout", body, OKC())


def dialogs():
    return [barlines(), set_measure_number(), hide_objects(), show_objects(), shift_barlines(),
            extract_layout(False), extract_layout(True)]
