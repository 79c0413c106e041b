from layout import *

FILE = "signs.rc"
HEADER = "Signs: clefs, keys, times, staves, MIDI set-up, lines, dynamics, tempo and MIDI marks"
NUM = "ES_AUTOHSCROLL | ES_NUMBER"


def clef():
    fam = lambda title, gid, btn, bt, sb, nm: Group(title, Row(OWN(bt, btn, 24, 24), SB(sb, h=24), S(nm, 60)), cid=gid)
    return Dialog(810, "IDD_CLEF_SELECTION", "Clef Selection", Col(
        Row(Col(fam("G Clefs", 3531, 1120, "G", 2244, 2238), fam("F Clefs", 3532, 1123, "F", 2241, 2239)),
            Col(fam("C Clefs", 3533, 1121, "T", 2232, 2240), fam("Other", 3534, 1125, "P", 2242, 2234)), align="top"),
        Row(Col(R("Change from start of measure", 1500, g=True), R("Insert clef change within measure", 1501),
                C("Transpose", 1441),
                Row(C("Move notes", 1138), R("Up", 1139, g=True), R("Down", 1140)),
                Row(E(1142, 24, style=NUM), L("Chromatic steps", 203))),
            Group("Range", R("Up to first clef change", 1143, g=True), R("This measure only", 1144),
                  R("To end of piece", 1132), Row(R("Through measure:", 1133, w=76), E(1134, 28, style=NUM)),
                  Row(R("This measure plus:", 1135, w=76), E(1136, 28, style=NUM))), align="top")), OKC())


KEY_TIPS = 15


def key_buttons():
    btn = lambda k: Ctl("CONTROL", "", 1105 + k, 20, 20, cls="Button",
                        style="BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_ICON" + (" | WS_GROUP | WS_TABSTOP" if k == 0 else ""))
    return Group("Key Signature", Row(*[btn(k) for k in range(8)], gap=2), Row(*[btn(k) for k in range(8, 15)], gap=2),
                 cid=3547)


def key_selection():
    return Dialog(823, "IDD_KEY_SELECTION", "Key Selection", Col(
        Row(key_buttons(), Group("Mode", R("Major", 2223, g=True), R("Minor", 2224), cid=3546), align="top"),
        Row(Group("Range", R("Up to first key change", 1130, g=True), R("This measure only", 1131),
                  R("To end of piece", 1132), Row(R("Through measure:", 1133, w=76), E(1134, 28, style=NUM)),
                  Row(R("This measure plus:", 1135, w=76), E(1136, 28, style=NUM)), cid=3545),
            Group("Action", R("Transpose", 1141, g=True), R("No Transpose (Keep Original Pitches)", 1137),
                  Row(R("Up", 1213, g=True), R("Down", 1214)), C("All staves", 1215),
                  C("Transpose chord symbols", 2113),
                  R("Change from start of measure", 1200, g=True), R("Insert key change within measure", 1201),
                  cid=3548), align="top")), OKC())


def time_fields(beats, bsb, unit, usb, common_text):
    return Col(Grid([L("Beats per measure", 201), E(beats, 24, style=NUM), SB(bsb)],
                    [L("Note value of beat", 304), S(unit, 24, h=24), SB(usb, h=24)]),
               C(common_text, 2142))


def time_sig():
    return Dialog(852, "IDD_TIME_SIGNATURE", "Time Signature", Row(
        time_fields(1106, 1105, 1108, 1107, "Use Common/Cut Signature"),
        Group("Range", R("Up to first time signature change", 1109, g=True), R("This measure only", 1110),
              R("To end of piece", 1111),
              Row(R("Through measure:", 1113, w=76), E(1117, 28, style=NUM), SB(1116)),
              Row(R("This measure plus:", 1112, w=76), E(1115, 28, style=NUM), SB(1114))), align="top"), OKC())


def setup_key_time():
    return Dialog(664, "IDD_SETUP_KEY_TIME", "Setup Key and Time Signatures", Col(
        Row(key_buttons(), Group("Mode", R("Major", 2223, g=True), R("Minor", 2224), cid=3546), align="top"),
        Group("Time Signature", time_fields(1121, 1120, 1123, 1122, "Use Common/Cut Time"), cid=3728)),
        Buttons([DB("OK", 1)]))


def set_channel():
    return Dialog(808, "IDD_SET_CHANNEL", None, Row(E(1108, 24, style=NUM), SB(1107)),
                  Buttons([DB("OK", 1), B("Cancel", 2)], help=False),
                  style="DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_BORDER")


def staff_mgmt():
    return Dialog(851, "IDD_STAFF_MANAGEMENT", "Staff Management", Col(
        Row(S(1103, 50, text="Staff 00"), S(1104, 150)),
        Row(Group("Hide/Unhide Range", R("This staff only", 1213), R("All staves in system", 1214),
                  R("This system only", 1218), R("This system to end of page", 1215),
                  R("This page only", 1216), R("This page to end", 1217), cid=3582),
            Group("Hide", C("Staff", 1204), C("Staff Name", 1211), C("Clef", 1203), C("Key sig", 1205),
                  C("Time sig", 1207), cid=3583),
            Col(Grid([L("Staff Size:", 3585), E(2132, 28, style=NUM), L("(50-100%)", 3584)],
                     [L("Staff lines:", 309), Row(E(1220, 18, style=NUM), SB(1219), gap=0), L("(1-15)", 3586)]),
                C("Ossia Staff", 2127), C("to Staff Above", 2128), C("Connect Staves", 2129)), align="top")),
        OKC(extra=[B("MIDI Setup...", 1111), B("Unhide staves...", 1206, w=62), B("Transpose...", 1209)]))


def transpose_staff():
    return Dialog(857, "IDD_STAFF_TRANSPOSE", "Transpose", Col(
        Row(S(1138, 50, text="Staff 00"), S(1139, 150)),
        Row(Group("Interval", *[R(t, 1145 + k, g=(k == 0)) for k, t in enumerate(
            ["Second", "Third", "Fourth", "Fifth", "Sixth", "Seventh", "Octave"])]),
            Col(Group("Quality", R("Major", 1143, g=True, w=60), R("Minor", 1144, w=60)),
                Group("Direction", R("None", 1140, g=True), R("Up", 1141), R("Down", 1142)),
                Row(L("+", 213), E(1152, 20, style=NUM), L("Octaves", 212))),
            Col(C("Transpose MIDI playback", 1201), C("Transpose part extraction", 1202), C("Minor key", 1204)),
            align="top")), OKC())


def unhide():
    return Dialog(855, "IDD_UNHIDE_STAVES", "Unhide Staves", Col(
        R("Unhide all staves", 1204, g=True), R("Unhide this staff", 1205), CB(1202, 140)), OKC())


def staff_midi():
    grid = [[None, L("Port"), None, L("Channel"), None, L("Patch"), None, L("General MIDI Instrument", 3560),
             L("Timbre"), None]]
    for v in range(4):
        grid.append([L(f"Voice {v + 1}", [513, 514, 517, 518][v]), E(1156 + 2 * v, 28), SB(1155 + 2 * v),
                     E(1115 + 2 * v, 20, style=NUM), SB(1114 + 2 * v), E(1123 + 2 * v, 22, style=NUM),
                     SB(1122 + 2 * v), CB(1300 + v, 110, sort=False), E(1131 + 2 * v, 18, style=NUM), SB(1130 + 2 * v)])
    return Dialog(831, "IDD_STAFF_MIDI_SETUP", "Staff MIDI Setup", Col(
        Row(S(1154, 50, text="Staff 00"), S(1153, 150)),
        Group("Voice Patches", Grid(*grid), cid=3558),
        Row(Group("Staff Patches", Row(L("Staff Base Key Velocity:", 500), E(1164, 24, style=NUM), SB(1163)),
                  Row(L("Pan Left"), TB(4275, 80, style="TBS_AUTOTICKS | TBS_BOTTOM"), L("Right"), S(4277, 24)), cid=3557),
            Col(Group("Sort by", R("Patch #", 3406, g=True), R("Instrument", 3407)),
                C('Use "Easy" Percussion', 3477)), align="top")),
        OKC(extra=[B("&Reset", 1100)]))


PERC = [(3472, "General MIDI Percussion"), (3473, "Percussive Arts Soc. (P.A.S.) Percussion"),
        (3474, "Band Percussion"), (3475, "Other Percussion")]


def staff_instruments():
    rows = [[L(t, i), CB(3421 + v, 130), C(u, 3468 + v)] for v, (i, t, u) in enumerate(
        [(3641, "Voice 1", "Use Default *"), (3676, "Voice 2", "Use Default"),
         (3642, "Voice 3", "Use Default"), (3677, "Voice 4", "Use Default")])]
    return Dialog(622, "IDD_STAFF_INSTRUMENTS", "Setup Staff Instruments", Col(
        Row(L("Staff"), S(3417, 24), L("Name:"), E(3419, 140)),
        Group("Staff Type", R("Standard MIDI Instrument", 3457, g=True), *[R(t, i) for i, t in PERC], cid=3715),
        Grid(*rows), L("* Voice 1 is Staff Default"), L("** General MIDI Percussion Keys", 3476),
        Row(L("Pan Left"), TB(4276, 80, style="TBS_AUTOTICKS | TBS_BOTTOM"), L("Right"), S(4278, 24)),
        C("Use instrument for staff name", 4281)), OKC())


def perc_type():
    return Dialog(643, "IDD_SELECT_PERCUSSION", "Select Percussion Type", Col(
        *[R(t, i, g=(k == 0)) for k, (i, t) in enumerate(PERC)]), OKC())


def bracket_dialog(did, name, caption, ctrls, dashed=1104, image=1114):
    sample = Ctl("LTEXT", "Image" if did == 856 else "", 1315, 120, 28, style="SS_SUNKEN | SS_CENTER")
    body = Col(*ctrls, Row(sample, Col(C("Dashed bracket", dashed), B("Set image...", image)), align="top"))
    return Dialog(did, name, caption, body, OKC())


def octave():
    return bracket_dialog(864, "IDD_OCTAVE", "Octave", [Group("Kind", Row(
        R("8va  Octave above", 1302, g=True), R("8vb  Octave below", 1303)), Row(R("15ma above", 1304), R("15ma below", 1305)))])


def measure_end():
    return bracket_dialog(856, "IDD_MEASURE_END", "Measure End", [])


def repeat_ending():
    num = NUM
    return bracket_dialog(859, "IDD_REPEAT_ENDING", "Repeat Ending", [
        Row(L("From measure:"), E(1131, 30, style=num), GAP(4), L("Through:"), E(1132, 30, style=num)),
        L("Place up to 4 repeat numbers from left to right"),
        Row(*[Row(L(f"Pass {c}"), E(1133 + k, 20, style=num)) for k, c in enumerate("ABCD")])],
        dashed=1130, image=1125)


def wickette():
    return Dialog(790, "IDD_WICKETTE", "Wickette", C("Dashed bracket", 1104), OKC())


def dynamic():
    return Dialog(815, "IDD_DYNAMIC_MARKING", "Dynamic Marking", Col(
        Row(C("Enable MIDI", 1108), C("Key velocity", 1208)),
        Row(L("Add this amount to key velocities:"), E(1105, 28), SB(1104)),
        Row(R("Single occurrence", 1203, g=True), R("Gradual transition", 1204)),
        Row(B("Set Transition", 1205, w=80), B("Set Output Destination...", 1201, w=96)),
        Row(Ctl("LTEXT", "", 1315, 120, 28, style="SS_SUNKEN | SS_CENTER"), B("Set Image...", 1206), align="top")),
        OKC())


def hairpin():
    return Dialog(812, "IDD_CRESCENDO", "Crescendo/Diminuendo", Col(
        C("Enable MIDI", 1113),
        Row(R("MIDI Volume", 3090, g=True), R("Key Velocity", 1118)),
        Row(L("Gradually change"), L("from:"), E(1112, 28), SB(1111), L("to:"), E(1115, 28), SB(1114)),
        Row(L("Line width:"), E(1117, 28, style=NUM), SB(1116), L("(128 = 1 staff space)")),
        B("Set Output Destination...", 1119, w=96)), OKC())


def tempo():
    return Dialog(876, "IDD_TEMPO_MARKING", "Tempo Marking", Col(
        Row(C("Enable MIDI", 1316), C("Hide image", 1207), C("Show # of beats", 1206)),
        Row(Group("Beat", Row(R("Eighth", 1210, g=True), R("Quarter", 1211), R("Half", 1212)), C("Dotted", 1209)),
            Col(Row(L("Beats per minute:"), E(1318, 28, style=NUM), SB(1317)),
                L("Maximum Beats per minute:"), S(3088, 40)), align="top"),
        Row(R("Single occurrence", 1201, g=True), R("Gradual transition", 1202), B("Set Transition...", 1203, w=70)),
        Row(Ctl("LTEXT", "", 1315, 120, 28, style="SS_SUNKEN | SS_CENTER"), B("Set Image...", 1205), align="top")),
        OKC())


def pedal():
    return Dialog(839, "IDD_PEDAL_CONTROLLER", "Pedal Controller", Col(
        C("Enable MIDI", 1107),
        Group("Pedal", R("Sustain (right pedal)", 3517, g=True), R("Sostenuto (middle pedal)", 3519),
              R("Soft (left pedal)", 3520), R("Portamento (MIDI)", 3518)),
        Row(L("Value (1-127):"), E(1106, 28, style=NUM), SB(1105))), OKC())


def midi_event():
    return Dialog(830, "IDD_MIDI_EVENT", "MIDI Event", Col(
        Row(C("Enable MIDI", 1316), C("Hide image", 1113)),
        Row(R("Single occurrence", 1200, g=True), R("Gradual transition", 1201)),
        Ctl("LTEXT", "Message type (Percussion)", 1105, 200, 18, style="SS_SUNKEN"),
        Row(B("Set Transition...", 1107, w=70), B("Set MIDI...", 1110), B("Set Output Destination...", 1111, w=96)),
        Row(Ctl("LTEXT", "", 1315, 90, 28, style="SS_SUNKEN | SS_CENTER"),
            Ctl("LTEXT", "", 3308, 40, 28, style="SS_SUNKEN | SS_CENTER"), B("Set image...", 1114), align="top")),
        OKC())


def midi_message():
    kinds = [R(t, 1300 + k, g=(k == 0), w=80) for k, t in enumerate(
        ["Note", "Key pressure", "Controller", None, "Channel pressure", "Pitch wheel", "User bytes"]) if t]
    kinds.insert(3, Ctl("CONTROL", "Instrument Patch...", 1303, 80, 14, cls="Button", style="BS_PUSHBUTTON | WS_TABSTOP"))
    fields = Grid([L("Key:"), E(1205, 28, style=NUM), SB(1204)],
                  [L("Velocity:"), E(1209, 28, style=NUM), SB(1208)],
                  [L("Value:"), E(1217, 28, style=NUM), SB(1216)],
                  [L("Control #"), E(1229, 28, style=NUM), SB(1228)],
                  [L("Amount:"), E(1235, 28), SB(1234)],
                  [L("Pressure:"), E(1253, 28, style=NUM), SB(1252)],
                  [L("Pitch wheel:"), E(1265, 28), SB(1264)])
    return Dialog(832, "IDD_MIDI_MESSAGE", "MIDI Message", Col(
        Row(Group("Message", *kinds), Col(fields), align="top"),
        Row(C("Sys Ex", 1307), E(1308, 150)), L("(Hexadecimal digits)")), OKC())


def interval_controls():
    return [Group("Direction", R("None", 1140, g=True), R("Up", 1141), R("Down", 1142)),
            Group("Interval", *[R(t, 1145 + k, g=(k == 0)) for k, t in enumerate(
                ["Second", "Third", "Fourth", "Fifth", "Sixth", "Seventh", "Octave"])]),
            Col(Group("Quality", R("Major", 1143, g=True, w=60), R("Minor", 1144, w=60)),
                Row(E(1152, 20, style=NUM), L("Octaves")))]


def set_instrument():
    return Dialog(777, "IDD_SET_INSTRUMENT", "Set Instrument", Col(
        Row(LB(1103, 130, 80), Col(L("Patch:"), Row(E(1108, 28, style=NUM), SB(1107))), align="top"),
        Row(*interval_controls(), align="top")), OKC())


def patch_pan():
    return Dialog(837, "IDD_PATCH_PAN", "", Col(
        LB(1103, 150, 80),
        Row(L("Left"), TB(4283, 100, style="TBS_AUTOTICKS | TBS_BOTTOM"), L("Right")),
        Row(L("Pan"), S(4284, 30))), OKC(help=False))


def transition():
    return Dialog(853, "IDD_SET_TRANSITION", "Set Transition", Col(
        Row(R("Linear transition", 1203, g=True), R("Envelope transition", 1204), B("Edit Envelope...", 1210, w=64)),
        Grid([L("Starting value:"), E(1318, 30), SB(1317), None],
             [L("Final value:"), E(1320, 30), SB(1321), None],
             [L("Scale to:"), E(1212, 30), SB(1211), None],
             [L("Over an interval of:"), E(1322, 30, style=NUM), SB(1319), L("16th notes")])), OKC())


def destination():
    modes = ["Send to this staff only", "Send to all staves", "Send to all staves in this bracket group",
             "Send to this staff plus one extra staff", "Send to this bracket group plus a staff",
             "Send to this staff plus an extra group", "Send to this group plus an extra group"]
    boxes = lambda base: Row(*[C(str(k + 1), base + k, w=22) for k in range(4)])
    return Dialog(838, "IDD_MIDI_DESTINATION", "Set MIDI Output Destination", Col(
        Row(R("Send to voice(s)", 1231, g=True), R("Send to timbre(s)", 1232)),
        Group("Destination", *[R(t, 1202 + k, g=(k == 0)) for k, t in enumerate(modes)]),
        Row(Col(L("On this staff ( group )"), L("send to voice ( timbre )"), boxes(1214)),
            Col(L("On remote staff ( group )"), L("send to voice ( timbre )"), boxes(1219)), align="top"),
        Row(L("Remote staff:"), E(1212, 28, style=NUM)),
        C("Save as Default Destination", 4302)), OKC())


def dialogs():
    return [clef(), key_selection(), time_sig(), setup_key_time(), set_channel(), staff_mgmt(), transpose_staff(),
            unhide(), staff_midi(), staff_instruments(), perc_type(), octave(), measure_end(), repeat_ending(),
            wickette(), dynamic(), hairpin(), tempo(), pedal(), midi_event(), midi_message(), set_instrument(),
            patch_pan(), transition(), destination()]
