#pragma once
// HTML read as a browser's tokenizer reads it, in one pass: tags with their attributes, comments,
// CDATA sections and the text of raw-text elements, each with its place in the text. Nothing is
// decoded; places are counted in UTF-16 units.
#include <QString>
#include <QStringView>
#include <vector>

namespace Html {

enum class State : unsigned char {
    Data,
    RcData, // textarea, title
    RawText,
    ScriptData,
    ScriptDataEscaped,
    ScriptDataDoubleEscaped,
    PlainText,
    TagOpen,
    EndTagOpen,
    TagName,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    AttributeValueDoubleQuoted,
    AttributeValueSingleQuoted,
    AttributeValueUnquoted,
    AfterAttributeValueQuoted,
    SelfClosingStartTag,
    MarkupDeclarationOpen,
    Comment,
    BogusComment, // also doctypes, and CDATA sections in HTML content
    CData,
};

// Inside SVG and MathML, raw-text elements hold markup and "<![CDATA[" opens a CDATA section; in
// HTML content the first switch the tokenizer to text and the second is a bogus comment.
enum class Content { Html, Foreign };

struct Attribute
{
    QString Name; // ASCII letters in lower case
    qsizetype Begin = 0;
    qsizetype ValueBegin = -1; // quotes excluded; -1 when the attribute has no value
    qsizetype ValueEnd = -1;
    qsizetype End = 0; // after the value and its closing quote
};

struct Tag
{
    QString Name; // ASCII letters in lower case
    bool EndTag = false;
    bool SelfClosing = false;
    bool Finished = true; // false when the text ends inside the tag
    qsizetype Begin = 0;  // its "<"
    qsizetype End = 0;    // after its ">"
    std::vector<Attribute> Attributes;
};

// A comment, bogus comment, doctype or CDATA section, from its "<" to after its end.
struct Span
{
    qsizetype Begin = 0;
    qsizetype End = 0;
    bool Finished = true;
};

// The text inside a raw-text element (HTML content only).
struct RawText
{
    std::size_t StartTag = 0; // index into Tags
    qsizetype Begin = 0;
    qsizetype End = 0;
    bool Finished = true; // its end tag follows as the next tag
};

struct Tokens
{
    std::vector<Tag> Tags; // in text order; a tag left unfinished at the end is the last
    std::vector<Span> Comments;
    std::vector<Span> CDataSections;
    std::vector<RawText> RawTexts;
    // The "<" that opened what is still open at the end of the text (a tag, comment, CDATA
    // section or raw-text element); -1 when the text ends in the data state.
    qsizetype OpenAt = -1;
};

Tokens Tokenize(QStringView Text, Content Reading);

// The state the tokenizer is in when it reaches each of Positions (ascending), reading HTML content
// with script enabled. A position inside a piece of syntax read at once ("-->", "<!--") gets the
// state that piece was read in.
std::vector<State> StatesAt(QStringView Text, const std::vector<qsizetype>& Positions);

// Elements whose start tag switches the tokenizer in HTML content, as in a browser running script.
bool IsRawTextElement(QStringView Name);

} // namespace Html
