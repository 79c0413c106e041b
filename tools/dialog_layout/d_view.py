from layout import *

FILE = "view.rc"
HEADER = "Score view: finding pages and measures"


def go_to(did, name, caption, label, static):
    return Dialog(did, name, caption, Row(L(label), E(1108, 30, style="ES_AUTOHSCROLL | ES_NUMBER"), UD(1107),
                                        S(static, 50)), OKC())


def find():
    return Dialog(886, "IDD_FIND_MEASURE_PAGE", "Find Measure and/or Page", Col(
        Grid([C("Measure", 2140, w=44), E(2139, 30, style="ES_AUTOHSCROLL | ES_NUMBER"), UD(2138), S(3166, 50)],
             [C("Page", 2141, w=44), E(2137, 30, style="ES_AUTOHSCROLL | ES_NUMBER"), UD(2136), S(3167, 50)]),
        L("Tip:  Use the F3 key to continue searching for the desired page or measure.", w=170, h=16)
        if False else Ctl("LTEXT", "Tip:  Use the F3 key to continue searching for the desired page or measure.",
                          -1, 170, 16)), OKC())


def dialogs():
    return [go_to(821, "IDD_GO_TO_PAGE", "Go to Page", "Page:", 3164),
            go_to(820, "IDD_GO_TO_MEASURE", "Go to Measure", "Measure:", 3165), find()]
