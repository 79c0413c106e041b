from layout import *

FILE = "notes.rc"
HEADER = "Notes, rests and beams: accidentals, multi-measure rests, note settings, voices and tuplets"


def accidentals():
    rows = [("Unison/2nd", 1, "Aug", "Min", 0), ("2nd/3rd", 3, "Aug", "Min", 10), ("4th/5th", 6, "Aug", "Dim", 20),
            ("5th/6th", 8, "Aug", "Min", 30), ("6th/7th", 10, "Aug", "Min", 40)]
    grid = [[L("Interval"), L("Semitones:"), L("Major Keys..."), None, L("Minor Keys..."), None]]
    for name, semi, a, b, off in rows:
        grid.append([L(name), L(str(semi)), R(a, 1200 + off, g=True, w=30), R(b, 1201 + off, w=30),
                     R(a, 1300 + off, g=True, w=30), R(b, 1301 + off, w=30)])
    return Dialog(893, "IDD_ACCIDENTAL_INTERPRETATION", "Accidental Interpretation", Row(
        Grid(*grid), Ctl("LTEXT", "", 2226, 60, 60, style="SS_OWNERDRAW"), align="top"),
        OKC(extra=[B("&Reset", 1102)]))


def mm_rest():
    return Dialog(833, "IDD_MULTI_MEASURE_REST", "Multi-Measure Rest", Row(
        L("Combine measures:"), E(1108, 30, style="ES_AUTOHSCROLL | ES_READONLY"), GAP(4),
        L("through:"), E(1110, 30, style="ES_AUTOHSCROLL | ES_NUMBER"), SB(1109)), OKC())


def note_settings():
    fields = Grid(
        [L("Timbre:"), E(1132, 30), SB(1131), L("(1- 4)", 3552)],
        [L("Relative Kv:"), E(1134, 30), SB(1133), L("(-127 - 127)", 3553)],
        [L("Attack delay:"), E(1136, 30), SB(1135), S(3179, 60)],
        [L("Release delay:"), E(1138, 30), SB(1137), S(3180, 60)])
    return Dialog(827, "IDD_NOTE_SETTINGS", "Note Settings", Col(
        S(1206, 200, text="Note Attributes"),
        Row(Col(C("Staccato", 1122), C("Legato", 1123), C("Hide sound", 1129), C("Hide stem", 1201),
                C("Hide note-head", 1202), C("Cross staff", 1128)),
            Col(fields, Group("Grace Note", Row(R("Accented", 3342, g=True), R("Unaccented", 3343)), cid=3554)),
            align="top")), OKC())


def move_voice():
    def voices(base, g):
        return Row(R("1", base, g=True, w=22), R("2", base + 2, w=22), R("3", base + 1, w=22), R("4", base + 3, w=22))
    return Dialog(497, "IDD_MOVE_VOICE", "Move Voice", Col(
        Row(L("Staff"), S(3119, 30)),
        Group("From", voices(3120, True)), Group("To", voices(3124, True)),
        C("From selected note/rest", 3131),
        Grid([L("From:"), E(3130, 30, style="ES_AUTOHSCROLL | ES_NUMBER | WS_DISABLED"), UDN(3129)],
             [L("Through:"), E(3133, 30, style="ES_AUTOHSCROLL | ES_NUMBER"), UDN(3132)])), OKC())


def tuplets():
    num = "ES_AUTOHSCROLL | ES_NUMBER"
    return Dialog(879, "IDD_TUPLETS", "Tuplets", Grid(
        [L("Tuplet:"), E(1108, 24, style=num), UDN(1107), L("To:"), E(1110, 24, style=num), UDN(1109)],
        [C("Nested within:", 1106), E(1112, 24, style=num), UDN(1111), L("To:"), E(1114, 24, style=num), UDN(1113)]),
        OKC(ok="&OK", cancel="&Cancel"))


def dialogs():
    return [accidentals(), mm_rest(), note_settings(), move_voice(), tuplets()]
