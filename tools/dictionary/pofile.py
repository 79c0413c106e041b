"""Reading gettext PO files and the checks every translation must pass."""

import re

# Language order of the dictionary table (the translation columns).
LANGUAGES = ["fr", "es", "de", "nl", "it"]
# The languages the program offers (the dictionary's last one is not).
OFFERED = LANGUAGES[:-1]

TEXT_LIMIT = 255
TOOL_TIP_LIMIT = 79

_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "a": "\a", "b": "\b",
            "f": "\f", "v": "\v"}


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt in _ESCAPES:
                out.append(_ESCAPES[nxt])
                i += 2
                continue
            m = re.match(r"[0-7]{1,3}", text[i + 1:])
            if m:
                out.append(chr(int(m.group(0), 8)))
                i += 1 + len(m.group(0))
                continue
        out.append(c)
        i += 1
    return "".join(out)


def escape(text):
    return (text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
            .replace("\t", "\\t").replace("\r", "\\r"))


class Entry:
    def __init__(self):
        self.msgid = None
        self.msgstr = None
        self.flags = set()
        self.comments = []  # extracted comments ("#.")
        self.references = []  # "#:" references
        self.line = 0  # line of the msgid
        self.msgstr_line = 0
        self.obsolete = False

    @property
    def fuzzy(self):
        return "fuzzy" in self.flags

    @property
    def translated(self):
        return bool(self.msgstr) and not self.fuzzy

    @property
    def tool_tip(self):
        return any("tool tip" in c for c in self.comments)


class ParseError(Exception):
    pass


def read_po(path):
    """The entries of a PO file (the header and obsolete entries left out)."""
    entries = []
    entry = Entry()
    field = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")

    def finish():
        nonlocal entry, field
        if entry.msgid is not None and not entry.obsolete and entry.msgid != "":
            entries.append(entry)
        entry = Entry()
        field = None

    for number, raw in enumerate(lines, 1):
        line = raw.strip()
        if not line:
            if entry.msgid is not None:
                finish()
            continue
        if line.startswith("#~"):
            entry.obsolete = True
            continue
        if line.startswith("#"):
            if entry.msgstr is not None:
                finish()
            if line.startswith("#,"):
                entry.flags.update(f.strip() for f in line[2:].split(","))
            elif line.startswith("#."):
                entry.comments.append(line[2:].strip())
            elif line.startswith("#:"):
                entry.references.extend(line[2:].split())
            continue
        m = re.match(r'^(msgid|msgstr|msgctxt|msgid_plural|msgstr\[\d+\])\s+"(.*)"$', line)
        if m:
            key = m.group(1)
            if key == "msgid" and entry.msgstr is not None:
                finish()
            if key == "msgid":
                entry.msgid = unescape(m.group(2))
                entry.line = number
            elif key == "msgstr":
                entry.msgstr = unescape(m.group(2))
                entry.msgstr_line = number
            elif key == "msgctxt":
                raise ParseError(f"{path}:{number}: message contexts are not used")
            else:
                raise ParseError(f"{path}:{number}: plural forms are not used")
            field = key
            continue
        m = re.match(r'^"(.*)"$', line)
        if m and field in ("msgid", "msgstr"):
            text = unescape(m.group(1))
            if field == "msgid":
                entry.msgid += text
            else:
                entry.msgstr += text
            continue
        raise ParseError(f"{path}:{number}: cannot read this line")
    finish()
    return entries


def trim_key(text):
    """The text as the dictionary's lookup trims it: trailing bytes 1 to 32 cut."""
    end = len(text)
    while end > 0 and 1 <= ord(text[end - 1]) <= 32:
        end -= 1
    return text[:end]


# printf conversions: "%%" is a literal percent sign. The blank flag is not
# taken, so that a dialog text such as "% of Font size" holds no conversion.
_CONVERSION = re.compile(
    r"%(?:%|[-+#0]*(\*|\d+)?(?:\.(\*|\d+))?(hh|h|ll|l|L|z|j|t|I64|I32|I)?([diouxXeEfgGcsp]))")


def conversions(text):
    kinds = []
    for m in _CONVERSION.finditer(text):
        if m.group(0) == "%%":
            continue
        if m.group(1) == "*":
            kinds.append("*")
        if m.group(2) == "*":
            kinds.append(".*")
        kinds.append((m.group(3) or "") + m.group(4))
    return kinds


def mnemonics(text):
    return len(re.findall(r"&(?!&)", text.replace("&&", "")))


def _leading(text):
    return text[: len(text) - len(text.lstrip(" \t"))]


def _trailing(text):
    return text[len(text.rstrip(" \t\r\n")):]


def check_translation(english, translation, tool_tip=False):
    """The rules a translation breaks, as short texts (empty when it is sound)."""
    problems = []
    if conversions(english) != conversions(translation):
        problems.append("printf conversions differ from the English (%s against %s)"
                        % (" ".join(conversions(translation)) or "none",
                           " ".join(conversions(english)) or "none"))
    if mnemonics(english) != mnemonics(translation):
        problems.append('the number of "&" mnemonics differs from the English')
    if english.count("~") != translation.count("~"):
        problems.append('the number of "~" differs from the English')
    if english.count("\n") != translation.count("\n"):
        problems.append("the number of line breaks differs from the English")
    if _leading(english) != _leading(translation):
        problems.append("the leading blanks differ from the English")
    if _trailing(english) != _trailing(translation):
        problems.append("the trailing blanks differ from the English")
    if "\t" in english:
        if "\t" not in translation or translation.split("\t", 1)[1] != english.split("\t", 1)[1]:
            problems.append('the text after the tab must stay as in the English')
    elif "\t" in translation:
        problems.append("a tab where the English has none")
    try:
        size = len(translation.encode("cp1252"))
    except UnicodeEncodeError as error:
        problems.append("not representable in Windows-1252: %r" % translation[error.start])
        size = len(translation)
    limit = TOOL_TIP_LIMIT if tool_tip else TEXT_LIMIT
    if size > limit:
        problems.append("%d bytes, more than %d" % (size, limit))
    return problems
