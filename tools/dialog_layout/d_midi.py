from layout import *

FILE = "midi.rc"
HEADER = "MIDI playback, recording and mixing: settings, ports, maps, devices and audio capture"
NUM = "ES_AUTOHSCROLL | ES_NUMBER"


def field(label, edit, sb=None, w=30, style="ES_AUTOHSCROLL"):
    return [L(label), E(edit, w, style=style), SB(sb if sb is not None else edit - 1)]


def mixer_setup():
    return Dialog(849, "IDD_MIXER_SETUP", "Mixer Setup", Col(
        R("Adjust key velocity", 1200, g=True),
        Row(R("Adjust real-time controller", 1201), S(3524, 90)),
        Grid([L("Controller #"), E(1203, 28, style=NUM), UDN(1202), None, None, None],
             [L("Fader Range From"), E(1205, 28), UDN(1204), L("To"), E(1207, 28), UDN(1206)],
             [L("Tempo Fader Range From"), E(1209, 28, style=NUM), UDN(1208), L("To"), E(1211, 28, style=NUM), UDN(1210)])),
        OKC())


def quantization():
    vals = ["None", "Sixty-fourth", "Thirty-second", "Sixteenth", "Eighth", "Quarter"]
    return Dialog(871, "IDD_SET_QUANTIZATION", "Set Quantization", Col(
        Row(Group("Note On", *[R(t, 1110 + k, g=(k == 0)) for k, t in enumerate(vals)]),
            Group("Note Off", *[R(t, 1201 + k, g=(k == 0)) for k, t in enumerate(vals)]),
            Col(C("Allow triplets", 1212), C("Allow quintuplets", 1213), C("Allow syncopation", 1214),
                B("Advanced...", 1211)), align="top")), OKC())


def advanced_quantization():
    return Dialog(835, "IDD_ADVANCED_QUANTIZATION", "Advanced Quantization", Col(
        C("Clip notes to remove overlaps", 1117),
        C("Extend notes to fill gaps", 1118),
        Group("Extend limit:", Row(R("16th", 1205, g=True), R("8th", 1206), R("Quarter", 1207))),
        C("Retain attack/release offsets", 1203),
        Group("Attack/Release offset limit:", Row(*[R(t, 1209 + k, g=(k == 0)) for k, t in enumerate(
            ["256th", "128th", "64th", "32nd", "16th", "No limit"])]))), OKC())


def message_filter():
    kinds = ["Tempo", "Key pressure", "Controllers", "Patch change", "Channel pressure", "Pitch wheel",
             "System exclusive"]
    hide_ids = [1309, 1303, 1304, 1305, 1306, 1307, 1308]
    return Dialog(860, "IDD_MIDI_MESSAGE_FILTER", "MIDI Message Filter", Row(
        Group("Filter Out", *[C(t, 1200 + k) for k, t in enumerate(kinds)]),
        Group("Hide", *[C(t, hide_ids[k]) for k, t in enumerate(kinds)]), align="top"), OKC())


def channel_staves():
    ids = [1107] + [1110 + 2 * k for k in range(15)]
    rows = []
    for r in range(8):
        row = []
        for c in (r, r + 8):
            row += [L(f"Channel {c + 1}:"), E(ids[c], 24, style=NUM), UD(ids[c] - 1)]
        rows.append(row)
    return Dialog(807, "IDD_CHANNEL_STAFF_ASSIGNMENTS", "Channel-Staff Assignments", Col(
        L("Staff for each channel:"), Grid(*rows)), OKC())


def recording_setup():
    return Dialog(872, "IDD_RECORDING_SETUP", "Recording Setup and Options", Col(
        Row(Col(Row(L("Record staff"), E(1206, 24, style=NUM), UD(1205)),
                Group("Mode", R("Single staff", 1234, g=True), R("Split staff", 1235), R("Multichannel", 1236),
                      B("Assign channels to staves...", 1233, w=110)),
                Grid([L("Split staff"), E(1218, 24, style=NUM), UD(1217)],
                     [L("Split point"), E(1220, 24, style=NUM), UD(1219)])),
            Col(Group("Punch", C("Use Punch In and Out", 1230),
                      Grid([L("Punch-in"), E(1253, 24, style=NUM), UD(1252)],
                           [L("Punch-out"), E(1255, 24, style=NUM), UD(1254)])),
                C("Auto Rewind", 3372), C("Metronome Click", 3384), C("Measure Countdown", 3385),
                C("Echo MIDI Input", 3386), C("Keep MIDI Data", 3388)),
            Col(B("Accidentals...", 2246, w=64), B("Quantization...", 3382, w=64), B("Filters...", 3383, w=64),
                B("Metronome...", 3381, w=64)), align="top")),
        OKC(extra=[B("Reset", 1100)]))


def playback(page):
    name, did = ("IDD_PLAYBACK_PAGE", 631) if page else ("IDD_PLAYBACK_SETTINGS", 866)
    fields = Grid(field("Tempo" if page else "Initial Tempo", 1112),
                  field("Additional velocity", 1114),
                  field("Additional transpose", 1116),
                  field("RTC frequency", 1203, 1202))
    options = Group("Options", C("Follow Music", 3371), C("Auto Rewind", 3372), C("Metronome Click", 3373),
                    C("Measure Countdown", 3374), C('"Zuvi ZURA" Interface', 3408))
    perf = Group("Performance", C("Play Attack/Release Offsets", 3367), C("Swing Eighths", 3368),
                 C("Swing Sixteenths", 3377), C("Play Loose", 3369), C("Play Note Ornaments", 3391),
                 C("Play Slurs", 4266))
    buttons = [B("Looseness Setup...", 3376, w=80), B("Metronome...", 3381, w=80)]
    if page:
        extra = Col(Group("Style", R("Modern", 3498, g=True), R("Romantic", 3499), R("Classical", 3500),
                          R("Baroque", 3501)),
                    Row(L("Duration of notes as percent of face value"), E(3095, 28, style=NUM), SB(3094)),
                    B("Dynamic Settings...", 4241, w=80))
    else:
        extra = Group("Play range", R("Start at beginning", 1117, g=True), R("Start with this page", 1119),
                      R("Play measure range", 1121),
                      Row(L("from"), E(1123, 28, style=NUM), SB(1122), L("to"), E(1125, 28, style=NUM), SB(1124)))
    body = Col(Row(Col(fields, *buttons), options, perf, align="top"), extra,
               *([C("Save as Default for New Manuscripts", 3451)] if page else []))
    if page:
        return Dialog(did, name, "Playback", body, page=True)
    return Dialog(did, name, "Playback Settings and Options", body, OKC())


def loosen_up():
    res = ["1024th note", "512th note", "256th note", "128th note", "64th note", "32nd note", "16th note"]
    return Dialog(826, "IDD_LOOSEN_UP", "Loosen Up!", Col(
        Group("Resolution", *[R(t, 1203 + k, g=(k == 0)) for k, t in enumerate(res)], C("Dotted", 1210)),
        Row(L("Key velocity looseness:"), E(1104, 28, style=NUM), UD(1103))), OKC())


def dynamic_settings():
    marks = ["ffff", "fff", "ff", "f", "mf", "mp", "p", "pp", "ppp", "pppp"]
    rows = [[Ctl("LTEXT", "", -1, 24, 12, style="SS_BITMAP | SS_CENTERIMAGE"), L(m, w=20),
             E(4217 + 2 * k, 28), UDN(4218 + 2 * k), S(4285 + k, 50)] for k, m in enumerate(marks)]
    return Dialog(789, "IDD_DYNAMIC_SETTINGS", "Dynamic Settings", Col(
        L("Enter positive or negative key velocity offset values within range 0 - 63."),
        Grid(*rows, gap_y=2),
        Row(L("Default Channel Volume"), E(4238, 28, style=NUM), UDN(4239)),
        C("Apply dynamics based on instrument type", 4273),
        C("Save as Default values for New Manuscripts", 3451)),
        OKC(extra=[B("&Reset to VL Defaults", 1102, w=80)]),
        comment="The bitmaps of the ten marks are put into the pictures beside the edits when the dialog opens.")


def metronome():
    return Dialog(829, "IDD_METRONOME_SETUP", "Metronome Setup", Col(
        Grid(field("Patch", 1202, style=NUM), field("Channel", 1117, style=NUM),
             field("Measure click MIDI key #", 1119, style=NUM), field("Beat click MIDI key #", 1121, style=NUM),
             field("Volume (0-127)", 1123, style=NUM), field("Tempo (Quarter notes per minute)", 1205, 1204, style=NUM)),
        Row(B("Audition (measure click)", 1206, w=96), B("Audition (beat click)", 1208, w=96)),
        C("Save preferences after closing dialog", 1800)), OKC())


def note_value(did, name, caption, label, rng=False):
    return Dialog(did, name, caption, Col(
        L(label), Row(E(1108, 36), SB(1107), *([S(3179, 70)] if rng else []))), OKC())


def note_timbre():
    return Dialog(848, "IDD_NOTE_TIMBRE", "Note Timbre", Col(
        R("Use current staff default value", 1110, g=True), *[R(f"Timbre {k}", 1110 + k) for k in range(1, 5)]), OKC())


def transpose():
    return Dialog(834, "IDD_TRANSPOSE_NOTES", "Transpose", Col(
        Row(L("Steps to move:"), E(1108, 28), SB(1107)),
        R("Chromatic (Whole measures)", 1105, g=True), R("Staff degrees (Selected notes)", 1118)), OKC())


def cross_staff():
    return Dialog(858, "IDD_CROSS_STAFF", "Cross-staff Setting", C("Make cross-staff notes", 1108), OKC())


def default_durations():
    return Dialog(813, "IDD_DEFAULT_DURATIONS", "Set Default Note Durations", Col(
        Grid(field("Default for manuscript:", 3095, style=NUM), field("Default for new files:", 1108, style=NUM)),
        L("Note: Any non-zero release offset"), L("overrides this automatic adjustment.")), OKC())


def formatting_page():
    return Dialog(632, "IDD_FORMATTING", "Formatting", Col(
        Row(Group("Auto Formatting", C("Extend Measures", 3428), C("Beaming", 3429), C("Rests in Empty Measures", 3430),
                  C("Slash Grace Notes", 3431, style="NOT WS_VISIBLE"), C("Flip Accents with Notes", 3432),
                  C("Hide Tablature Stems", 3433), C("Lyrics", 3453)),
            Col(Group("Document Spacing", R("Engraver", 3435, g=True), R("Proportional", 3434),
                      C("Space Accidentals", 3436), C("Space Lyrics", 3437), C("Spread Space Changes", 3438),
                      C("Space Ties", 3439)),
                Group("Cancel Key Signature", R("None", 3448, g=True), R("Left of Barline", 3449),
                      R("Right of Barline", 3450))), align="top"),
        C("Save as Default for New Manuscripts", 3451)), page=True)


def ports():
    port_rows = [[L(f"Port {c}"), CB(1304 + k, 130), B("...", 3392 + k, w=16)] for k, c in enumerate("ABCDEFGH")]
    other = [[L("MIDI step entry"), CB(1203, 130), B("...", 3401, w=16)],
             [L("Record"), CB(1205, 130), B("...", 3402, w=16)],
             [L("Metronome"), CB(1207, 130), B("...", 3400, w=16)]]
    return Dialog(867, "IDD_MIDI_PORTS", "MIDI Port Assignment", Row(
        Group("Output ports", Grid(*port_rows)), Group("Input and metronome", Grid(*other)), align="top"),
        OKC(extra=[B("Reset", 1100)]))


def send_to(group_title):
    return Group(group_title, *[C(f"Send to port {c}", 1214 + k) for k, c in enumerate("ABCDEFGH")])


def sync():
    mode = lambda title, base: Group(title, R("None", base, g=True), R("Master", base + 1), R("Slave", base + 2))
    return Dialog(875, "IDD_MIDI_SYNC", "MIDI Synchronization", Row(
        Col(mode("MIDI Sync - Playback", 1209), mode("MIDI Sync - Record", 1223),
            L("Receive sync on port:"), CB(1207, 110)), send_to("Sync Outputs"), align="top"), OKC())


def thru():
    return Dialog(878, "IDD_MIDI_THRU", "MIDI Thru", send_to("Thru Outputs"), OKC())


def mapper():
    return Dialog(752, "IDD_MIDI_MAPPER", "MIDI Mapper Setup", Col(
        CUSTOM("VLSpreadSheet", 3869, 400, 200, style="WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL"),
        S(3901, 400, h=10, style="SS_SUNKEN")), Buttons([B("Cancel", 2)]),
        style="DS_SHELLFONT | DS_CONTEXTHELP | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME",
        comment="Its menu bar (MIDIMAPMAINT) is attached when the dialog opens.")


def map_init():
    return Dialog(753, "IDD_MIDI_MAP_INIT", "MIDI Map Initialization", Col(
        Group("Populate description fields from existing files (optional):",
              Grid([L("Source description:"), CB(3874, 150, sort=True)],
                   [L("Destination description:"), CB(3875, 150, sort=True)])),
        Group("Destination initialization options:", R("No initialization", 3898, g=True),
              R("Set destinations to zero", 3899), R("Set destinations to source sequence", 3900))), OKC())


def column_settings():
    names = ["Device", "Channels", "Banks", "Patches", "Patch Description", "Keys", "Key Description"]
    return Dialog(754, "IDD_MIDI_MAP_COLUMNS", "MIDI Mapper - Column Settings", Col(
        Row(Group("Source", *[C(t, 3854 + k) for k, t in enumerate(names)]),
            Group("Destination", *[C(t, 3861 + k) for k, t in enumerate(names)], C("Percent Volume", 3868)),
            align="top"),
        Grid([L("Patch descriptions:"), CB(3902, 150, sort=True)], [L("Key descriptions:"), CB(3903, 150, sort=True)])),
        OKC())


def device(did, name, caption, output):
    info = [[L("Manufacturer:"), S(3394, 140)], [L("Product:"), S(3395, 140)], [L("Driver version:"), S(3396, 140)],
            [L("Product name:"), S(3397, 140)]]
    if output:
        info += [[L("Device type:"), S(3398, 140)], [L("Voices:"), S(3399, 140)], [L("Notes:"), S(3400, 140)],
                 [L("MIDI channels:"), S(3401, 140)]]
    sup = Group("Supports", C("Patch Caching", 3402, style="WS_DISABLED"),
                C("Left & Right Volume Control", 3403, style="WS_DISABLED"),
                C("Streaming Output", 3404, style="WS_DISABLED"), C("Volume Control", 3405, style="WS_DISABLED"))
    opts = Group("Options", C("Use Patch Offset", 3454),
                 *([C("Supports Multi- Note On", 3455), C("Cache Patches Before Playback", 3480),
                    Row(L("Latency adjustment (ms):"), E(4352, 36, style="ES_AUTOHSCROLL | WS_DISABLED"))]
                   if output else []))
    route = Group("Route map", C("Use MIDI Route Map", 3895),
                  Row(E(3896, 160, style="ES_AUTOHSCROLL | ES_READONLY"), B("Select...", 3904), B("Clear", 4264)))
    top = Row(Group("Device", Grid(*info)), *([sup] if output else []), align="top")
    return Dialog(did, name, caption, Col(top, opts, route), OKC())


def hidden_device():
    lab, combo = L("Device:", style="NOT WS_VISIBLE"), CB(3905, 110)
    combo.style += " | NOT WS_VISIBLE"
    return [lab, combo]


def capture():
    icon = lambda t, i: Ctl("PUSHBUTTON", t, i, 24, 20, style="BS_ICON")
    return Dialog(905, "IDD_CREATE_WAV_MP3", "Create WAV/MP3 File", Col(
        Row(icon("Record", 4150), icon("Stop", 4151), icon("Play", 4152), icon("Pause", 4153), GAP(8),
            B("Save WAV File As...", 4158, w=80), align="center"),
        S(3761, 300, h=10, style="SS_SUNKEN"),
        Row(Col(Grid(hidden_device(), [L("Record source:"), CB(4296, 110)], [L("Play source:"), CB(4299, 110)],
                     [L("Format:"), CB(4163, 110)]),
                Row(R("WAV", 4247, g=True), R("LAME MP3", 4248)), C("Follow music", 3768)),
            Row(Col(TB(3806, 20, 60, vert=True), L("Rec  Src", 3809)),
                Col(TB(3810, 20, 60, vert=True), L("Play Src", 3814)),
                Col(TB(3811, 20, 60, vert=True), L("Spkr Vol", 3813)),
                Col(Ctl("CONTROL", "", 3739, 10, 60, cls="msctls_progress32", style="PBS_SMOOTH | PBS_VERTICAL | WS_BORDER"), L("Rec Level", 3738, style="NOT WS_VISIBLE")), align="top"), align="top"),
        PB(3737, 300, 10), TB(3740, 300, 16, style="TBS_NOTICKS"),
        Grid([L("Measure:"), S(3766, 60), L("WAV file size:", 3762, w=60), S(3767, 60)]),
        S(4161, 300)), Buttons([B("Exit", 2)]))


def dialogs():
    ds = [mixer_setup(), quantization(), advanced_quantization(), message_filter(), channel_staves(),
          recording_setup(), playback(False), playback(True), loosen_up(), dynamic_settings(), metronome(),
          note_value(824, "IDD_KEY_VELOCITY", "Set Key Velocity", "Key velocity relative to staff base:"),
          note_value(802, "IDD_ATTACK_OFFSET", "Set Note Attack Offset", "Attack offset in 4096th notes:", True),
          note_value(843, "IDD_RELEASE_OFFSET", "Set Note Release Offset", "Release offset in 4096th notes:", True),
          note_timbre(), transpose(), cross_staff(), default_durations(), formatting_page(), ports(), sync(), thru(),
          mapper(), map_init(), column_settings(),
          device(621, "IDD_MIDI_OUT_DEVICE", "MIDI Out Device Properties", True),
          device(755, "IDD_MIDI_IN_DEVICE", "MIDI In Device Properties", False), capture()]
    return ds
