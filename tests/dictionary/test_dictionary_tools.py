"""The dictionary generator's checks, its table and the completeness check,
on small PO files written by each test."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

TOOLS = os.environ.get("VELMORA_DICT_TOOLS",
                       os.path.join(os.path.dirname(__file__), "..", "..", "tools", "dictionary"))
sys.path.insert(0, TOOLS)
import pofile  # noqa: E402


def run(script, *args):
    return subprocess.run([sys.executable, os.path.join(TOOLS, script)] + list(args),
                          capture_output=True, text=True)


def po_text(pairs, flags=None):
    lines = ['msgid ""', 'msgstr ""', '"Content-Type: text/plain; charset=UTF-8\\n"', ""]
    for i, (english, translation) in enumerate(pairs):
        if flags and i in flags:
            lines.append("#, " + flags[i])
        lines += ['msgid "%s"' % pofile.escape(english), 'msgstr "%s"' % pofile.escape(translation), ""]
    return "\n".join(lines)


class TranslationRules(unittest.TestCase):
    def test_each_rule_is_caught(self):
        cases = [
            # (english, translation, tool tip, breaks a rule)
            ("Page %d of %s", "Page %d sur %s", False, False),
            ("Page %d of %s", "Seite %s von %d", False, True),   # order changed
            ("%3d%%", "%3d %%", False, False),
            ("%ld notes", "%d notes", False, True),              # other kind
            ("%s", "%s %s", False, True),
            ("&Cancel", "&Annuler", False, False),
            ("&Cancel", "Annuler", False, True),
            ("Cancel", "&Annuler", False, True),
            ("Drums && Bass", "Batterie && basse", False, False),
            ("~Staff~Note~", "~Port\u00e9e~Note~", False, False),
            ("~Staff~Note~", "~Port\u00e9e~Note", False, True),
            ("Line one\nline two", "Ligne un\nligne deux", False, False),
            ("Line one\nline two", "Ligne un ligne deux", False, True),
            (" BPM = ", " BPM = ", False, False),
            (" BPM = ", "BPM = ", False, True),
            ("Warning: ", "Achtung:", False, True),
            ("Open\tCtrl+O", "\u00d6ffnen\tCtrl+O", False, False),
            ("Open\tCtrl+O", "\u00d6ffnen\tStrg+O", False, True),
            ("Open", "\u00d6ffnen\tCtrl+O", False, True),
            ("% of Font size", "% der Schriftgr\u00f6\u00dfe", False, False),  # no conversion
            ("Euro", "\u20ac", False, False),                  # in Windows-1252
            ("Arrow", "\u2192", False, True),                  # not in Windows-1252
            ("Long", "x" * 255, False, False),
            ("Long", "x" * 256, False, True),
            ("Tip", "x" * 79, True, False),
            ("Tip", "x" * 80, True, True),
        ]
        for english, translation, tip, breaks in cases:
            with self.subTest(english=english, translation=translation):
                problems = pofile.check_translation(english, translation, tip)
                self.assertEqual(bool(problems), breaks, problems)


class Generator(unittest.TestCase):
    def generate(self, files):
        folder = tempfile.mkdtemp()
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        output = os.path.join(folder, "out", "table.inc")
        result = run("make_dictionary_table.py", "--po-dir", folder, "--output", output)
        table = open(output, encoding="latin-1").read() if os.path.exists(output) else None
        return result, table, folder

    def test_table_is_trimmed_sorted_by_unsigned_bytes_and_in_windows_1252(self):
        result, table, _ = self.generate({
            "fr.po": po_text([("Zoom", "Zoom"), ("Cancel", "Annuler"), ("Cancel  ", "Annuler  "),
                              ("\u00e9t\u00e9", "\u00e9t\u00e9"), (" BPM = ", " BPM = "),
                              ("Skip me", "Ignorer")], flags={5: "fuzzy"}),
            "de.po": po_text([("Cancel  ", "Abbrechen  "), ("Zoom", "Zoomen")]),
        })
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = [l for l in table.split("\n") if l.startswith("{{")]
        self.assertEqual(rows, [
            '{{" BPM =", " BPM = ", nullptr, nullptr, nullptr, nullptr}},',
            '{{"Cancel", "Annuler", nullptr, "Abbrechen  ", nullptr, nullptr}},',
            '{{"Zoom", "Zoom", nullptr, "Zoomen", nullptr, nullptr}},',
            '{{"\\351t\\351", "\\351t\\351", nullptr, nullptr, nullptr, nullptr}},',
        ])

    def test_a_template_keeps_only_its_texts(self):
        folder = tempfile.mkdtemp()
        files = {"fr.po": po_text([("Cancel", "Annuler"), ("Gone from the program", "Disparu")]),
                 "velmora.pot": po_text([("Cancel", ""), ("Not yet translated", "")])}
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        output = os.path.join(folder, "table.inc")
        result = run("make_dictionary_table.py", "--po-dir", folder, "--output", output,
                     "--template", os.path.join(folder, "velmora.pot"))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(output, encoding="latin-1") as f:
            rows = [l for l in f.read().split("\n") if l.startswith("{{")]
        self.assertEqual(rows, ['{{"Cancel", "Annuler", nullptr, nullptr, nullptr, nullptr}},'])

    def test_a_tool_tip_of_the_template_is_held_to_79_bytes(self):
        folder = tempfile.mkdtemp()
        long_tip = "Ouvre une partition existante depuis le disque, " + "x" * 40
        files = {"fr.po": po_text([("Open a score", long_tip), ("Open", long_tip)]),
                 "velmora.pot": po_text([("Open a score", ""), ("Open", "")])}
        files["velmora.pot"] = files["velmora.pot"].replace('msgid "Open a score"',
                                                            '#. tool tip\nmsgid "Open a score"')
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        result = run("make_dictionary_table.py", "--po-dir", folder, "--output",
                     os.path.join(folder, "table.inc"), "--template", os.path.join(folder, "velmora.pot"))
        self.assertNotEqual(result.returncode, 0)
        errors = [l for l in result.stderr.splitlines() if l.startswith("error:")]
        self.assertEqual(len(errors), 1, result.stderr)
        self.assertIn("Open a score", errors[0])
        self.assertIn("more than 79", errors[0])

    def test_a_breach_stops_with_file_and_line(self):
        result, table, folder = self.generate({
            "es.po": po_text([("Cancel", "Cancelar"), ("Page %d", "P\u00e1gina %s")]),
        })
        self.assertNotEqual(result.returncode, 0)
        self.assertIsNone(table)
        self.assertIn(os.path.join(folder, "es.po") + ":9:", result.stderr)
        self.assertIn("printf", result.stderr)

    def test_a_text_outside_windows_1252_stops_the_build(self):
        result, table, folder = self.generate({"nl.po": po_text([("Arrow", "Pijl \u2192")])})
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(os.path.join(folder, "nl.po") + ":6:", result.stderr)
        self.assertIn("Windows-1252", result.stderr)


class Check(unittest.TestCase):
    def test_lists_what_is_missing_per_offered_language(self):
        folder = tempfile.mkdtemp()
        template = os.path.join(folder, "velmora.pot")
        with open(template, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent('''\
                #: resources/dialogs/a.rc:3
                msgid "Cancel"
                msgstr ""

                #: resources/dialogs/b.rc:4
                msgid "Line\\none"
                msgstr ""
                '''))
        full = [("Cancel", "X"), ("Line\none", "Y\nZ")]
        for language in ("fr", "es", "de"):
            with open(os.path.join(folder, language + ".po"), "w", encoding="utf-8") as f:
                f.write(po_text(full if language != "de" else [("Cancel", "X"), ("Line\none", "Y\nZ")],
                                flags={1: "fuzzy"} if language == "de" else None))
        # nl.po is missing altogether; it.po is not offered and not looked at.
        result = run("dictionary_check.py", "--template", template, "--po-dir", folder)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout.splitlines(),
                         ["de\tLine\\none", "nl\tCancel", "nl\tLine\\none"])
        result = run("dictionary_check.py", "--template", template, "--po-dir", folder,
                     "--languages", "fr,es,de", "--from", "a.rc")
        self.assertEqual((result.returncode, result.stdout), (0, ""))


class CheckAgainstSources(unittest.TestCase):
    """The check extracts the texts of the sources afresh, so an English text
    changed in the compiled resources or in the layer is caught even when the
    template and the PO files were not refreshed."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        os.makedirs(os.path.join(self.folder, "layer"))
        self.resources = self.write("ResourceTexts.txt", "x.rc:3\tSTRING 1001\tInvalid MIDI file\n")
        self.layer = self.write("layer/box.cpp", '''\
            const char* kButtons[] = {"&Yes", "&No"};
            std::string a = LayerText("Ready");
            std::string b = detail::LayerTextWith("%s\\nFile not "
                                                  "found.", path);
            std::string c = LayerText(name);
            std::string LayerText(const char* english);
            ''')
        self.texts = self.write("layer-texts.txt", '# Buttons\n"&Yes"\n"&No"\n')
        keys = ["Invalid MIDI file", "Ready", "%s\nFile not found.", "&Yes", "&No"]
        self.write("velmora.pot", po_text([(k, "") for k in keys]))
        for language in pofile.LANGUAGES:
            self.write(language + ".po", po_text([(k, "[%s] %s" % (language, k)) for k in keys]))

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text))
        return path

    def check(self):
        return run("dictionary_check.py", "--template", os.path.join(self.folder, "velmora.pot"),
                   "--po-dir", self.folder, "--root", self.folder, "--texts", self.texts,
                   "--layer", os.path.join(self.folder, "layer"), "--resource-texts", self.resources)

    def test_in_step_passes(self):
        result = self.check()
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))

    def test_a_changed_english_text_is_listed(self):
        cases = [
            # (file, old, new, the text listed)
            ("ResourceTexts.txt", "Invalid MIDI file", "Invalid MIDI file!", "Invalid MIDI file!"),
            ("layer/box.cpp", '"Ready"', '"Ready."', "Ready."),
            ("layer/box.cpp", '"found."', '"found!"', "%s\\nFile not found!"),
            ("layer-texts.txt", "&No", "N&o", "N&o"),
        ]
        for name, old, new, listed in cases:
            with self.subTest(name=name, new=new):
                path = os.path.join(self.folder, name)
                with open(path, encoding="utf-8") as f:
                    before = f.read()
                self.assertIn(old, before)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(before.replace(old, new))
                try:
                    result = self.check()
                finally:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(before)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout.splitlines(),
                                 ["template\t" + listed] + ["%s\t%s" % (l, listed) for l in pofile.OFFERED])

    def test_an_untranslated_source_text_is_listed_even_when_the_template_has_it(self):
        self.write("nl.po", po_text([(k, "x") for k in
                                     ["Invalid MIDI file", "Ready", "%s\nFile not found.", "&Yes"]]))
        result = self.check()
        self.assertEqual((result.returncode, result.stdout.splitlines()), (1, ["nl\t&No"]))


class Extractor(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.output = os.path.join(self.folder, "x.pot")

    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def test_takes_the_compiled_texts_less_those_never_looked_up(self):
        # What velmora_rcc --texts lists: references as the build gives them
        # (absolute), contexts, escaped texts.
        script = os.path.join(self.folder, "resources", "x.rc")
        lines = [
            (script + ":2", "DIALOG #822 caption", "Key Signature"),
            (script + ":2", "DIALOG #822 control", "&Sharps:"),
            (script + ":2", "DIALOG #822 control", "W"),
            (script + ":2", "DIALOG #822 control", "123"),
            (script + ":2", "DIALOG #822 control", 'Say \\"hi\\"\\tF1'),
            (script + ":12", "MENU POPUPMENUS popup 1", "NoteMenu"),
            (script + ":12", "MENU POPUPMENUS item 2", "&Delete\\tDel"),
            (script + ":12", "MENU POPUPMENUS popup 2", "More &Items"),
            (script + ":30", "MENU FRAMEMENU popup 1", "&File"),
            (script + ":40", "STRING 20069", 'Chord type \\"%s\\" already exists.'),
            (script + ":41", "STRING 20070", "Back\\\\slash\\nCaf\u00e9"),
        ]
        resources = self.write("ResourceTexts.txt", "".join("\t".join(l) + "\n" for l in lines))
        texts = self.write("texts.txt", '# a comment\n"Warning: "\n"Line\\nbreak"\n"12 - 34"\n')
        tips = self.write("tips.txt", "# tool tips\n20070\n")
        result = run("extract_keys.py", "--output", self.output, "--root", self.folder,
                     "--resource-texts", resources, "--texts", texts, "--tool-tips", tips)
        self.assertEqual(result.returncode, 0, result.stderr)
        entries = pofile.read_po(self.output)
        self.assertEqual([e.msgid for e in entries],
                         ["Key Signature", "&Sharps:", 'Say "hi"\tF1', "&Delete\tDel", "More &Items", "&File",
                          'Chord type "%s" already exists.', "Back\\slash\nCaf\u00e9", "Warning: ",
                          "Line\nbreak"])
        self.assertEqual(entries[0].references, [os.path.join("resources", "x.rc") + ":2"])
        self.assertEqual(entries[-1].references, ["texts.txt:3"])
        self.assertEqual([e.msgid for e in entries if e.tool_tip], ["Back\\slash\nCaf\u00e9"])

    def test_a_malformed_list_is_an_error(self):
        resources = self.write("ResourceTexts.txt", "x.rc:1\tSTRING 1\tFine\nno tabs here\n")
        result = run("extract_keys.py", "--output", self.output, "--resource-texts", resources)
        self.assertEqual(result.returncode, 2)
        self.assertIn("ResourceTexts.txt:2", result.stderr)
        self.assertFalse(os.path.exists(self.output))


if __name__ == "__main__":
    unittest.main()
