#include "RtfReader.h"

#include "Windows1252.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Groups nested deeper than this are still matched up, but their content is
// dropped: the stack of states stays small whatever the input.
constexpr int MaxDepth = 1000;
// Limits on tables, parameters and name lengths: input past them is dropped or clamped rather than
// rejected, so memory and formats stay bounded for any input.
constexpr std::size_t MaxColors = 1024;
constexpr int MaxHalfPoints = 400;
constexpr int MaxFallback = 255;
constexpr std::size_t MaxWordLength = 32;
constexpr std::size_t MaxFonts = 256;
constexpr int MaxFontName = 64;
constexpr std::size_t MaxTabs = 64;
// Indents and spacing beyond a page's width are damage, not layout.
constexpr int MaxTwips = 31680;
// Twips (1/1440 inch) to the document's pixels at 96 per inch.
constexpr qreal TwipsPerPixel = 15.0;

// Where the characters and words of the current group go: into the document, nowhere, or into one
// of the two tables.
enum class Dest
{
    Text,
    Skip,
    ColorTable,
    FontTable
};

// What a control word means to the reader; several RTF words share one value, as the table in
// lookup shows.
enum class Word
{
    Unknown,
    Par,
    Char,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    FontSize,
    Color,
    ColorTable,
    Red,
    Green,
    Blue,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    Pard,
    Plain,
    Unicode,
    UnicodeSkip,
    Bin,
    SkipDest,
    FontTable,
    Font,
    FontModern,
    FontPitch,
    FirstIndent,
    LeftIndent,
    RightIndent,
    SpaceBefore,
    SpaceAfter,
    TabStop
};

// The meaning of one control word; ch is the character a Word::Char entry inserts and is zero
// otherwise.
struct Entry
{
    Word word = Word::Unknown;
    char16_t ch = 0;
};

// Maps a control word's letters, without its number, to its meaning. Unlisted words and words
// longer than MaxWordLength come back as a shared Unknown entry, which every caller ignores.
const Entry& lookup(std::string_view name)
{
    static const std::unordered_map<std::string_view, Entry> words = {
        {"par", {Word::Par}},
        {"page", {Word::Par}},
        {"sect", {Word::Par}},
        {"row", {Word::Par}},
        {"line", {Word::Char, 0x2028}},
        {"tab", {Word::Char, u'\t'}},
        {"cell", {Word::Char, u'\t'}},
        {"emdash", {Word::Char, 0x2014}},
        {"endash", {Word::Char, 0x2013}},
        {"emspace", {Word::Char, 0x2003}},
        {"enspace", {Word::Char, 0x2002}},
        {"qmspace", {Word::Char, 0x2005}},
        {"bullet", {Word::Char, 0x2022}},
        {"lquote", {Word::Char, 0x2018}},
        {"rquote", {Word::Char, 0x2019}},
        {"ldblquote", {Word::Char, 0x201C}},
        {"rdblquote", {Word::Char, 0x201D}},
        {"b", {Word::Bold}},
        {"i", {Word::Italic}},
        {"ul", {Word::Underline}},
        {"uld", {Word::Underline}},
        {"uldb", {Word::Underline}},
        {"ulw", {Word::Underline}},
        {"ulth", {Word::Underline}},
        {"ulnone", {Word::UnderlineNone}},
        {"fs", {Word::FontSize}},
        {"cf", {Word::Color}},
        {"colortbl", {Word::ColorTable}},
        {"red", {Word::Red}},
        {"green", {Word::Green}},
        {"blue", {Word::Blue}},
        {"ql", {Word::AlignLeft}},
        {"qc", {Word::AlignCenter}},
        {"qr", {Word::AlignRight}},
        {"qj", {Word::AlignJustify}},
        {"pard", {Word::Pard}},
        {"plain", {Word::Plain}},
        {"u", {Word::Unicode}},
        {"uc", {Word::UnicodeSkip}},
        {"bin", {Word::Bin}},
        // Destinations whose text is not part of the document.
        {"fonttbl", {Word::FontTable}},
        {"f", {Word::Font}},
        {"fmodern", {Word::FontModern}},
        {"fprq", {Word::FontPitch}},
        {"fi", {Word::FirstIndent}},
        {"li", {Word::LeftIndent}},
        {"ri", {Word::RightIndent}},
        {"sb", {Word::SpaceBefore}},
        {"sa", {Word::SpaceAfter}},
        {"tx", {Word::TabStop}},
        {"stylesheet", {Word::SkipDest}},
        {"info", {Word::SkipDest}},
        {"pict", {Word::SkipDest}},
        {"object", {Word::SkipDest}},
        {"nonshppict", {Word::SkipDest}},
        {"shpinst", {Word::SkipDest}},
        {"header", {Word::SkipDest}},
        {"headerl", {Word::SkipDest}},
        {"headerr", {Word::SkipDest}},
        {"headerf", {Word::SkipDest}},
        {"footer", {Word::SkipDest}},
        {"footerl", {Word::SkipDest}},
        {"footerr", {Word::SkipDest}},
        {"footerf", {Word::SkipDest}},
        {"footnote", {Word::SkipDest}},
        {"annotation", {Word::SkipDest}},
        {"atnid", {Word::SkipDest}},
        {"atnauthor", {Word::SkipDest}},
        {"fldinst", {Word::SkipDest}},
        {"filetbl", {Word::SkipDest}},
        {"listtable", {Word::SkipDest}},
        {"listoverridetable", {Word::SkipDest}},
        {"revtbl", {Word::SkipDest}},
        {"rsidtbl", {Word::SkipDest}},
        {"xmlnstbl", {Word::SkipDest}},
        {"themedata", {Word::SkipDest}},
        {"colorschememapping", {Word::SkipDest}},
        {"latentstyles", {Word::SkipDest}},
        {"datastore", {Word::SkipDest}},
        {"private", {Word::SkipDest}},
        {"xe", {Word::SkipDest}},
        {"tc", {Word::SkipDest}},
        {"txe", {Word::SkipDest}},
    };
    static const Entry unknown;
    if (name.size() > MaxWordLength)
        return unknown;
    const auto it = words.find(name);
    return it == words.end() ? unknown : it->second;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Value of one hex digit, or -1 for anything else, so hexCharacter stops reading there.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The five holes of the code page come out as 0 and are dropped.
char16_t fromWindows1252(unsigned char c)
{
    // Built once by running all 256 byte values through the decoder, so each later lookup is a
    // single index.
    static const QString table = [] {
        QByteArray bytes(256, '\0');
        for (int i = 0; i < 256; ++i)
            bytes[i] = char(i);
        return Windows1252::decode(bytes);
    }();
    const char16_t ch = table.at(c).unicode();
    // The 0 then fails isShown in append and the ch >= 0x20 test for font names, so nothing is
    // inserted.
    return ch >= 0x80 && ch < 0xA0 ? 0 : ch;
}

// Control characters would be shown as boxes, and the document keeps its own
// markers for frames and embedded objects in the text.
bool isShown(char16_t ch)
{
    if (ch < 0x20)
        return ch == u'\t' || ch == u'\n';
    return ch != 0xFDD0 && ch != 0xFDD1 && ch != QChar::ObjectReplacementCharacter;
}

// Single-use parser: one run call consumes the bytes between begin and end and writes through the
// caller's cursor, which must outlive it.
class Reader
{
public:
    Reader(const char* begin, const char* end, QTextCursor& cursor)
        : m_pos(begin), m_end(end), m_cursor(cursor)
    {
    }

    void run();

private:
    // Everything a group inherits and may change; openGroup pushes a copy of the enclosing state
    // and closeGroup pops it.
    struct State
    {
        Dest dest = Dest::Text;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        int halfPoints = 0; // 0: the document's own size
        int color = 0;      // 0: the document's own colour
        Qt::Alignment align = Qt::AlignLeft;
        int fallback = 1; // characters that stand in for each \u
        int font = -1;    // -1: the document's own font
        // Paragraph layout in twips.
        int firstIndent = 0;
        int leftIndent = 0;
        int rightIndent = 0;
        int spaceBefore = 0;
        int spaceAfter = 0;
        // Tab stop positions in twips, in the order given, at most MaxTabs of them.
        std::vector<int> tabs;
    };
    // One font table entry; fixedPitch comes from \fmodern or \fprq1.
    struct Font
    {
        QString name;
        bool fixedPitch = false;
    };

    // Precondition: the stack is non-empty, which holds from run's first openGroup until the
    // outermost group closes.
    State& state() { return m_stack.back(); }
    // Text read so far belongs to the old state.
    State& change()
    {
        flush();
        return state();
    }
    // True inside a group past MaxDepth or in any destination other than Text.
    bool discarding() { return m_overflow > 0 || state().dest != Dest::Text; }
    bool takeFallback();

    void openGroup();
    bool closeGroup();
    void controlSymbol();
    void controlWord();
    void hexCharacter();
    void character(char16_t ch);
    void append(char16_t ch);
    void endColor();
    void endFont();
    void paragraph();
    void flush();
    void applyBlockFormat();
    QTextCharFormat charFormat();

    const char* m_pos;
    const char* m_end;
    QTextCursor& m_cursor;
    std::vector<State> m_stack;
    int m_overflow = 0; // groups opened beyond MaxDepth
    int m_skip = 0;     // stand-in characters still to drop after a \u
    // Text read under the current state and not yet inserted; flush writes it with charFormat.
    QString m_pending;
    char16_t m_highSurrogate = 0;
    // Colour table entries by index; an invalid QColor marks an automatic entry.
    std::vector<QColor> m_colors;
    // Components of the colour entry being read; -1 means not given yet.
    int m_red = -1;
    int m_green = -1;
    int m_blue = -1;
    // Font table by font number, looked up when \f appears in text.
    std::map<int, Font> m_fonts;
    int m_tableFont = -1; // the font table entry being read
    Font m_tableEntry;
};

void Reader::run()
{
    // The caller has checked that the data starts with the outermost group.
    ++m_pos;
    // The outermost group starts from a default State; once it closes, closeGroup returns false
    // and run stops.
    openGroup();
    while (m_pos < m_end) {
        const char c = *m_pos++;
        switch (c) {
        case '{':
            openGroup();
            break;
        case '}':
            if (!closeGroup())
                return; // anything after the document is not part of it
            break;
        case '\\':
            controlSymbol();
            break;
        // Bare line breaks are part of the file's layout, not its text; paragraphs come from \par
        // or from a backslash before the break.
        case '\r':
        case '\n':
            break;
        default:
            if (!takeFallback())
                character(fromWindows1252(static_cast<unsigned char>(c)));
            break;
        }
    }
    // Cut off before the last brace: keep what was read.
    if (m_highSurrogate != 0) {
        m_highSurrogate = 0;
        m_pending += QChar::ReplacementCharacter;
    }
    flush();
}

bool Reader::takeFallback()
{
    if (m_skip <= 0)
        return false;
    --m_skip;
    return true;
}

void Reader::openGroup()
{
    m_skip = 0;
    // Past MaxDepth only the count grows; closeGroup undoes those first, so braces stay matched
    // without pushing states.
    if (m_overflow > 0 || int(m_stack.size()) >= MaxDepth) {
        ++m_overflow;
        return;
    }
    // The new group inherits its parent's state; the first push starts from defaults.
    m_stack.push_back(m_stack.empty() ? State() : m_stack.back());
}

bool Reader::closeGroup()
{
    m_skip = 0;
    if (m_overflow > 0) {
        --m_overflow;
        return true;
    }
    // Text from inside the group is written with the group's format before that format is dropped.
    flush();
    m_stack.pop_back();
    // False only when the outermost group has just closed.
    return !m_stack.empty();
}

void Reader::controlSymbol()
{
    // A backslash as the last byte is ignored.
    if (m_pos == m_end)
        return;
    const char c = *m_pos;
    // Letters start a control word; m_pos is left on the first letter for controlWord.
    if (isLetter(c)) {
        controlWord();
        return;
    }
    ++m_pos;
    // \' is handled before the fallback check because its two hex digits must be consumed either
    // way; hexCharacter checks the fallback itself.
    if (c == '\'') {
        hexCharacter();
        return;
    }
    if (takeFallback())
        return;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        character(char16_t(c));
        break;
    case '~':
        character(0x00A0);
        break;
    case '_':
        character(0x2011);
        break;
    case '*':
        // Marks a destination that readers may skip; none of them is ours.
        if (m_overflow == 0)
            change().dest = Dest::Skip;
        break;
    case '\r':
    case '\n':
        // A backslash before a line break means the same as \par.
        paragraph();
        break;
    default:
        break; // \- (optional hyphen) and the rest
    }
}

void Reader::hexCharacter()
{
    int value = 0;
    int digits = 0;
    // Reads at most two hex digits, and with fewer the escape yields nothing. Example: \'e9 gives
    // 233, which goes through the code page table.
    while (digits < 2 && m_pos < m_end && hexValue(*m_pos) >= 0) {
        value = value * 16 + hexValue(*m_pos);
        ++m_pos;
        ++digits;
    }
    if (takeFallback())
        return;
    if (digits == 2)
        character(fromWindows1252(static_cast<unsigned char>(value)));
}

void Reader::controlWord()
{
    // The word's letters, such as "fs" in \fs24.
    const char* start = m_pos;
    while (m_pos < m_end && isLetter(*m_pos))
        ++m_pos;
    const std::string_view name(start, std::size_t(m_pos - start));

    bool negative = false;
    // A minus counts only when a digit follows, so \li- reads as \li without a parameter and the
    // '-' stays as text.
    if (m_end - m_pos >= 2 && *m_pos == '-' && isDigit(m_pos[1])) {
        negative = true;
        ++m_pos;
    }
    bool hasParam = false;
    qint64 value = 0;
    while (m_pos < m_end && isDigit(*m_pos)) {
        hasParam = true;
        // Digits beyond the point where one more could overflow are read past but not added, and
        // the result is clamped to int below. A huge \fs therefore still ends at MaxHalfPoints.
        if (value < std::numeric_limits<qint64>::max() / 100)
            value = value * 10 + (*m_pos - '0');
        ++m_pos;
    }
    // One space after a word is its delimiter and belongs to the word, not to the text.
    if (m_pos < m_end && *m_pos == ' ')
        ++m_pos;
    if (negative)
        value = -value;
    const int param = int(std::clamp<qint64>(value, std::numeric_limits<int>::min(),
                                             std::numeric_limits<int>::max()));

    const Entry& entry = lookup(name);

    if (entry.word == Word::Bin) {
        // Raw bytes follow; they may hold anything, braces included.
        const qint64 count = std::min<qint64>(std::max<qint64>(value, 0), m_end - m_pos);
        m_pos += count;
        takeFallback();
        return;
    }
    if (takeFallback() || m_overflow > 0)
        return;

    // Inside the colour table only the three components matter; each is clamped to 0–255 and kept
    // until the ';' that ends the entry.
    if (state().dest == Dest::ColorTable) {
        const int level = std::clamp(param, 0, 255);
        if (entry.word == Word::Red)
            m_red = level;
        else if (entry.word == Word::Green)
            m_green = level;
        else if (entry.word == Word::Blue)
            m_blue = level;
        return;
    }
    // Inside the font table, \fN sets the entry's number and \fmodern or \fprq1 mark it
    // fixed-pitch; the name itself arrives as characters.
    if (state().dest == Dest::FontTable) {
        if (entry.word == Word::Font)
            m_tableFont = param;
        else if (entry.word == Word::FontModern)
            m_tableEntry.fixedPitch = true;
        else if (entry.word == Word::FontPitch && param == 1)
            m_tableEntry.fixedPitch = true;
        return;
    }
    // In skipped destinations every word is ignored, \par and formatting included, so a \* makes
    // the rest of its group inert.
    if (state().dest != Dest::Text)
        return;

    // Layout words share one clamped twips value; \li99999, for example, becomes MaxTwips.
    const int twips = std::clamp(param, -MaxTwips, MaxTwips);
    // A toggle with no number or a nonzero one turns on, so \b and \b1 set bold and \b0 clears it.
    const bool on = !hasParam || param != 0;
    switch (entry.word) {
    case Word::Par:
        paragraph();
        break;
    case Word::Char:
        character(entry.ch);
        break;
    case Word::Bold:
        change().bold = on;
        break;
    case Word::Italic:
        change().italic = on;
        break;
    case Word::Underline:
        change().underline = on;
        break;
    case Word::UnderlineNone:
        change().underline = false;
        break;
    case Word::FontSize:
        // \fs counts half-points, so \fs24 gives 12 pt in charFormat. Without a number it is 24,
        // and \fs0 falls back to the document's size.
        change().halfPoints = hasParam ? std::clamp(param, 0, MaxHalfPoints) : 24;
        break;
    case Word::Color:
        // Colour indexes are checked only when formatting, so an index past the table leaves the
        // text's own colour.
        change().color = hasParam ? param : 0;
        break;
    case Word::ColorTable:
        // A new colour table replaces any earlier one, and \cf indexes refer to it from then on.
        change().dest = Dest::ColorTable;
        m_colors.clear();
        m_red = m_green = m_blue = -1;
        break;
    case Word::AlignLeft:
        change().align = Qt::AlignLeft;
        break;
    case Word::AlignCenter:
        change().align = Qt::AlignHCenter;
        break;
    case Word::AlignRight:
        change().align = Qt::AlignRight;
        break;
    case Word::AlignJustify:
        change().align = Qt::AlignJustify;
        break;
    case Word::Pard: {
        // \pard resets paragraph layout only; character formatting is kept, and \plain resets that
        // instead.
        State& s = change();
        s.align = Qt::AlignLeft;
        s.firstIndent = s.leftIndent = s.rightIndent = 0;
        s.spaceBefore = s.spaceAfter = 0;
        s.tabs.clear();
        break;
    }
    case Word::FontTable:
        // m_fonts is not cleared, so fonts from an earlier table stay; only the entry being built
        // is reset.
        change().dest = Dest::FontTable;
        m_tableFont = -1;
        m_tableEntry = Font();
        break;
    case Word::Font:
        // A font number with no table entry leaves the document's font in charFormat.
        change().font = param;
        break;
    case Word::FirstIndent:
        change().firstIndent = twips;
        break;
    case Word::LeftIndent:
        change().leftIndent = twips;
        break;
    case Word::RightIndent:
        change().rightIndent = twips;
        break;
    case Word::SpaceBefore:
        change().spaceBefore = std::max(twips, 0);
        break;
    case Word::SpaceAfter:
        change().spaceAfter = std::max(twips, 0);
        break;
    case Word::TabStop: {
        State& s = change();
        // Tab stops accumulate until \pard clears them. Beyond MaxTabs further \tx words are
        // ignored, and negative positions become 0.
        if (s.tabs.size() < MaxTabs)
            s.tabs.push_back(std::max(twips, 0));
        break;
    }
    case Word::Plain: {
        State& s = change();
        s.bold = s.italic = s.underline = false;
        s.halfPoints = 0;
        s.color = 0;
        s.font = -1;
        break;
    }
    case Word::Unicode:
        // A signed 16-bit number; the characters after it stand in for
        // readers without Unicode.
        if (hasParam && param >= -32768 && param <= 65535)
            character(char16_t(param < 0 ? param + 65536 : param));
        // The next fallback items are dropped, whether bytes, \' escapes or control words; a brace
        // ends this early.
        m_skip = state().fallback;
        break;
    case Word::UnicodeSkip:
        state().fallback = hasParam ? std::clamp(param, 0, MaxFallback) : 1;
        break;
    case Word::SkipDest:
        change().dest = Dest::Skip;
        break;
    case Word::Red:
    case Word::Green:
    case Word::Blue:
    case Word::Bin:
    case Word::FontModern:
    case Word::FontPitch:
    case Word::Unknown:
        break;
    }
}

// Sends a decoded character to the current destination; in the tables a ';' ends the entry.
void Reader::character(char16_t ch)
{
    if (m_overflow > 0)
        return;
    switch (state().dest) {
    case Dest::Text:
        append(ch);
        break;
    case Dest::ColorTable:
        if (ch == u';')
            endColor();
        break;
    case Dest::FontTable:
        if (ch == u';')
            endFont();
        else if (m_tableEntry.name.size() < MaxFontName && ch >= 0x20)
            m_tableEntry.name += QChar(ch);
        break;
    case Dest::Skip:
        break;
    }
}

void Reader::append(char16_t ch)
{
    // A high surrogate waits for its low half; a second high in a row replaces the first with
    // U+FFFD.
    if (QChar::isHighSurrogate(ch)) {
        if (m_highSurrogate != 0)
            m_pending += QChar::ReplacementCharacter;
        m_highSurrogate = ch;
        return;
    }
    // A low half completes a waiting pair; on its own it becomes U+FFFD.
    if (QChar::isLowSurrogate(ch)) {
        if (m_highSurrogate != 0) {
            m_pending += QChar(m_highSurrogate);
            m_pending += QChar(ch);
        } else {
            m_pending += QChar::ReplacementCharacter;
        }
        m_highSurrogate = 0;
        return;
    }
    // Any other character after an unpaired high surrogate first emits U+FFFD for it.
    if (m_highSurrogate != 0) {
        m_highSurrogate = 0;
        m_pending += QChar::ReplacementCharacter;
    }
    // Newlines are dropped here because paragraphs are made by paragraph(); isShown removes the
    // other hidden characters.
    if (ch != u'\n' && isShown(ch))
        m_pending += QChar(ch);
}

void Reader::endColor()
{
    // Entries past MaxColors are dropped but still reset the components.
    if (m_colors.size() < MaxColors) {
        // An entry without components is "automatic": the text's own colour.
        if (m_red < 0 && m_green < 0 && m_blue < 0)
            m_colors.emplace_back();
        else
            m_colors.emplace_back(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0));
    }
    m_red = m_green = m_blue = -1;
}

void Reader::endFont()
{
    // Surrounding spaces are trimmed. Entries without a number or a name are dropped, and a
    // repeated number keeps its first entry because emplace does not replace it.
    const QString name = m_tableEntry.name.trimmed();
    if (m_tableFont >= 0 && !name.isEmpty() && m_fonts.size() < MaxFonts)
        m_fonts.emplace(m_tableFont, Font{name, m_tableEntry.fixedPitch});
    // Reset so the next entry in the same group starts empty.
    m_tableFont = -1;
    m_tableEntry = Font();
}

void Reader::paragraph()
{
    // Paragraph breaks in skipped or too deep groups are ignored.
    if (discarding())
        return;
    flush();
    // The finished paragraph gets the current layout before the break; insertBlock then copies
    // that layout to the new block.
    applyBlockFormat();
    // The character format keeps an empty paragraph at the current size.
    m_cursor.insertBlock(m_cursor.blockFormat(), charFormat());
}

void Reader::flush()
{
    if (m_pending.isEmpty())
        return;
    // All pending text shares one format, the one from the state it was read under.
    m_cursor.insertText(m_pending, charFormat());
    m_pending.clear();
    // The block holding this text takes the current paragraph layout; a later layout change in the
    // same paragraph overrides it at the next flush.
    applyBlockFormat();
}

void Reader::applyBlockFormat()
{
    const State& st = state();
    QTextBlockFormat format = m_cursor.blockFormat();
    const QTextBlockFormat before = format;
    format.setAlignment(st.align);
    // A negative first-line indent against a left indent makes the hanging
    // indent of numbered and bulleted steps.
    format.setTextIndent(st.firstIndent / TwipsPerPixel);
    // Example: \li720 gives a 48-pixel left margin, and \fi-360 a text indent of -24 pixels.
    format.setLeftMargin(st.leftIndent / TwipsPerPixel);
    format.setRightMargin(st.rightIndent / TwipsPerPixel);
    format.setTopMargin(st.spaceBefore / TwipsPerPixel);
    format.setBottomMargin(st.spaceAfter / TwipsPerPixel);
    QList<QTextOption::Tab> tabs;
    for (const int tab : st.tabs)
        tabs.append(QTextOption::Tab(tab / TwipsPerPixel, QTextOption::LeftTab));
    format.setTabPositions(tabs);
    // Only a real change is written, so repeated flushes in one paragraph leave the block alone.
    if (format != before)
        m_cursor.setBlockFormat(format);
}

// Builds the format from scratch, so any property the state does not set takes the document's
// default.
QTextCharFormat Reader::charFormat()
{
    const State& s = state();
    QTextCharFormat format;
    if (s.bold)
        format.setFontWeight(QFont::Bold);
    if (s.italic)
        format.setFontItalic(true);
    if (s.underline)
        format.setFontUnderline(true);
    if (s.halfPoints > 0)
        format.setFontPointSize(s.halfPoints / 2.0);
    // Index 0 and automatic entries are never applied, which leaves the document's colour.
    if (s.color > 0 && std::size_t(s.color) < m_colors.size() && m_colors[s.color].isValid())
        format.setForeground(m_colors[s.color]);
    const auto font = m_fonts.find(s.font);
    if (font != m_fonts.end()) {
        format.setFontFamilies({font->second.name});
        if (font->second.fixedPitch) {
            format.setFontFixedPitch(true);
            // The style hint lets Qt pick some monospace font when the named one is missing.
            format.setFontStyleHint(QFont::Monospace);
        }
    }
    return format;
}

} // namespace

bool loadRtf(const QByteArray& rtf, QTextDocument& document)
{
    qsizetype start = 0;
    while (start < rtf.size() && QChar::isSpace(uchar(rtf.at(start))))
        ++start;
    // Leading whitespace before "{\rtf" is allowed; the Reader then starts at the '{', as run
    // expects.
    const bool isRtf = QByteArrayView(rtf).sliced(start).startsWith("{\\rtf");

    // The load is not recorded as undoable edits; the caller's undo setting is restored
    // afterwards.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    if (isRtf) {
        Reader(rtf.constData() + start, rtf.constData() + rtf.size(), cursor).run();
    } else {
        QString text = QString::fromUtf8(rtf);
        // The plain path applies the same character filter as RTF text, but keeps tabs and
        // newlines.
        text.removeIf([](QChar c) { return !isShown(c.unicode()); });
        cursor.insertText(text);
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
    return isRtf;
}
