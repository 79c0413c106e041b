// The XML reader: the MusicXML suite, golden tree dumps, UTF-16 input,
// character references, the string table, navigation, and broken documents
// judged as xmllint judges them.
#include "InterchangeTestSupport.h"

#include "interchange/NodePool.h"
#include "interchange/XmlReader.h"
#include "shell/UserInterfaceServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <filesystem>

#include <iconv.h>
#include <string>
#include <vector>

using namespace interchange_test;

namespace
{

// The outcome of one parse. The root belongs to shared storage that the next parse releases, so it
// is only good until then; the verdict and the dump are copies and outlive it.
struct Parsed
{
    XmlNode* root = nullptr;
    // A parse that could not open its input returns these defaults, so it reads as a failure with
    // no tree.
    XmlVerdict verdict = XmlVerdict::Failed;
    std::string dump; // an element per line: depth, name, attributes, text
};

class XmlReaderTest : public ::testing::Test
{
  protected:
    void TearDown() override { Release(); }

    // Nodes hold their names as offsets into the string table, so the table and the nodes are
    // dropped together; a node kept past this point would name the wrong string or none.
    static void Release()
    {
        FreeXmlStrings();
        gNodePool.ReleaseAll(1);
    }

    // Parses text given as the bytes of a file, keeping the tree for the test.
    static Parsed Parse(const std::string& text, XmlEncoding encoding = XmlEncoding::Bytes)
    {
        // Only text given as bytes is marked as UTF-8. For the UTF-16 encodings the flag is off
        // and the reader converts the units itself.
        return ParseWith(text, encoding == XmlEncoding::Bytes, encoding);
    }

    // Takes the UTF-8 flag apart from the encoding, because text already converted to ANSI is also
    // read as bytes but is not UTF-8.
    static Parsed ParseWith(const std::string& text, bool utf8, XmlEncoding encoding = XmlEncoding::Bytes)
    {
        Release();
        Parsed p;
        // The stream reads straight from the string's own buffer, so the string must live until
        // the stream is closed. The mode is read only, so the cast lets nothing write to it.
        std::FILE* input = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
        // POSIX lets fmemopen refuse a size of zero, so an empty document is read from an empty
        // temporary file instead.
        if (text.empty())
            input = std::tmpfile();
        if (!input)
            return p;
        XmlReader::Reset(input, encoding, utf8);
        p.root = XmlReader::ParseDocument();
        p.verdict = gXmlReader.verdict;
        std::fclose(input);
        // The reader keeps the stream in a global; clearing it leaves no pointer to a closed file.
        // The walk below needs only the tree.
        gXmlReader.input = nullptr;
        if (p.root) {
            // Each call steps to the next element and fills the reader's tag fields, so a line
            // must be built before the next step. A part with an id at depth 2 gives: 2 part
            // [id="P1"].
            while (XmlReader::NextTag()) {
                p.dump += std::to_string(gXmlReader.tagDepth) + " " + gXmlReader.tagName;
                if (gXmlReader.attributeText[0])
                    p.dump += std::string(" [") + gXmlReader.attributeText + "]";
                if (gXmlReader.contentText[0])
                    p.dump += std::string(" '") + gXmlReader.contentText + "'";
                p.dump += "\n";
            }
        }
        return p;
    }

    // A UTF-16 file with its mark, read as the import reads it: converted to
    // ANSI lines first, then parsed as bytes.
    static Parsed ParseUtf16(const std::string& bytes)
    {
        Release();
        // The first byte of the mark decides the order: FF FE is little-endian, anything else is
        // taken as big-endian. Without the cast, a signed char of FF would be -1 and never match.
        // The caller must pass at least the two bytes of the mark.
        const XmlEncoding encoding = static_cast<unsigned char>(bytes[0]) == 0xFF
                                         ? XmlEncoding::Utf16LittleEndian
                                         : XmlEncoding::Utf16BigEndian;
        // The mark is skipped here, since the encoding already carries what it says.
        std::FILE* input = fmemopen(const_cast<char*>(bytes.data() + 2), bytes.size() - 2, "rb");
        std::FILE* ansi = std::tmpfile();
        if (!input || !ansi || !XmlReader::CopyLinesAsAnsi(input, encoding, ansi))
            return {};
        std::fclose(input);
        // The position after the last write is the length of the converted text, so it has to be
        // taken before the rewind.
        std::string text(static_cast<std::size_t>(std::ftell(ansi)), '\0');
        std::rewind(ansi);
        text.resize(std::fread(text.data(), 1, text.size(), ansi));
        std::fclose(ansi);
        // The bytes are ANSI by now, so the UTF-8 flag is off.
        Parsed p = ParseWith(text, false);
        return p;
    }

    // Converts UTF-8 text to the named code, and gives an empty string when iconv does not know
    // the code.
    static std::string Iconv(const std::string& text, const char* code)
    {
        iconv_t cd = iconv_open(code, "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return {};
        // UTF-16 needs at most two bytes for each byte of UTF-8 (an ASCII letter goes from one to
        // two), so four times the length plus 16 leaves room to spare.
        std::string out(text.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(text.data());
        std::size_t inLeft = text.size();
        char* at = out.data();
        std::size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &at, &outLeft);
        iconv_close(cd);
        // iconv counts outLeft down as it writes, so what remains is the unused end of the buffer.
        out.resize(out.size() - outLeft);
        return out;
    }

    // Looks a name up without adding it, so a query leaves the table as the parse made it. A name
    // the table lacks gives 0.
    static std::uint16_t Name(const char* text) { return FindXmlString(text); }
};

std::string SuiteDir()
{
    return MUSICXML_SUITE_DIR;
}

std::vector<std::string> SuiteFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SuiteDir()))
        if (entry.path().extension() == ".xml")
            files.push_back(entry.path().string());
    // A directory is listed in no set order; sorting keeps the runs alike.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST_F(XmlReaderTest, EverySuiteFileParsesCompleteAndItsUtf16CopiesDumpTheSame)
{
    const std::vector<std::string> files = SuiteFiles();
    // Without this an empty folder would pass, as the loop would check nothing.
    ASSERT_FALSE(files.empty()) << "no MusicXML files in " << SuiteDir();
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string text = ReadText(file);
        const Parsed plain = Parse(text);
        ASSERT_NE(plain.root, nullptr);
        EXPECT_EQ(plain.verdict, XmlVerdict::Complete);
        // The root element stands at depth 1 and not on the first line, because the XML
        // declaration is itself the node at depth 0.
        EXPECT_NE(plain.dump.find("\n1 score-partwise"), std::string::npos);
        for (const char* code : {"UTF-16LE", "UTF-16BE"}) {
            SCOPED_TRACE(code);
            const bool little = std::strcmp(code, "UTF-16LE") == 0;
            // The mark is put in front by hand, as iconv writes none when the byte order is part
            // of the code's name.
            const std::string wide = (little ? std::string("\xFF\xFE") : std::string("\xFE\xFF")) +
                                     Iconv(text, code);
            const Parsed copy = ParseUtf16(wide);
            EXPECT_EQ(copy.verdict, XmlVerdict::Complete);
            EXPECT_EQ(copy.dump, plain.dump);
        }
    }
    // The tool reads a UTF-16 file the same way.
    TempFolder folder;
    const std::string source = SuiteDir() + "/41a-MultiParts-Partorder.xml";
    const std::string le = folder.File("le.xml");
    // The shell's printf turns the octal 377 376 into the bytes FF FE, the little-endian mark,
    // ahead of the converted text.
    ASSERT_EQ(RunCommand("{ printf '\\377\\376'; iconv -f UTF-8 -t UTF-16LE " + Quote(source) + "; } > " + Quote(le)).status, 0);
    const CommandResult fromFile = RunCommand(Vldump() + " xml " + Quote(source));
    const CommandResult fromLe = RunCommand(Vldump() + " xml " + Quote(le));
    EXPECT_EQ(fromFile.status, 0);
    EXPECT_EQ(fromLe.status, 0);
    EXPECT_EQ(fromLe.out, fromFile.out);
}

TEST_F(XmlReaderTest, GoldenDumpsOfSmallSuiteFiles)
{
    // With this variable set, to any value, each golden file is rewritten from the current dump
    // before it is compared, so such a run records the output and does not test it.
    const bool regenerate = std::getenv("VELMORA_REGENERATE_GOLDEN") != nullptr;
    for (const char* name : {"03e-Rhythm-No-Divisions", "33b-Spanners-Tie", "99a-Sibelius5-IgnoreBeaming"}) {
        SCOPED_TRACE(name);
        const CommandResult dump = RunCommand(Vldump() + " xml " + Quote(SuiteDir() + "/" + name + ".xml"));
        ASSERT_EQ(dump.status, 0);
        const std::string golden = std::string(INTERCHANGE_TEST_DIR) + "/golden/" + name + ".txt";
        if (regenerate)
            WriteText(golden, dump.out);
        EXPECT_EQ(dump.out, ReadText(golden));
    }
}

TEST_F(XmlReaderTest, CharacterReferences)
{
    // What cannot be decoded must stay as written: the surrogate D800, 110000 (one past the last
    // code point), zero, a missing digit or semicolon, an unknown name, a number too large.
    // Decoding runs once only, so an escaped ampersand followed by "lt;" ends as the text of a
    // reference and not as a less-than sign. As a worked case, 300 is hex 12C, which is C4 AC in
    // UTF-8.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"&#65;", "A"},
        {"&#x41;", "A"},
        {"&#233;", "\xC3\xA9"},
        {"&#300;", "\xC4\xAC"},
        {"&#x4E2D;&#x1D11E;", "\xE4\xB8\xAD\xF0\x9D\x84\x9E"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#x;", "&#x;"},
        {"&#0;", "&#0;"},
        {"&#65", "&#65"},
        {"&amp;lt;", "&lt;"},
        {"a &lt;b&gt; &quot;c&quot; &apos;d&apos;", "a <b> \"c\" 'd'"},
        {"&unknown; & &", "&unknown; & &"},
        {"&#99999999999999;", "&#99999999999999;"},
        {"&excl;&num;&dollar;&percnt;&lpar;&rpar;&ast;&plus;&comma;&hyphen;&period;&sol;&colon;",
         "!#$%()*+,-./:"},
        {"&semi;&equals;&quest;&commat;&lsqb;&bsol;&rsqb;&circ;&horbar;&grave;&lcub;&verbar;&rcub;&tilde;",
         ";=?@[\\]^_`{|}~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The decoder works in place, so each case is copied into a writable buffer first.
        char text[256];
        std::snprintf(text, sizeof text, "%s", c.in);
        DecodeXmlEntities(text);
        EXPECT_STREQ(text, c.out);
    }
    // These three places pin the order of the table: an entry put in or taken out ahead of one of
    // them would shift it and fail here.
    EXPECT_STREQ(XmlEntities[0].reference, "&excl;");
    EXPECT_STREQ(XmlEntities[16].reference, "&semi;");
    EXPECT_STREQ(XmlEntities[31].reference, "&tilde;");
}

TEST_F(XmlReaderTest, VerdictsAgreeWithXmllint)
{
    // Each text goes both to xmllint, through a file, and to the reader, from memory, so the
    // expected verdict is not written down but taken from xmllint.
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"well formed", "<?xml version=\"1.0\"?>\n<a x=\"1\"><b>t</b><c/></a>\n"},
        {"well formed without a declaration", "<a><b/></a>"},
        {"comment holding markup", "<a><!-- <b> and > --><c/></a>"},
        {"text before the root", "hello <a/>"},
        {"text between the declaration and the root", "<?xml version=\"1.0\"?>\nhello <a/>"},
        {"empty", ""},
        {"only blanks", "  \n"},
        {"unclosed", "<?xml version=\"1.0\"?>\n<a><b></b>\n"},
        {"unclosed without a declaration", "<a><b/>"},
        {"mismatched close", "<a><b></c></a>"},
        {"less-than in text", "<a>x < y</a>"},
        {"two roots", "<a/><b/>"},
        {"two roots after a declaration", "<?xml version=\"1.0\"?><a/><b/>"},
        {"closing tag only", "</a>"},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("v.xml");
        WriteText(path, c.text);
        const CommandResult lint = RunCommand("xmllint --noout " + Quote(path));
        // 127 is the shell's status for a command it cannot find; without this check a missing
        // xmllint would look like one that rejects the document.
        ASSERT_NE(lint.status, 127) << "xmllint (libxml2-utils) is missing";
        const Parsed p = Parse(c.text);
        // Only a complete verdict counts as accepted; an incomplete and a failed one both have to
        // match a nonzero status.
        EXPECT_EQ(p.verdict == XmlVerdict::Complete, lint.status == 0);
        // An incomplete document keeps its tree; a failed one has none.
        EXPECT_EQ(p.root != nullptr, p.verdict != XmlVerdict::Failed);
    }
}

TEST_F(XmlReaderTest, TreeShapeAndNavigation)
{
    // The source mixes single and double quotes and puts blanks around an equals sign; the dump
    // below shows them all brought to one form.
    const Parsed p = Parse("<?xml version=\"1.0\" encoding='UTF-8'?>\n"
                           "<score a=\"1\" b='two' c = \"3\">\n"
                           "  <part id=\"P1\"><note>x</note><rest/></part>\n"
                           "  <part id=\"P2\"><note>y</note></part>\n"
                           "</score>\n");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.verdict, XmlVerdict::Complete);
    EXPECT_EQ(p.dump, "0 ?xml [version=\"1.0\" encoding=\"UTF-8\"]\n"
                      "1 score [a=\"1\" b=\"two\" c=\"3\"]\n"
                      "2 part [id=\"P1\"]\n"
                      "3 note 'x'\n"
                      "3 rest\n"
                      "2 part [id=\"P2\"]\n"
                      "3 note 'y'\n");
    // The root is the declaration node, so the step to the next element in document order leads to
    // score, its child.
    XmlNode* score = XmlNode::NextElement(p.root);
    ASSERT_NE(score, nullptr);
    EXPECT_STREQ(XmlStringAt(p.root->name), "?xml");
    EXPECT_EQ(XmlNode::Parent(score), p.root);
    XmlNode* b = XmlNode::FindAttribute(score, Name("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(XmlNode::Text(b), "two");
    // Attributes are nodes one level below their element: score is at depth 1, so b is at 2.
    EXPECT_EQ(b->depth, 2);
    EXPECT_EQ(XmlNode::Parent(b), score);
    // The parts have an id, so the name is in the table; the search must still find nothing, as it
    // looks at the attributes of score alone.
    EXPECT_EQ(XmlNode::FindAttribute(score, Name("id")), nullptr);
    XmlNode* part1 = XmlNode::FindDescendant(score, Name("part"));
    ASSERT_NE(part1, nullptr);
    // The search goes on through the later siblings of where it starts.
    XmlNode* rest = XmlNode::FindDescendant(part1, Name("rest"));
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(XmlNode::Text(rest), "");
    // An empty text counts as missing here, so the fallback is returned, while Text gives the
    // empty string.
    EXPECT_STREQ(XmlNode::TextOr(rest, "none"), "none");
    // Starting from the second part leaves the first one behind, so the note found is the one
    // holding y.
    XmlNode* note2 = XmlNode::FindDescendant(XmlNode::NextSibling(part1), Name("note"));
    ASSERT_NE(note2, nullptr);
    EXPECT_STREQ(XmlNode::Text(note2), "y");
    EXPECT_EQ(XmlNode::NextElement(note2), nullptr);
    EXPECT_EQ(XmlNode::NextSibling(XmlNode::NextSibling(part1)), nullptr);
    // Frees what lies below the node but not the node itself, which is why part1 can still be
    // asked for its first child.
    FreeXmlSubtree(part1);
    EXPECT_EQ(XmlNode::FirstChild(part1), nullptr);
}

TEST_F(XmlReaderTest, EmptyTagHasNoTextWhateverCameBefore)
{
    // The reader's text field is shared by all tags, so "full" must not linger into c. The line
    // break inside d is blank text and counts as none.
    const Parsed p = Parse("<a><b>full</b><c/><d>\n</d></a>");
    EXPECT_EQ(p.dump, "0 a\n1 b 'full'\n1 c\n1 d\n");
}

TEST_F(XmlReaderTest, LimitsOfNamesValuesAndNesting)
{
    const std::string longName(300, 'n');
    Parsed p = Parse("<" + longName + "/>");
    ASSERT_NE(p.root, nullptr);
    // A name is cut to its first 255 characters and the parse goes on.
    EXPECT_EQ(std::string(XmlStringAt(p.root->name)), std::string(255, 'n'));

    const std::string value(300, 'v');
    p = Parse("<a k=\"" + value + "\" j='1'/>");
    ASSERT_NE(p.root, nullptr);
    XmlNode* k = XmlNode::FindAttribute(p.root, Name("k"));
    ASSERT_NE(k, nullptr);
    // An attribute value keeps 254 characters, one fewer than a name. The rest is skipped up to
    // the closing quote, so the attribute after it is still found.
    EXPECT_EQ(std::string(XmlNode::Text(k)), std::string(254, 'v'));
    EXPECT_NE(XmlNode::FindAttribute(p.root, Name("j")), nullptr);

    // With the root at depth 0, 255 levels reach depth 254 and are the most accepted. One more
    // fails, and 5000 shows that going far past the limit fails in the same way.
    for (int levels : {255, 256, 5000}) {
        SCOPED_TRACE(levels);
        std::string text;
        for (int i = 0; i < levels; ++i)
            text += "<e>";
        for (int i = 0; i < levels; ++i)
            text += "</e>";
        p = Parse(text);
        EXPECT_EQ(p.verdict, levels <= 255 ? XmlVerdict::Complete : XmlVerdict::Failed);
    }
}

TEST_F(XmlReaderTest, LongLinesKeepNamesTextsAndCharacters)
{
    // Lines longer than the line buffer: a text whose two-byte character
    // (e-acute) straddles the cut, and an element name across the cut.
    const std::string opening = "<a><p>" + std::string(1900, 'x') + "</p>";
    // The opening is 1910 bytes and the tag of b takes 3, so 132 letters fill the line to 2045
    // bytes. The two bytes of the character then lie at offsets 2045 and 2046, on either side of
    // the cut.
    const std::string text = opening + "<b>" + std::string(2045 - opening.size() - 3, 'y') +
                             "\xC3\xA9" + "zz</b></a>\n";
    Parsed p = Parse(text);
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.verdict, XmlVerdict::Complete);
    XmlNode* b = XmlNode::FindDescendant(p.root, Name("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(XmlNode::Text(b)), std::string(2045 - opening.size() - 3, 'y') + "\xC3\xA9zz");

    // The name is 139 letters long and runs from offset 1911 to 2049, across the cut but well
    // under the limit of 255 for a name.
    const std::string name(2050 - opening.size() - 1, 'n');
    const std::string named = opening + "<" + name + ">t</" + name + "></a>";
    p = Parse(named);
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.verdict, XmlVerdict::Complete);
    EXPECT_EQ(p.dump, "0 a\n1 p '" + std::string(1900, 'x') + "'\n1 " + name + " 't'\n");
}

TEST_F(XmlReaderTest, Utf16BigEndianConvertsEachUnitToUtf8)
{
    // <a>e-acute, OE ligature, A-macron</a> in UTF-16 big-endian, with CR LF.
    const char16_t units[] = u"<a>\u00E9\u0152\u0100</a>\r\n";
    std::string bytes;
    for (const char16_t* u = units; *u; ++u) {
        // Big-endian puts the high byte first: the unit 0152 becomes 01, then 52.
        bytes += static_cast<char>(*u >> 8);
        bytes += static_cast<char>(*u & 0xFF);
    }
    // Here the reader decodes the UTF-16 itself and gets no mark, unlike the import's way through
    // ANSI lines.
    const Parsed p = Parse(bytes, XmlEncoding::Utf16BigEndian);
    ASSERT_NE(p.root, nullptr);
    EXPECT_STREQ(XmlNode::Text(p.root), "\xC3\xA9\xC5\x92\xC4\x80");
}

TEST_F(XmlReaderTest, StringTableSharesTailsAndKeepsItsLimit)
{
    Release();
    // Offset 0 is the empty string and also means "not found", so the first string starts at 1. It
    // fills 1 to 7 with its zero at 8, which puts its tail "note" at 4.
    const std::uint16_t keynote = InternXmlString("keynote");
    EXPECT_EQ(keynote, 1);
    EXPECT_EQ(InternXmlString("note"), keynote + 3);
    EXPECT_EQ(InternXmlString("keynote"), keynote);
    EXPECT_EQ(InternXmlString(""), 0);
    // The letters are in the table, but "n" follows them and not a zero, so this is no tail.
    // Interning it therefore adds a new string at 9, right after the zero of the first.
    EXPECT_EQ(FindXmlString("key"), 0);
    const std::uint16_t key = InternXmlString("key");
    EXPECT_EQ(key, 9);
    EXPECT_STREQ(XmlStringAt(key), "key");
    // A tail two strings share is found in the first one.
    InternXmlString("denote");
    EXPECT_EQ(FindXmlString("note"), keynote + 3);
    EXPECT_EQ(FindXmlString("ote"), keynote + 4);
    std::string filler(1000, 'a');
    std::uint32_t size = XmlStringsSize();
    // Every filler takes 1001 bytes with its zero, and the loop ends when one more would reach the
    // limit. The first two letters change each time, because a string already stored would not
    // make the table grow.
    for (int i = 0; size + 1001 < kXmlStringsLimit; ++i) {
        filler[0] = static_cast<char>('A' + i % 26);
        filler[1] = static_cast<char>('A' + i / 26);
        ASSERT_NE(InternXmlString(filler.c_str()), 0);
        size = XmlStringsSize();
    }
    // With its zero this string would bring the table to exactly the limit, which is refused and
    // leaves the table as it was. One letter fewer ends at the limit less one, and that fits.
    const std::string tooLong(kXmlStringsLimit - 1 - size, 'z');
    EXPECT_EQ(InternXmlString(tooLong.c_str()), 0);
    EXPECT_EQ(XmlStringsSize(), size);
    EXPECT_NE(InternXmlString(tooLong.c_str() + 1), 0);
    EXPECT_EQ(XmlStringsSize(), kXmlStringsLimit - 1);
    // A parse whose names no longer fit ends.
    const std::string document = "<" + std::string(40, 'q') + "/>";
    // The reader is driven directly, because the Parse helper would first release the full table
    // this check depends on.
    std::FILE* input = fmemopen(const_cast<char*>(document.data()), document.size(), "rb");
    ASSERT_NE(input, nullptr);
    XmlReader::Reset(input, XmlEncoding::Bytes, true);
    EXPECT_EQ(XmlReader::ParseDocument(), nullptr);
    EXPECT_EQ(gXmlReader.verdict, XmlVerdict::Failed);
    std::fclose(input);
}

TEST_F(XmlReaderTest, InternedStringsAreTheFirstStoredTailsWhateverTheirLength)
{
    // Texts of 1 to 12 bytes (short ones take a cache, the index grows as
    // the table fills): near twins that differ in one byte, tails of one
    // another, high bytes; each interned twice, in a scrambled order. The
    // offset must be the first place the table holds the text and its zero,
    // the table grows only by a string it lacked, and the index alone
    // (FindXmlString) finds the same offset.
    Release();
    std::vector<std::string> texts;
    for (std::size_t length = 1; length <= 12; ++length) {
        const std::string base = std::string("measure-no.9").substr(0, length);
        texts.push_back(base);
        // Replaces one byte at a time, at each position, with five others, two of them above 7F to
        // show up signed comparisons.
        for (std::size_t at = 0; at < length; ++at)
            for (const char c : {'m', 'x', '\x80', '\xFF', '1'}) {
                std::string twin = base;
                twin[at] = c;
                texts.push_back(twin);
            }
    }
    // 100003 is prime, so these 2400 numbers are all different; many are tails of others, as 19 is
    // of 7919.
    for (int n = 1; n <= 2400; ++n)
        texts.push_back(std::to_string(n * 7919 % 100003));
    std::vector<std::string> order = texts;
    order.insert(order.end(), texts.begin(), texts.end());
    // The swaps follow a fixed multiplier instead of a random source, so a failure comes back in
    // the same order.
    for (std::size_t i = 0; i < order.size(); ++i)
        std::swap(order[i], order[(i * 2654435761u) % order.size()]);
    for (const std::string& text : order) {
        SCOPED_TRACE(text);
        // A table not yet made reads as a fresh one: two zero bytes.
        const std::string before =
            XmlStringsSize() ? std::string(XmlStringAt(0), XmlStringsSize()) : std::string(2, '\0');
        // The zero is part of the search, so only a whole tail matches. Starting at 1 passes over
        // the empty string.
        const std::size_t first = before.find(text + '\0', 1);
        const std::uint16_t offset = InternXmlString(text.c_str());
        if (first != std::string::npos) {
            ASSERT_EQ(offset, first);
            ASSERT_EQ(XmlStringsSize(), before.size());
        } else {
            // The table ends in a spare zero where the next string begins. A fresh table of 2
            // bytes puts "abc" at 1 and grows by 4, to 6.
            ASSERT_EQ(offset, before.size() - 1);
            ASSERT_EQ(XmlStringsSize(), before.size() + text.size() + 1);
        }
        ASSERT_EQ(FindXmlString(text.c_str()), offset);
        ASSERT_EQ(InternXmlString(text.data(), text.size()), offset);
    }
    // A new table forgets the old one's strings.
    Release();
    EXPECT_EQ(InternXmlString("abc"), 1);
    Release();
    // This string takes 1 to 4 and its zero 5, so the next new one lands at 6, while its tail
    // "xyz" is found at 2.
    EXPECT_EQ(InternXmlString("wxyz"), 1);
    EXPECT_EQ(InternXmlString("abc"), 6);
    EXPECT_EQ(InternXmlString("xyz"), 2);
}

TEST_F(XmlReaderTest, InputReadInBlocksKeepsCharactersAndLinesWhole)
{
    // Short lines up to a UTF-8 character whose bytes straddle the reader's
    // 64 KB block, then a line longer than the line buffer across the next
    // block boundary.
    std::string text = "<r>\n";
    // Lines of 9 bytes after the first 4 stop at 65533, and the resize trims that to 65532. The
    // tag of e then fills 65532 to 65534, so the first byte of its character is the last of the 64
    // KB block and the second opens the next.
    while (text.size() < 65535 - 8)
        text += "<f>x</f>\n";
    text.resize(65535 - 3, ' ');
    text += "<e>\xC3\xA9</e>\n";
    ASSERT_EQ(static_cast<unsigned char>(text[65535]), 0xC3);
    text += "<g a=\"" + std::string(3000, 'v') + "\">w</g>";
    // No line break is added from the tag of g onwards, so this one line runs on past the second
    // block boundary at 131072.
    while (text.size() < 2 * 65536 + 100)
        text += "<f>y</f>";
    text += "<h>\xC3\xBC</h></r>";
    const Parsed p = Parse(text);
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.verdict, XmlVerdict::Complete);
    const auto textOf = [&](const char* name) {
        XmlNode* node = XmlNode::FindDescendant(p.root, FindXmlString(name));
        return std::string(node ? XmlNode::Text(node) : "(none)");
    };
    EXPECT_EQ(textOf("e"), "\xC3\xA9");
    EXPECT_EQ(textOf("g"), "w");
    EXPECT_EQ(textOf("h"), "\xC3\xBC");
}

TEST_F(XmlReaderTest, NodeMemoryRunningOutShowsItsMessage)
{
    Release();
    const MemoryPool::HeapAllocator saved = MemoryPool::heapAllocator;
    // Every request for heap memory now fails. The old allocator is put back before the checks, so
    // that later tests do not inherit this one.
    MemoryPool::heapAllocator = [](std::size_t, std::size_t) -> void* { return nullptr; };
    const Parsed p = Parse("<a><b/></a>");
    MemoryPool::heapAllocator = saved;
    EXPECT_EQ(p.root, nullptr);
    EXPECT_EQ(p.verdict, XmlVerdict::Failed);
    EXPECT_STREQ(LastMessageBoxText(), "Not enought memory to continue importing NIFF file.");
}
