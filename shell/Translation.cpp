/*
 * Turns the program's English texts into the current language through a dictionary lookup
 * function, for single strings, menus and dialog templates. Menus and dialogs are handled as raw
 * resource bytes: a bounds-checked reader walks the template while a growing copy receives the
 * same fields with their texts replaced. A dialog also gets a new horizontal layout: controls
 * become a tree of nodes nested by group box, the translated texts are measured, boxes widen and
 * push their neighbours, and the new x and width values are patched into the copy. Single strings
 * come back in a small ring of shared buffers, so their pointers are short-lived. Texts with no
 * dictionary entry stay English and are reported.
 */
#include "shell/Translation.h"

#include "shell/Languages.h"
#include "shell/UntranslatedTexts.h"
#include "win/codepage.h"
#include "win/dialog.h"
#include "win/gdi.h"
#include "win/resource.h"
#include "win/window.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// TranslateText hands these buffers out in turn, so a returned pointer holds its text for five
// further translations; the sixth one after it overwrites the buffer. Code that needs the text for
// longer must copy it.
constexpr int kBuffers = 6;
constexpr std::size_t kBufferSize = 256;
// With the ending zero, 255 characters exactly fill a buffer of 256.
constexpr std::size_t kLongestText = 255;
char gTranslateBuffers[kBuffers][kBufferSize];
int gNextBuffer = 0;
const char kEmpty[] = "";

// A byte from 'A' to 'z', compared as a signed byte: bytes of 128 and above
// never count.
bool HasLookupLetter(const char* text)
{
    for (const char* p = text; *p; ++p)
    {
        const signed char c = static_cast<signed char>(*p);
        // The range also takes in the punctuation between 'Z' and 'a', so "[1]" counts as having a
        // letter while "100%" does not.
        if (c >= 'A' && c <= 'z')
            return true;
    }
    return false;
}

// Recognizes a text that TranslateText itself returned, so that passing it in again does not look
// up a translation as if it were English. Only the start of a buffer matches; a pointer into the
// middle of one does not.
bool IsTranslateBuffer(const char* text)
{
    for (const char* buffer : gTranslateBuffers)
        if (text == buffer)
            return true;
    return false;
}

std::string ToAnsi(const win::WCHAR* text, std::size_t length)
{
    if (length == 0)
        return {};
    // Two bytes for each UTF-16 unit leave room for double-byte code pages. A conversion that
    // fails gives an empty string.
    std::string out(length * 2 + 1, '\0');
    const int n = win::WideCharToMultiByte(win::CP_ACP, 0, text, static_cast<int>(length), out.data(),
                                           static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::u16string ToWide(const char* text)
{
    const int length = static_cast<int>(std::strlen(text));
    if (length == 0)
        return {};
    // One unit for each source byte is reserved, then the string is cut to what the conversion
    // wrote; a failure leaves it empty.
    std::u16string out(static_cast<std::size_t>(length), u'\0');
    const int n = win::MultiByteToWideChar(win::CP_ACP, 0, text, length, out.data(), length);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// A template being copied: a growing byte block, sized from what is written
// into it, so no translation can run past its end.
struct Copy
{
    std::vector<std::uint8_t> bytes;
    void Word(win::WORD w)
    {
        bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    void Raw(const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); }
    void Align(std::size_t to)
    {
        while (bytes.size() % to)
            bytes.push_back(0);
    }
    // Overwrites two bytes already in the copy, low byte first. The offset must come from the
    // copy, not from the resource, because translated texts of another length move everything
    // behind them.
    void PutShort(std::size_t at, int value)
    {
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
        bytes[at] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
};

// Reads the resource with bounds: every read past the end fails the copy.
struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    // Once false, this stays false, so callers can read several fields and test it once at the
    // end.
    bool ok = true;
    win::WORD Word()
    {
        if (at + 2 > size)
        {
            // The offset stays where it is and the caller gets 0, which also ends loops that look
            // for a closing zero word.
            ok = false;
            return 0;
        }
        const win::WORD w = static_cast<win::WORD>(data[at] | data[at + 1] << 8);
        at += 2;
        return w;
    }
    win::DWORD Dword()
    {
        // The low word is read in a statement of its own because C++ does not fix the order in
        // which the two operands of | are evaluated.
        const win::DWORD lo = Word();
        return lo | static_cast<win::DWORD>(Word()) << 16;
    }
    void Align(std::size_t to)
    {
        // Rounds the offset up, counted from the start of the resource: 13 aligned to 4 gives (13
        // + 3) / 4 * 4 = 16, and 16 stays 16.
        at = (at + to - 1) / to * to;
        if (at > size)
            ok = false;
    }
    // Steps over n bytes after checking that they exist. Callers remember the old offset first and
    // read or copy those bytes only when this returns true.
    bool Take(std::size_t n)
    {
        if (at + n > size)
            return ok = false;
        at += n;
        return true;
    }
};

// One text field of the template through TranslateTemplateString: the
// field is first found whole inside the resource (a field that runs past
// its end fails the copy) and handed over aligned; the result is appended.
void TemplateField(Reader& in, Copy& out, bool translate, std::string* english, std::string* translated,
               int* ordinal = nullptr)
{
    if (english)
        english->clear();
    if (translated)
        translated->clear();
    if (ordinal)
        *ordinal = 0;
    const std::size_t start = in.at;
    const win::WORD first = in.Word();
    // A field has one of three forms: a single zero word when empty, 0xFFFF followed by an
    // ordinal, or text up to a zero word. This pass only finds the end, so that the field's size
    // is known before anything is copied.
    if (first == 0xFFFF)
        in.Word();
    else if (first != 0)
        while (in.ok && in.Word() != 0)
        {
        }
    if (!in.ok)
        return;
    const std::size_t words = (in.at - start) / 2;
    std::vector<win::WORD> field(words);
    // Words are put together from single bytes, so the resource data need not be aligned for
    // 16-bit access.
    for (std::size_t i = 0; i < words; ++i)
        field[i] = static_cast<win::WORD>(in.data[start + 2 * i] | in.data[start + 2 * i + 1] << 8);
    // TranslateTemplateString writes at most 255 characters and a zero, 256 words, so this array
    // is large enough even for a longer field, which comes out cut.
    win::WORD result[kBufferSize + 2] = {};
    const win::WORD* source = field.data();
    win::WORD* destination = result;
    char englishText[kBufferSize];
    char translatedText[kBufferSize];
    TranslateTemplateString(&source, &destination, ordinal, englishText, translatedText,
                            sizeof englishText, translate ? 1 : 0);
    for (const win::WORD* w = result; w < destination; ++w)
        out.Word(*w);
    if (english)
        *english = englishText;
    if (translated)
        *translated = translatedText;
}

// Control kinds of the relayout.
enum Kind
{
    kOther = 0,
    kButton = 1,
    kComboBox = 2,
    kEdit = 3,
    kListBox = 4,
    kScrollBar = 5,
    kStaticText = 7,
    kGroupBox = 23,
    // Controls of this kind can be moved by the relayout, but their template width is kept when
    // the results are written back.
    kFixedSize = 33,
};

// One control, or the dialog itself as root. Only horizontal values change in the relayout. Nodes
// point at each other, so the vector that holds them must not be resized once containers are set.
struct Node
{
    std::size_t xAt = 0; // where x, y, cx, cy lie in the copy
    int index = 0;       // template order; the root is -1
    Node* container = nullptr;
    std::vector<Node*> children;
    // The template's rectangle in pixels. It stays as read, so tests for rows and columns see the
    // original arrangement however far nodes have moved.
    int tLeft = 0, tTop = 0, tRight = 0, tBottom = 0;
    // Working edges, first counted like the template's and later from the container's left edge,
    // so that moving a box carries its contents along without touching them.
    int left = 0, right = 0;
    // contentRight is the right edge the box already has room for, requiredContentRight the edge
    // its children now need; the difference is what the box must grow. leftmostChild starts high
    // so that the first child replaces it.
    int leftmostChild = 32767, contentRight = 0, requiredContentRight = 0;
    int width = 0, height = 0, requiredWidth = 0, templateWidth = 0;
    long area = 0, containerArea = 0;
    win::DWORD style = 0;
    int kind = kOther;
    bool measure = false;
    std::string english, translated;
};

// Sorts a control by its class ordinal and the low byte of its style. Classes given by name arrive
// with ordinal 0 and become kOther. The group box test comes first, so a group box stays one even
// with an icon or bitmap bit set.
int KindOf(int ordinal, win::DWORD style)
{
    const win::DWORD low = style & 0xFF;
    switch (ordinal)
    {
    case 0x80:
        if (low == 7)
            return kGroupBox;
        if (low == 11 || (style & (win::BS_ICON | win::BS_BITMAP)))
            return kFixedSize;
        return kButton;
    case 0x82:
        return low == 3 || low == 14 ? kFixedSize : kStaticText;
    case 0x84:
        return kScrollBar;
    case 0x83:
        return kListBox;
    case 0x85:
        return kComboBox;
    case 0x81:
        return kEdit;
    default:
        return kOther;
    }
}

// Decides whether a control's text may widen it. Only classes 0x80 and 0x82 qualify, and only with
// a text: a title given as an ordinal leaves the translated string empty. A label such as "..."
// has no letter and keeps its template width.
bool Measured(int ordinal, win::DWORD style, const std::string& english, const std::string& translated)
{
    const win::DWORD low = style & 0xFF;
    bool measure = false;
    if (ordinal == 0x80)
        measure = low != 11 && !(style & (win::BS_ICON | win::BS_BITMAP));
    else if (ordinal == 0x82)
        measure = low != 3 && low != 13 && low != 14;
    if (translated.empty())
        measure = false;
    if (measure && std::none_of(english.begin(), english.end(),
                                [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }))
        measure = false;
    return measure;
}

// The height of one line, for the list boxes' rows, and of a closed
// drop-down box (14 dialog units: its field with the frame round it).
int gLineHeight = 16;
int gClosedComboHeight = 28;

// The bottom edge used to decide whether controls share a row. A combo box's template height
// includes its dropped list, so with a top of 20, a height of 160 and a closed height of 28 its
// row ends at 48, not 180.
int RowBottom(const Node* n)
{
    if (n->kind == kComboBox)
        return n->tTop + std::min(gClosedComboHeight, n->tBottom - n->tTop);
    return n->kind == kListBox ? n->tTop + gLineHeight : n->tBottom;
}

// The room s must keep right of node: s stood right of node in the
// template, on a row they share; -1 when it did not.
int GapAfter(const Node* node, const Node* s)
{
    // Rows must truly overlap: a control that starts exactly where the other ends is on the next
    // row. With node ending at 60 and s starting at 70 on the same row, the result is 10.
    const bool row = node->tTop < RowBottom(s) && s->tTop < RowBottom(node);
    return row && node->tRight <= s->tLeft ? s->tLeft - node->tRight : -1;
}

// Grows a node to the right with its left edge fixed. contentRight moves too, since the added
// width is also room for the children; what they need beyond it is found by comparing with
// requiredContentRight.
void Widen(Node* n, int by)
{
    n->right += by;
    n->contentRight += by;
    n->width += by;
}

// Moves a node right by d and passes the move on to siblings. The parent is not widened here, only
// told how far its content reaches; GrowDialogNodes widens it later. Children need no change
// because their positions are relative to the node.
void ShiftDialogNode(Node* node, int d, int depth = 0)
{
    // Only moves to the right are made, and the depth limit bounds the recursion when siblings
    // keep pushing each other.
    if (d <= 0 || depth > 256)
        return;
    node->left += d;
    node->right += d;
    Node* parent = node->container;
    if (!parent)
        return;
    parent->requiredContentRight = std::max(parent->requiredContentRight, node->right);
    for (Node* s : parent->children)
    {
        if (s == node)
            continue;
        if (s->tLeft == node->tLeft)
        {
            // Controls of one kind that started at the same left edge stay aligned. If node went
            // from 100 to 130, s at 100 follows by 30; its own call then finds a difference of 0
            // and does not push node back.
            if (s->kind == node->kind && node->left - s->left >= 1)
                ShiftDialogNode(s, node->left - s->left, depth + 1);
        }
        else if (const int gap = GapAfter(node, s); gap >= 0 && s->left < node->right + gap)
            ShiftDialogNode(s, node->right + gap - s->left, depth + 1);
    }
}

// Widens a node to fit its text and its children, then makes room among its siblings. Children go
// first, because their growth sets the requiredContentRight that this node must meet.
void GrowDialogNodes(Node* node)
{
    for (Node* child : node->children)
        GrowDialogNodes(child);
    // The loop ends once both needs are met; 64 rounds is the upper bound.
    for (int round = 0; round < 64; ++round)
    {
        int g = node->requiredWidth - node->width;
        if (g >= 1)
            Widen(node, g);
        else
            g = 0;
        if (!node->children.empty())
        {
            // Only the part not yet covered by the text is added. If the text needs 20 more and
            // the children 30, Widen has already moved contentRight by 20, h is 10, and g ends at
            // 30.
            const int h = node->requiredContentRight - node->contentRight;
            if (h >= 1)
            {
                Widen(node, h);
                g += h;
            }
        }
        node->requiredContentRight = node->contentRight;
        if (g > 0 && node->container)
        {
            Node* parent = node->container;
            parent->requiredContentRight = std::max(parent->requiredContentRight, node->right);
            for (Node* s : parent->children)
            {
                if (s == node)
                    continue;
                // Same left edge and same template width mark a column, which keeps a common
                // width. Two buttons of 100 needing 120 and 130 both become 120 on the first one's
                // turn, then both 130 on the second's.
                if (s->tLeft == node->tLeft && s->templateWidth == node->templateWidth)
                {
                    if (s->kind == node->kind)
                    {
                        Widen(s, g);
                        parent->requiredContentRight = std::max(parent->requiredContentRight, s->right);
                        // What stands right of the widened column member
                        // moves along with it, as it does for the node.
                        for (Node* t : parent->children)
                            if (const int gap = GapAfter(s, t); gap >= 0 && t->left < s->right + gap)
                                ShiftDialogNode(t, s->right + gap - t->left);
                    }
                }
                else if (const int gap = GapAfter(node, s); gap >= 0 && s->left < node->right + gap)
                    ShiftDialogNode(s, node->right + gap - s->left);
            }
        }
        if (node->requiredWidth <= node->width && node->requiredContentRight <= node->contentRight)
            break;
    }
}

// The width a node's translated text needs, as its required width.
void MeasureNode(Node* n, win::HDC dc, int ux, int bx, int by)
{
    // Buttons and group boxes need room beside the text for their frame or mark, so this margin is
    // taken off before measuring and added back at the end.
    const int margin = n->kind == kButton || n->kind == kGroupBox ? 9 * ux : 0;
    win::UINT format = 0;
    win::RECT r{n->left, n->tTop, n->right - margin, n->tBottom};
    // Static text may wrap, so it is measured with word breaks against its template height. A
    // longer translation can thus fill free lines before the control has to widen.
    if (n->kind == kStaticText)
        format = (n->style & 0x3) | win::DT_WORDBREAK;
    else if (n->style & win::BS_MULTILINE)
        format = win::DT_WORDBREAK;
    else
    {
        format = win::DT_SINGLELINE;
        // The limit is one text line, whatever the height of the control.
        r.bottom = r.top + by;
    }
    const int allowed = r.bottom;
    win::RECT measured = r;
    win::DrawText(dc, n->translated.c_str(), -1, &measured, format | win::DT_CALCRECT);
    // The height cannot change, so the width grows by ux until the wrapped text fits; the guard
    // bounds the number of steps.
    for (int guard = 0; measured.bottom > allowed && guard < 4096; ++guard)
    {
        r.right += ux;
        measured = r;
        win::DrawText(dc, n->translated.c_str(), -1, &measured, format | win::DT_CALCRECT);
    }
    // measured.right can lie beyond r.right, for a single line or for a word that cannot be
    // broken, so the larger one counts.
    int needed = std::max(r.right, measured.right) + margin;
    // Rounds the right edge up to a whole bx: with bx at 8, 101 becomes 104.
    needed = (needed + bx - 1) / bx * bx;
    // A shorter translation leaves requiredWidth at the template width, so controls do not shrink.
    const int more = needed - (n->left + n->width);
    if (more > 0)
        n->requiredWidth = n->width + more;
}

} // namespace

// The last language in the list stands for the untranslated texts: with five languages, index 4
// switches translation off. The index is compared only after the dictionary and the language count
// are known to be there.
bool TranslationActive()
{
    return gDictModule != nullptr && gDictEntryByIndex != nullptr && gLanguageCount > 0 &&
           gCurrentLanguage != gLanguageCount - 1;
}

// Returns the argument's own pointer when nothing was translated, which callers may test by
// comparing pointers. A null text gives an empty string, and texts under 2 or over 255 bytes are
// not looked up.
const char* TranslateText(const char* text)
{
    if (!text)
        return kEmpty;
    // Stops counting at 256, enough to tell that a text is too long without reading all of it.
    const std::size_t length = strnlen(text, kLongestText + 1);
    if (length < 2 || length > kLongestText || !TranslationActive() || !HasLookupLetter(text) ||
        IsTranslateBuffer(text))
        return text;
    const char* translation = gDictEntryByIndex(gCurrentLanguage, text, -1);
    if (!translation)
    {
        NoteUntranslated(text);
        return text;
    }
    char* out = gTranslateBuffers[gNextBuffer];
    gNextBuffer = (gNextBuffer + 1) % kBuffers;
    const std::size_t n = strnlen(translation, kLongestText);
    std::memcpy(out, translation, n);
    out[n] = '\0';
    return out;
}

// Writes at most 255 characters and a zero to destination, which must hold 256, and returns the
// count without the zero. A null source counts as empty. The current language is not checked here;
// the translate argument decides.
int TranslateWideString(const win::WCHAR* source, win::WCHAR* destination, int translate)
{
    if (!destination)
        return 0;
    std::size_t length = 0;
    while (source && source[length] && length < kLongestText)
        ++length;
    if (translate && gDictModule && gDictEntryByIndex && length)
    {
        const std::string ansi = ToAnsi(source, length);
        bool letter = false;
        for (char c : ansi)
            letter = letter || static_cast<signed char>(c) >= 65;
        // The dictionary is asked directly, so the ring of shared buffers is left alone and even a
        // one-letter text can be translated.
        const char* t = letter ? gDictEntryByIndex(gCurrentLanguage, ansi.c_str(), -1) : nullptr;
        if (t)
        {
            std::u16string wide = ToWide(t);
            if (wide.size() > kLongestText)
                wide.resize(kLongestText);
            std::copy(wide.begin(), wide.end(), destination);
            destination[wide.size()] = 0;
            return static_cast<int>(wide.size());
        }
        if (letter)
            NoteUntranslated(ansi.c_str());
    }
    std::copy(source, source + length, destination);
    destination[length] = 0;
    return static_cast<int>(length);
}

// Translates one template field and moves both pointers past it. The source must be aligned and
// complete, and the destination needs room for 256 words. For an empty field or an ordinal the
// english and translated texts stay empty.
void TranslateTemplateString(const win::WORD** source, win::WORD** destination, int* ordinal,
                             char* english, char* translated, std::size_t size, int translate)
{
    if (english && size)
        english[0] = '\0';
    if (translated && size)
        translated[0] = '\0';
    if (ordinal)
        *ordinal = 0;
    if (!source || !*source || !destination || !*destination)
        return;
    const win::WORD* s = *source;
    win::WORD* d = *destination;
    if (s[0] == 0)
    {
        *d++ = 0;
        *source = s + 1;
        *destination = d;
        return;
    }
    if (s[0] == 0xFFFF)
    {
        d[0] = 0xFFFF;
        d[1] = s[1];
        if (ordinal)
            *ordinal = s[1];
        *source = s + 2;
        *destination = d + 2;
        return;
    }
    // Counts the full text although at most 255 characters are translated, because the source
    // pointer must land on the next field even when the text is cut.
    std::size_t length = 0;
    while (s[length])
        ++length;
    const std::u16string text(reinterpret_cast<const char16_t*>(s), length);
    win::WCHAR result[kBufferSize];
    const int n = TranslateWideString(text.c_str(), result, translate);
    std::copy(result, result + n + 1, d);
    if (english && size)
        std::snprintf(english, size, "%s", ToAnsi(text.data(), text.size()).c_str());
    if (translated && size)
        std::snprintf(translated, size, "%s", ToAnsi(result, static_cast<std::size_t>(n)).c_str());
    *source = s + length + 1;
    *destination = d + n + 1;
}

// Builds the menu from a translated copy of its template. On any failure along the way it loads
// the untranslated menu instead, so a malformed template costs only the translation. The instance
// argument is ignored; the resource comes from the program's own module.
win::HMENU LoadTranslatedMenu(win::HINSTANCE, const char* name)
{
    const auto plain = [name] { return win::LoadMenu(nullptr, name); };
    if (!TranslationActive())
        return plain();
    win::HRSRC found = win::FindResource(nullptr, name, win::RT_MENU);
    const void* locked = found ? win::LockResource(win::LoadResource(nullptr, found)) : nullptr;
    if (!locked)
        return plain();
    Reader in{static_cast<const std::uint8_t*>(locked), win::SizeofResource(nullptr, found)};
    Copy out;
    const win::WORD version = in.Word();
    const win::WORD offset = in.Word();
    if (!in.ok || !in.Take(offset))
        return plain();
    out.Word(version);
    out.Word(offset);
    // The two words just read take 4 bytes; the second one says how many more bytes lie before the
    // first item.
    out.Raw(in.data + 4, offset);
    in.Align(2);
    out.Align(2);
    // Submenu items simply follow their popup in the data, so one flat loop reaches them all. The
    // nesting is carried by the flags, which are copied unchanged.
    while (in.ok && in.at < in.size)
    {
        const win::WORD flags = in.Word();
        out.Word(flags);
        // A popup has no command id in the template, so reading one would swallow the start of its
        // text.
        if (!(flags & win::MF_POPUP))
            out.Word(in.Word());
        TemplateField(in, out, true, nullptr, nullptr);
    }
    if (!in.ok)
        return plain();
    win::HMENU menu = win::LoadMenuIndirect(out.bytes.data());
    return menu ? menu : plain();
}

// Returns a global memory block with the dialog template, which then belongs to the caller, or
// null when the resource is absent or malformed. With translation off the block is still built,
// but texts and layout stay as they are.
win::HGLOBAL LoadTranslatedDialog(win::HINSTANCE, const char* id)
{
    win::HRSRC found = win::FindResource(nullptr, id, win::RT_DIALOG);
    const void* locked = found ? win::LockResource(win::LoadResource(nullptr, found)) : nullptr;
    if (!locked)
        return nullptr;
    Reader in{static_cast<const std::uint8_t*>(locked), win::SizeofResource(nullptr, found)};
    // An extended template begins with the words 1 and 0xFFFF; its header and items are longer and
    // ordered differently.
    const bool extended = in.size >= 4 && in.data[0] == 1 && in.data[1] == 0 && in.data[2] == 0xFF &&
                          in.data[3] == 0xFF;
    const bool translate = TranslationActive();
    Copy out;
    // Header: style and item count, then x, y, cx, cy.
    const std::size_t headerSize = extended ? 26 : 18;
    if (!in.Take(headerSize))
        return nullptr;
    out.Raw(in.data, headerSize);
    Reader head{in.data, headerSize};
    win::DWORD style = 0;
    int count = 0;
    if (extended)
    {
        head.at = 12;
        style = head.Dword();
        count = head.Word();
    }
    else
    {
        style = head.Dword();
        head.at = 8;
        count = head.Word();
    }
    // In both forms x, y, cx and cy are the last 8 bytes of the header, at 18 or 10. The header is
    // copied first and unchanged, so this offset holds for the copy too.
    const std::size_t dialogXAt = headerSize - 8;
    // Reads a signed coordinate without a bounds check, so the range must have passed Take before.
    auto shortAt = [&](std::size_t at) {
        return static_cast<int>(static_cast<std::int16_t>(in.data[at] | in.data[at + 1] << 8));
    };
    Node root;
    root.index = -1;
    const int dx = shortAt(dialogXAt), dy = shortAt(dialogXAt + 2);
    const int dcx = shortAt(dialogXAt + 4), dcy = shortAt(dialogXAt + 6);
    // Menu, class and font names are identifiers, so they are copied untranslated; among the
    // header's texts only the caption is meant for the reader.
    TemplateField(in, out, false, nullptr, nullptr); // menu
    TemplateField(in, out, false, nullptr, nullptr); // class
    TemplateField(in, out, translate, nullptr, nullptr); // caption
    if (style & win::DS_SETFONT)
    {
        const std::size_t fontSize = extended ? 6 : 2;
        const std::size_t at = in.at;
        if (!in.Take(fontSize))
            return nullptr;
        out.Raw(in.data + at, fontSize);
        TemplateField(in, out, false, nullptr, nullptr);
    }
    if (!in.ok)
        return nullptr;

    const win::LONG units = win::GetDialogBaseUnits();
    const int bx = std::max<int>(win::LOWORD(units), 1);
    const int by = std::max<int>(win::HIWORD(units), 1);
    // A dialog unit is a quarter of the base width and an eighth of the base height: a base of 8
    // by 16 gives 2 by 2 pixels. The minimum of 1 keeps the later divisions by ux away from zero.
    const int ux = std::max(bx / 4, 1);
    const int uy = std::max(by / 8, 1);
    // Must be set before containers are searched and nodes grown, since RowBottom reads both
    // heights.
    gLineHeight = by;
    gClosedComboHeight = 14 * uy;
    root.tLeft = dx * ux;
    root.tRight = (dx + dcx) * ux;
    root.tTop = dy * uy;
    root.tBottom = (dy + dcy) * uy;
    root.left = root.tLeft;
    root.right = root.tRight;
    root.width = root.templateWidth = root.requiredWidth = dcx * ux;
    root.height = dcy * uy;
    root.area = static_cast<long>(root.width) * root.height;

    // Sized once, because containers and child lists keep pointers to the elements.
    std::vector<Node> nodes(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        // Each item starts on a 4-byte boundary. Source and copy are padded separately, since
        // translated texts put them at different offsets.
        in.Align(4);
        out.Align(4);
        const std::size_t itemSize = extended ? 24 : 18;
        const std::size_t at = in.at;
        if (!in.Take(itemSize))
            return nullptr;
        out.Raw(in.data + at, itemSize);
        Reader item{in.data + at, itemSize};
        Node& n = nodes[static_cast<std::size_t>(i)];
        n.index = i;
        if (extended)
        {
            item.at = 8;
            n.style = item.Dword();
        }
        else
            n.style = item.Dword();
        const std::size_t xAt = extended ? 12 : 8;
        // The place of x in the copy, counted back from the end of the item just appended; the new
        // position is written there after the relayout.
        n.xAt = out.bytes.size() - itemSize + xAt;
        const int x = shortAt(at + xAt), y = shortAt(at + xAt + 2);
        const int cx = shortAt(at + xAt + 4), cy = shortAt(at + xAt + 6);
        n.tLeft = n.left = x * ux;
        n.tRight = n.right = (x + cx) * ux;
        n.tTop = y * uy;
        n.tBottom = (y + cy) * uy;
        n.width = n.templateWidth = n.requiredWidth = cx * ux;
        n.height = cy * uy;
        n.area = static_cast<long>(n.width) * n.height;
        n.container = &root;
        // Starting from the dialog's area, the search below accepts only smaller group boxes, so
        // the innermost one wins in whatever order they come.
        n.containerArea = root.area;
        int ordinal = 0;
        std::string className;
        TemplateField(in, out, false, &className, nullptr, &ordinal);
        TemplateField(in, out, translate, &n.english, &n.translated);
        n.measure = translate && Measured(ordinal, n.style, n.english, n.translated);
        n.kind = KindOf(ordinal, n.style);
        // Creation data: its byte count, then the bytes.
        const win::WORD extra = in.Word();
        out.Word(extra);
        const std::size_t dataAt = in.at;
        if (!in.Take(extra))
            return nullptr;
        out.Raw(in.data + dataAt, extra);
    }
    if (!in.ok)
        return nullptr;

    if (translate && count > 0)
    {
        // Texts are measured in a memory device context, as the dialog has no window yet. Without
        // one nothing is measured, and the translated texts keep the template's sizes.
        win::HDC dc = win::CreateCompatibleDC(nullptr);
        win::HFONT font = win::CreateFontA(by, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "System");
        win::HGDIOBJ previous = dc && font ? win::SelectObject(dc, font) : nullptr;
        // The node list runs from the last control to the first.
        for (int i = count - 1; i >= 0; --i)
        {
            Node* a = &nodes[static_cast<std::size_t>(i)];
            if (a->measure && dc)
                MeasureNode(a, dc, ux, bx, by);
            for (int k = count - 1; k >= 0; --k)
            {
                Node* b = &nodes[static_cast<std::size_t>(k)];
                if (b == a)
                    continue;
                // A drop-down list hanging below its group box still
                // belongs to it: its box counts one line high here too.
                if (b->kind == kGroupBox && b->tLeft <= a->tLeft && b->tTop <= a->tTop &&
                    a->tRight <= b->tRight && RowBottom(a) <= b->tBottom &&
                    b->area < a->containerArea)
                {
                    a->container = b;
                    a->containerArea = b->area;
                }
            }
        }
        // The old font goes back first, because a font must not be deleted while it is selected
        // into a device context.
        if (previous)
            win::SelectObject(dc, previous);
        if (font)
            win::DeleteObject(font);
        if (dc)
            win::DeleteDC(dc);
        // Child lists are filled only after every container is final; a control may change
        // containers several times during the search.
        for (Node& n : nodes)
            n.container->children.push_back(&n);
        // Positions relative to the container.
        for (Node& n : nodes)
        {
            // The container's template edge is used because its working left may already have been
            // made relative in this loop. A control at 120 in a box at 100 gets 20.
            n.left -= n.container->tLeft;
            n.right -= n.container->tLeft;
        }
        root.left -= root.tLeft;
        root.right -= root.tLeft;
        auto contents = [](Node* c) {
            if (c->children.empty())
            {
                c->contentRight = c->requiredContentRight = c->right;
                return;
            }
            for (Node* child : c->children)
            {
                c->leftmostChild = std::min(c->leftmostChild, child->left);
                c->contentRight = std::max(c->contentRight, child->right);
            }
            c->requiredContentRight = c->contentRight;
        };
        for (Node& n : nodes)
            contents(&n);
        contents(&root);
        GrowDialogNodes(&root);
        root.left += root.tLeft;
        root.right += root.tLeft;
        const int growth = root.width - root.templateWidth;
        if (growth > 0)
        {
            // Part of the growth is won back by moving everything left, as long as the leftmost
            // control stays at 32 or more. With a growth of 50 and leftmostChild at 60, take is 28
            // and the dialog ends 22 wider.
            const int take = std::max(0, std::min(growth, root.leftmostChild - 32));
            if (take > 0)
            {
                for (Node* child : root.children)
                {
                    child->left -= take;
                    child->right -= take;
                }
                root.right -= take;
                root.width -= take;
            }
        }
        out.PutShort(dialogXAt, root.left / ux);
        out.PutShort(dialogXAt + 4, root.width / ux);
        for (Node& n : nodes)
        {
            int x = n.left;
            // Adds up the relative positions through all containers, the dialog included. With the
            // dialog at 10, a box at 100 and a control at 120, the stored values are 20 and 90,
            // and 20 + 90 + 10 gives 120 again when nothing moved.
            for (Node* c = n.container; c; c = c->container)
                x += c->left;
            out.PutShort(n.xAt, x / ux);
            // A fixed-size control may have been widened along with its column in the node tree;
            // leaving its width unwritten keeps the picture's size.
            if (n.kind != kFixedSize)
                out.PutShort(n.xAt + 4, n.width / ux);
        }
    }

    win::HGLOBAL block = win::GlobalAlloc(win::GMEM_ZEROINIT, out.bytes.size());
    void* memory = block ? win::GlobalLock(block) : nullptr;
    if (!memory)
    {
        if (block)
            win::GlobalFree(block);
        return nullptr;
    }
    // The byte vector ends with this function, so the finished template is copied into the block
    // that outlives it.
    std::memcpy(memory, out.bytes.data(), out.bytes.size());
    win::GlobalUnlock(block);
    return block;
}

// Returns the text as the control shows it, which may be a translation; nothing turns it back into
// English.
int GetDialogText(win::HWND dialog, int control, char* buffer, int size)
{
    return win::GetWindowText(win::GetDlgItem(dialog, control), buffer, size);
}

int SetDialogText(win::HWND dialog, int control, const char* english)
{
    return win::SetDlgItemText(dialog, control, TranslateText(english));
}

void InstallLayerTranslation()
{
    win::SetDialogTextTranslator(
        [](const char* english, void*) -> const char* {
            // TranslateText returns the same pointer when it changed nothing, and the translator
            // reports that case as null.
            const char* t = TranslateText(english);
            return t == english ? nullptr : t;
        },
        nullptr);
}
