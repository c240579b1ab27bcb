/*
 * Splits markup text into tags, raw-text element bodies, comments and CDATA sections the way a
 * browser's tokenizer reads them, and records offsets into the text rather than copies. A Reader
 * keeps a position and a tokenizer state. Run calls one step handler per turn, and each handler
 * either consumes characters or only changes state, so that the next turn rereads the same
 * character in the new state. Tags are built in FTag and pushed by EmitTag, which in HTML content
 * also switches into raw text until the awaited end tag. Finish records whatever the end of the
 * text leaves open, and StatesAt reruns the reader to report the state at chosen positions.
 */
#include "HtmlTokenizer.h"

#include <algorithm>
#include <array>

namespace Html {

namespace {

// Only the five characters HTML treats as whitespace inside tags; a vertical tab or a non-breaking
// space is read as part of a name or value.
bool IsWhitespace(char16_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
}

bool IsAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t LowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

// A browser folds only ASCII letters in markup; Qt's case-insensitive compare would also take the
// long s (U+017F) for "s" and the Kelvin sign for "k".
bool EqualsAsciiCaseInsensitive(QStringView text, QStringView lowerCase)
{
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(),
                      [](QChar a, QChar b) { return LowerAscii(a.unicode()) == b.unicode(); });
}

// What an element's start tag switches the tokenizer to in HTML content.
State ContentStateOf(QStringView name)
{
    // Names are compared exactly against these lowercase lists, so a name in another case is not
    // found; StepTagName folds names before they get here. noscript is read as raw text, as a
    // browser with scripting on reads it.
    static constexpr std::array<QStringView, 2> RcData = {u"textarea", u"title"};
    static constexpr std::array<QStringView, 6> RawText = {u"style",   u"xmp",      u"iframe",
                                                           u"noembed", u"noframes", u"noscript"};
    if (std::find(RcData.begin(), RcData.end(), name) != RcData.end())
        return State::RcData;
    if (std::find(RawText.begin(), RawText.end(), name) != RawText.end())
        return State::RawText;
    if (name == u"script")
        return State::ScriptData;
    if (name == u"plaintext")
        return State::PlainText;
    return State::Data;
}

// A Reader is built for one pass: Run moves its tokens out at the end.
class Reader
{
public:
    // Probes, when given, are text offsets whose states are collected in ProbeStates. The text is
    // only viewed, so it must outlive the reader, and the offsets in the returned tokens point
    // into it.
    Reader(QStringView text, Content reading, const std::vector<qsizetype>* probes = nullptr)
        : FText(text), FReading(reading), FProbes(probes)
    {
    }

    Tokens Run()
    {
        while (FAt < FText.size()) {
            // Recording before each step gives a probe at the current offset the state that will
            // read that character.
            RecordProbes();
            Step();
        }
        // Probes at the very end get the final state; a probe beyond the end gets no entry, so
        // ProbeStates can be shorter than the probe list.
        RecordProbes();
        Finish();
        return std::move(FTokens);
    }

    std::vector<State> ProbeStates() const { return FProbeStates; }

private:
    char16_t At(qsizetype i) const { return FText[i].unicode(); }
    char16_t Current() const { return At(FAt); }

    bool StartsWith(QStringView s) const { return FText.mid(FAt).startsWith(s); }

    bool StartsWithIgnoringCase(QStringView lowerCase) const
    {
        // Near the end the slice is shorter than the word, so the sizes differ and the match fails
        // rather than reading past the text.
        return EqualsAsciiCaseInsensitive(FText.mid(FAt).left(lowerCase.size()), lowerCase);
    }

    void RecordProbes()
    {
        if (FProbes == nullptr)
            return;
        // Probes are taken in vector order, and one is recorded only after every earlier one, so
        // ascending offsets each get the state at their own character.
        while (FProbeStates.size() < FProbes->size() && (*FProbes)[FProbeStates.size()] <= FAt)
            FProbeStates.push_back(FState);
    }

    // Reads count characters at once in the current state.
    void Consume(qsizetype count)
    {
        if (FProbes != nullptr) {
            // Each character in the consumed range is reported in the state that read it:
            // Consume(4) on "<!--" in script data records ScriptData for all four offsets, though
            // the state becomes ScriptDataEscaped right after.
            while (FProbeStates.size() < FProbes->size() && (*FProbes)[FProbeStates.size()] < FAt + count)
                FProbeStates.push_back(FState);
        }
        FAt += count;
    }

    // A handler that returns without consuming leaves the character for the next handler, like the
    // spec's reconsume; each such path changes the state.
    void Step()
    {
        switch (FState) {
        case State::Data:
            return StepData();
        case State::RcData:
        case State::RawText:
            return StepRawText();
        case State::ScriptData:
        case State::ScriptDataEscaped:
        case State::ScriptDataDoubleEscaped:
            return StepScriptData();
        case State::PlainText:
            return Consume(FText.size() - FAt);
        case State::TagOpen:
            return StepTagOpen();
        case State::EndTagOpen:
            return StepEndTagOpen();
        case State::TagName:
            return StepTagName();
        case State::BeforeAttributeName:
            return StepBeforeAttributeName();
        case State::AttributeName:
            return StepAttributeName();
        case State::AfterAttributeName:
            return StepAfterAttributeName();
        case State::BeforeAttributeValue:
            return StepBeforeAttributeValue();
        case State::AttributeValueDoubleQuoted:
        case State::AttributeValueSingleQuoted:
            return StepQuotedValue(FState == State::AttributeValueDoubleQuoted ? u'"' : u'\'');
        case State::AttributeValueUnquoted:
            return StepUnquotedValue();
        case State::AfterAttributeValueQuoted:
            return StepAfterQuotedValue();
        case State::SelfClosingStartTag:
            return StepSelfClosing();
        case State::MarkupDeclarationOpen:
            return StepMarkupDeclarationOpen();
        case State::Comment:
            return StepComment();
        case State::BogusComment:
            return StepBogusComment();
        case State::CData:
            return StepCData();
        }
    }

    // Only "<" matters in data; character references and other text are passed over. FTagBegin
    // keeps the offset of the "<", so the tag, comment or bogus comment that follows begins there.
    void StepData()
    {
        if (Current() == u'<') {
            FTagBegin = FAt;
            FState = State::TagOpen;
        }
        Consume(1);
    }

    // "</name" of the open raw-text element, followed by what ends a tag name.
    qsizetype AppropriateEndTagLength() const
    {
        // With FRawName "style", "</STYLE>" gives 7, the length of "</style" without the
        // terminator, which TagName then reads. The terminator must already be in the text, so
        // "</style" at the very end gives 0 and the element stays open.
        const qsizetype length = 2 + FRawName.size();
        if (FAt + length >= FText.size() || At(FAt) != u'<' || At(FAt + 1) != u'/')
            return 0;
        if (!EqualsAsciiCaseInsensitive(FText.mid(FAt + 2, FRawName.size()), FRawName))
            return 0;
        const char16_t next = At(FAt + length);
        return IsWhitespace(next) || next == u'/' || next == u'>' ? length : 0;
    }

    bool EndsRawText()
    {
        const qsizetype length = AppropriateEndTagLength();
        if (length == 0)
            return false;
        // The raw-text span ends at the "<". The end tag is then started with its name preset and
        // finished through TagName, so attributes and ">" after the name are read as in any tag.
        FTokens.RawTexts.back().End = FAt;
        FTokens.RawTexts.back().Finished = true;
        FTagBegin = FAt;
        StartTag(true);
        FTag.Name = FRawName;
        Consume(length);
        FState = State::TagName;
        return true;
    }

    void StepRawText()
    {
        if (!EndsRawText())
            Consume(1);
    }

    // Inside "<!--" a script's "<script" starts a part where "</script" does not end it.
    bool ScriptTagAt(qsizetype at, bool end) const
    {
        const QStringView open = end ? QStringView(u"</script") : QStringView(u"<script");
        const qsizetype length = open.size();
        if (at + length >= FText.size() || !EqualsAsciiCaseInsensitive(FText.mid(at, length), open))
            return false;
        const char16_t next = At(at + length);
        return IsWhitespace(next) || next == u'/' || next == u'>';
    }

    void StepScriptData()
    {
        // Only plain and escaped script end at "</script". Trace "<!--<script>x</script>-->":
        // "<!--" goes escaped, "<script" double-escaped, "</script" back to escaped, "-->" back to
        // script data, and only a later "</script>" ends the element.
        if (FState != State::ScriptDataDoubleEscaped && EndsRawText())
            return;
        if (FState == State::ScriptData) {
            if (StartsWith(u"<!--")) {
                Consume(4);
                FState = State::ScriptDataEscaped;
                return;
            }
            return Consume(1);
        }
        if (StartsWith(u"-->")) {
            Consume(3);
            FState = State::ScriptData;
            return;
        }
        if (FState == State::ScriptDataEscaped && ScriptTagAt(FAt, false)) {
            Consume(7);
            FState = State::ScriptDataDoubleEscaped;
            return;
        }
        if (FState == State::ScriptDataDoubleEscaped && ScriptTagAt(FAt, true)) {
            Consume(8);
            FState = State::ScriptDataEscaped;
            return;
        }
        Consume(1);
    }

    // Clears every field left from the previous tag. Begin is the "<" recorded by StepData, or by
    // EndsRawText for a raw-text end tag.
    void StartTag(bool endTag)
    {
        FTag = Tag();
        FTag.EndTag = endTag;
        FTag.Begin = FTagBegin;
    }

    void StepTagOpen()
    {
        const char16_t c = Current();
        if (c == u'!') {
            Consume(1);
            FState = State::MarkupDeclarationOpen;
        } else if (c == u'/') {
            Consume(1);
            FState = State::EndTagOpen;
        } else if (IsAsciiLetter(c)) {
            StartTag(false);
            FState = State::TagName;
        } else if (c == u'?') {
            OpenComment(State::BogusComment);
        } else {
            // Any other character makes the "<" plain text and is reread in data, so in "<<a>" the
            // second "<" still opens a tag.
            FState = State::Data;
        }
    }

    void StepEndTagOpen()
    {
        const char16_t c = Current();
        if (IsAsciiLetter(c)) {
            StartTag(true);
            FState = State::TagName;
        } else if (c == u'>') {
            Consume(1);
            FState = State::Data;
        } else {
            // Any other character, as in "</1>", starts a bogus comment that ends at the next ">".
            OpenComment(State::BogusComment);
        }
    }

    void StepTagName()
    {
        const char16_t c = Current();
        if (IsWhitespace(c)) {
            FState = State::BeforeAttributeName;
        } else if (c == u'/') {
            FState = State::SelfClosingStartTag;
        } else if (c == u'>') {
            return EmitTag();
        } else {
            // Only ASCII letters are lowered; quotes, "<" and other characters join the name as
            // they are.
            FTag.Name += QChar(LowerAscii(c));
        }
        Consume(1);
    }

    // Begin is set before the first name character is consumed, so the attribute's span starts at
    // it.
    void StartAttribute()
    {
        FTag.Attributes.emplace_back();
        FTag.Attributes.back().Begin = FAt;
        FState = State::AttributeName;
    }

    Attribute& CurrentAttribute() { return FTag.Attributes.back(); }

    void StepBeforeAttributeName()
    {
        const char16_t c = Current();
        if (IsWhitespace(c))
            return Consume(1);
        if (c == u'/' || c == u'>') {
            FState = State::AfterAttributeName;
            return;
        }
        StartAttribute();
        // A "=" before any name becomes the name's first character, so "<a =x>" carries an
        // attribute named "=x" with no value.
        if (c == u'=') {
            CurrentAttribute().Name += QChar(c);
            Consume(1);
            CurrentAttribute().End = FAt;
        }
    }

    void StepAttributeName()
    {
        const char16_t c = Current();
        if (IsWhitespace(c) || c == u'/' || c == u'>') {
            FState = State::AfterAttributeName;
            return;
        }
        Consume(1);
        // End covers the "=", so a value-less "a=" still spans its sign.
        if (c == u'=') {
            CurrentAttribute().End = FAt;
            FState = State::BeforeAttributeValue;
            return;
        }
        CurrentAttribute().Name += QChar(LowerAscii(c));
        CurrentAttribute().End = FAt;
    }

    void StepAfterAttributeName()
    {
        const char16_t c = Current();
        if (IsWhitespace(c))
            return Consume(1);
        if (c == u'/') {
            FState = State::SelfClosingStartTag;
            return Consume(1);
        }
        if (c == u'=') {
            Consume(1);
            CurrentAttribute().End = FAt;
            FState = State::BeforeAttributeValue;
            return;
        }
        if (c == u'>')
            return EmitTag();
        // Any other character after a complete name starts a new attribute without consuming it,
        // so "<a b c>" has two attributes, b and c, without values.
        StartAttribute();
    }

    void StepBeforeAttributeValue()
    {
        const char16_t c = Current();
        if (IsWhitespace(c))
            return Consume(1);
        // ValueBegin is not set when ">" follows "=", so the attribute is left like one without a
        // value.
        if (c == u'>')
            return EmitTag();
        if (c == u'"' || c == u'\'') {
            Consume(1);
            // ValueBegin and ValueEnd exclude the quotes, while End includes the closing one;
            // references in the value stay undecoded.
            CurrentAttribute().ValueBegin = FAt;
            FState = c == u'"' ? State::AttributeValueDoubleQuoted : State::AttributeValueSingleQuoted;
            return;
        }
        CurrentAttribute().ValueBegin = FAt;
        FState = State::AttributeValueUnquoted;
    }

    void StepQuotedValue(char16_t quote)
    {
        if (Current() != quote)
            return Consume(1);
        CurrentAttribute().ValueEnd = FAt;
        Consume(1);
        CurrentAttribute().End = FAt;
        FState = State::AfterAttributeValueQuoted;
    }

    void EndUnquotedValue()
    {
        CurrentAttribute().ValueEnd = FAt;
        CurrentAttribute().End = FAt;
    }

    // Quotes, "<" and "=" stay in an unquoted value; only whitespace or ">" ends it, and then
    // ValueEnd and End coincide.
    void StepUnquotedValue()
    {
        const char16_t c = Current();
        if (IsWhitespace(c)) {
            EndUnquotedValue();
            FState = State::BeforeAttributeName;
            return Consume(1);
        }
        if (c == u'>') {
            EndUnquotedValue();
            return EmitTag();
        }
        Consume(1);
    }

    void StepAfterQuotedValue()
    {
        const char16_t c = Current();
        if (IsWhitespace(c)) {
            FState = State::BeforeAttributeName;
            return Consume(1);
        }
        if (c == u'/') {
            FState = State::SelfClosingStartTag;
            return Consume(1);
        }
        if (c == u'>')
            return EmitTag();
        // A character right after a closing quote, as in a="1"b="2", starts the next attribute
        // without being consumed.
        FState = State::BeforeAttributeName;
    }

    void StepSelfClosing()
    {
        if (Current() == u'>') {
            FTag.SelfClosing = true;
            return EmitTag();
        }
        // A "/" not followed by ">" is dropped and the character reread before an attribute name,
        // so "<br/x>" has an attribute x.
        FState = State::BeforeAttributeName;
    }

    // At the ">" that ends the tag.
    void EmitTag()
    {
        Consume(1);
        FTag.End = FAt;
        FState = State::Data;
        // Taken before FTag is moved. While FRawName is set, tags come only from EndsRawText, so
        // an end tag here is the awaited one and ends the raw text.
        const bool rawTextEnds = FTag.EndTag && !FRawName.isEmpty();
        FTokens.Tags.push_back(std::move(FTag));
        if (rawTextEnds) {
            FRawName.clear();
            return;
        }
        const Tag& tag = FTokens.Tags.back();
        // Content::Foreign never enters raw text: inside SVG or MathML a script or style start tag
        // is followed by ordinary markup.
        if (tag.EndTag || FReading != Content::Html)
            return;
        const State content = ContentStateOf(tag.Name);
        if (content == State::Data)
            return;
        // The self-closing flag is not checked, so "<script/>" still opens script data. The span
        // starts and ends just after ">" and is extended by EndsRawText or Finish.
        FState = content;
        FRawName = tag.Name;
        FTokens.RawTexts.push_back({FTokens.Tags.size() - 1, FAt, FAt, false});
    }

    void OpenComment(State state)
    {
        // Begin and End both start at the "<"; End moves when the comment closes or in Finish.
        FTokens.Comments.push_back({FTagBegin, FTagBegin, false});
        FState = state;
    }

    void CloseSpan(std::vector<Span>& spans, qsizetype length)
    {
        Consume(length);
        spans.back().End = FAt;
        spans.back().Finished = true;
        FState = State::Data;
    }

    void StepMarkupDeclarationOpen()
    {
        if (StartsWith(u"--")) {
            OpenComment(State::MarkupDeclarationOpen);
            Consume(2);
            FState = State::Comment;
            // "<!-->" and "<!--->" end at once.
            if (FAt < FText.size() && Current() == u'>')
                CloseSpan(FTokens.Comments, 1);
            else if (StartsWith(u"->"))
                CloseSpan(FTokens.Comments, 2);
            return;
        }
        // A doctype is kept as a comment span and read as a bogus comment up to the next ">".
        if (StartsWithIgnoringCase(u"doctype")) {
            OpenComment(State::MarkupDeclarationOpen);
            Consume(7);
            FState = State::BogusComment;
            return;
        }
        // CDATA is recognised only in foreign content and only with "[CDATA[" in upper case; in
        // HTML "<![CDATA[" becomes a bogus comment ending at the first ">".
        if (FReading == Content::Foreign && StartsWith(u"[CDATA[")) {
            FTokens.CDataSections.push_back({FTagBegin, FTagBegin, false});
            Consume(7);
            FState = State::CData;
            return;
        }
        // The characters after "<!" are not consumed, so they become the bogus comment's text.
        OpenComment(State::BogusComment);
    }

    void StepComment()
    {
        // "--!>" closes a comment as "-->" does; a lone "--" inside does not.
        if (StartsWith(u"-->"))
            return CloseSpan(FTokens.Comments, 3);
        if (StartsWith(u"--!>"))
            return CloseSpan(FTokens.Comments, 4);
        Consume(1);
    }

    void StepBogusComment()
    {
        if (Current() == u'>')
            return CloseSpan(FTokens.Comments, 1);
        Consume(1);
    }

    void StepCData()
    {
        if (StartsWith(u"]]>"))
            return CloseSpan(FTokens.CDataSections, 3);
        Consume(1);
    }

    // Sets OpenAt to the "<" of whatever is still open at the end of the text; in data nothing is
    // open and OpenAt is left untouched.
    void Finish()
    {
        switch (FState) {
        case State::Data:
            return;
        case State::RcData:
        case State::RawText:
        case State::ScriptData:
        case State::ScriptDataEscaped:
        case State::ScriptDataDoubleEscaped:
        case State::PlainText:
            // Raw text reaches the end unfinished, and OpenAt points at its start tag, so
            // "<style>a{" reports offset 0.
            FTokens.RawTexts.back().End = FText.size();
            FTokens.OpenAt = FTokens.Tags[FTokens.RawTexts.back().StartTag].Begin;
            return;
        case State::MarkupDeclarationOpen:
        case State::Comment:
        case State::BogusComment:
        case State::CData:
            // "<!" as the last two characters ends in this state with no span yet, so one is added
            // up to the end.
            if (FState == State::MarkupDeclarationOpen)
                FTokens.Comments.push_back({FTagBegin, FText.size(), false});
            FTokens.OpenAt = FTagBegin;
            (FState == State::CData ? FTokens.CDataSections : FTokens.Comments).back().End = FText.size();
            return;
        case State::TagOpen:
        case State::EndTagOpen:
            // A lone "<" or "</" at the end records no token, only OpenAt.
            FTokens.OpenAt = FTagBegin;
            return;
        default:
            break;
        }
        // Inside a tag: the markup that follows the text would finish it.
        if (!FTag.Attributes.empty()) {
            Attribute& last = FTag.Attributes.back();
            // A value cut off by the end, as in <a href="x, is closed at the end of the text. The
            // tag is then pushed with Finished false.
            if (last.ValueBegin >= 0 && last.ValueEnd < 0) {
                last.ValueEnd = FText.size();
                last.End = FText.size();
            }
        }
        FTag.Finished = false;
        FTag.End = FText.size();
        FTokens.OpenAt = FTag.Begin;
        FTokens.Tags.push_back(std::move(FTag));
    }

    QStringView FText;
    Content FReading;
    const std::vector<qsizetype>* FProbes;
    std::vector<State> FProbeStates;
    // Offset of the next character to read.
    qsizetype FAt = 0;
    State FState = State::Data;
    // Offset of the latest "<"; tags, comments and CDATA spans begin there.
    qsizetype FTagBegin = 0;
    Tag FTag;
    QString FRawName; // the raw-text element whose end tag is awaited
    Tokens FTokens;
};

} // namespace

Tokens Tokenize(QStringView Text, Content Reading)
{
    return Reader(Text, Reading).Run();
}

// States are always taken as in HTML content; RecordProbes and Consume decide which state each
// position gets.
std::vector<State> StatesAt(QStringView Text, const std::vector<qsizetype>& Positions)
{
    Reader reader(Text, Content::Html, &Positions);
    reader.Run();
    return reader.ProbeStates();
}

// The name must be lowercase, as Tag names are; "plaintext" and "title" count as well as script
// and style.
bool IsRawTextElement(QStringView Name)
{
    return ContentStateOf(Name) != State::Data;
}

} // namespace Html
