from layout import *

FILE = "interchange.rc"
HEADER = "Interchange: MIDI export header and import options"


def midi_header():
    return Dialog(902, "IDD_MIDI_HEADER", "", Col(S("stc32", 240, h=4), Group("MIDI Header Information", Grid(
        [L("Title:", 3655), E(3084, 200)], [L("Copyright:", 3656), E(3085, 200)]), cid=3657)),
        None, child=True,
        comment="Child template of the save dialog: stc32 marks where the standard controls go, above ours.",
        )


def import_options():
    return Dialog(811, "IDD_IMPORT_OPTIONS", "Import Options", Row(
        Col(L("Set clefs and keys", 3535), C("Guess clefs", 1103), C("Allow Triplets", 1104), C("Allow Quintuplets", 1105),
            C("Allow Syncopated Notation", 1106)),
        Col(B("Quantization...", 1102, w=64), B("Filters...", 1101, w=64), B("Accidentals...", 2245, w=64)),
        align="top"), OKC(ok="Continue", cancel="Cancel "))


def dialogs():
    return [midi_header(), import_options()]
