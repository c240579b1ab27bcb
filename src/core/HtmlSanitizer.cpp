#include "HtmlSanitizer.h"

#include "HtmlTokenizer.h"

#include <QHash>
#include <gumbo.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using Html::Content;
using Html::Tokens;

namespace {

// One change to the value: [Begin, End) replaced.
struct Edit
{
    qsizetype Begin;
    qsizetype End;
    QStringView Replacement;
};

constexpr QStringView LessThan = u"&lt;";

struct OutputDeleter
{
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

using GumboTree = std::unique_ptr<GumboOutput, OutputDeleter>;

GumboTree Parse(const QByteArray& html)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    return GumboTree(gumbo_parse_with_options(&options, html.constData(), static_cast<size_t>(html.size())));
}

template <std::size_t N> bool IsOneOf(QStringView name, const std::array<QStringView, N>& names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements taken out with their content: they run script or load what may.
bool IsRemovedElement(QStringView name)
{
    static constexpr std::array<QStringView, 12> Names = {
        u"script",   u"style", u"iframe", u"object", u"embed", u"form",
        u"noscript", u"meta",  u"base",   u"link",   u"frame", u"frameset",
    };
    return IsOneOf(name, Names);
}

bool IsVoidElement(QStringView name)
{
    static constexpr std::array<QStringView, 5> Names = {u"embed", u"meta", u"base", u"link", u"frame"};
    return IsOneOf(name, Names);
}

// Handler names are "on" and letters only ("onward\"" after a stray quote is none).
bool IsEventHandler(QStringView name)
{
    return name.size() > 2 && name.startsWith(u"on") &&
           std::all_of(name.begin() + 2, name.end(),
                       [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); });
}

// Attributes whose value a browser follows or loads as an address (SVG animation values included).
bool IsAddressAttribute(QStringView name)
{
    if (const qsizetype colon = name.lastIndexOf(u':'); colon >= 0)
        name = name.mid(colon + 1); // xlink:href
    static constexpr std::array<QStringView, 22> Names = {
        u"href", u"src",    u"action", u"formaction", u"data",   u"codebase",    u"background", u"poster",
        u"cite", u"lowsrc", u"dynsrc", u"longdesc",   u"usemap", u"ping",        u"manifest",   u"icon",
        u"to",   u"from",   u"values", u"by",         u"srcset", u"imagesrcset",
    };
    return IsOneOf(name, Names);
}

// The separator of attributes that hold a list of addresses; none for a single one.
QChar ListSeparatorOf(QStringView name)
{
    if (name == u"values")
        return u';';
    if (name == u"srcset" || name == u"imagesrcset")
        return u',';
    return {};
}

// The scheme as a browser reads it: leading controls and blanks skipped, tabs and line breaks
// anywhere dropped, letter case ignored.
bool HasScriptScheme(QStringView address)
{
    QString scheme;
    qsizetype i = 0;
    // A parser reads control characters as U+FFFD; a browser skips them before the scheme.
    while (i < address.size() && (address[i].unicode() <= 0x20 || address[i].unicode() == 0xFFFD))
        ++i;
    for (; i < address.size() && scheme.size() <= 10; ++i) {
        const char16_t c = address[i].unicode();
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        if (c == u':')
            return scheme == u"javascript"_s || scheme == u"vbscript"_s || scheme == u"data"_s;
        if (c > 0x7F)
            return false;
        scheme += QChar(c).toLower();
    }
    return false;
}

const GumboNode* ChildElement(const GumboNode* node, GumboTag tag)
{
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag)
            return child;
    }
    return nullptr;
}

// Decoded attribute values by their source: a value is read again after each change elsewhere.
using DecodeCache = QHash<QString, QString>;

// Attribute values as a browser reads them, character references decoded (gumbo knows them all),
// all in one parse: one <br> per value.
std::vector<QString> DecodedAttributeValues(const std::vector<QStringView>& raws, DecodeCache& cache)
{
    QString html = u"<body>"_s;
    std::vector<QString> missing;
    for (const QStringView raw : raws) {
        QString source = raw.toString();
        if (cache.contains(source))
            continue;
        cache.insert(source, source);
        html += u"<br title=\""_s + QString(source).replace(u'"', u"&quot;"_s) + u"\">"_s;
        missing.push_back(std::move(source));
    }
    if (!missing.empty()) {
        const GumboTree tree = Parse(html.toUtf8());
        std::size_t next = 0;
        if (const GumboNode* body = ChildElement(tree->root, GUMBO_TAG_BODY)) {
            const GumboVector& children = body->v.element.children;
            for (unsigned i = 0; i < children.length && next < missing.size(); ++i) {
                const auto* child = static_cast<const GumboNode*>(children.data[i]);
                if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_BR)
                    continue;
                const GumboAttribute* title = gumbo_get_attribute(&child->v.element.attributes, "title");
                cache.insert(missing[next++], title != nullptr ? QString::fromUtf8(title->value) : QString());
            }
        }
    }
    std::vector<QString> values;
    values.reserve(raws.size());
    for (const QStringView raw : raws)
        values.push_back(cache.value(raw.toString()));
    return values;
}

QString DecodedAttributeValue(QStringView raw)
{
    DecodeCache cache;
    return raw.contains(u'&') ? DecodedAttributeValues({raw}, cache).front() : raw.toString();
}

bool HoldsScriptAddress(QStringView name, QStringView value)
{
    const QChar separator = ListSeparatorOf(name);
    if (separator.isNull())
        return HasScriptScheme(value);
    for (const QStringView entry : value.tokenize(separator)) {
        if (HasScriptScheme(entry))
            return true;
    }
    return false;
}

// The scheme decides, so references matter only where they can change it: before the first colon,
// or anywhere in a list.
bool NeedsDecoding(QStringView name, QStringView raw)
{
    const qsizetype amp = raw.indexOf(u'&');
    const qsizetype colon = raw.indexOf(u':');
    return amp >= 0 && (!ListSeparatorOf(name).isNull() || colon < 0 || amp < colon);
}

QStringView ValueOf(QStringView text, const Html::Attribute& attribute)
{
    if (attribute.ValueBegin < 0)
        return {};
    return text.mid(attribute.ValueBegin, attribute.ValueEnd - attribute.ValueBegin);
}

enum class AttributeKind { Plain, Handler, ScriptAddress };

// The kind of every attribute of the start tags, in order; the values that need it are decoded
// together.
std::vector<AttributeKind> AttributeKinds(QStringView text, const Tokens& tokens, DecodeCache& cache)
{
    std::vector<AttributeKind> kinds;
    std::vector<std::pair<std::size_t, QStringView>> pending; // kind's index, attribute name
    std::vector<QStringView> raws;
    for (const Html::Tag& tag : tokens.Tags) {
        if (tag.EndTag)
            continue;
        for (const Html::Attribute& attribute : tag.Attributes) {
            const QStringView raw = ValueOf(text, attribute);
            if (IsEventHandler(attribute.Name)) {
                kinds.push_back(AttributeKind::Handler);
            } else if (!IsAddressAttribute(attribute.Name)) {
                kinds.push_back(AttributeKind::Plain);
            } else if (NeedsDecoding(attribute.Name, raw)) {
                pending.emplace_back(kinds.size(), attribute.Name);
                raws.push_back(raw);
                kinds.push_back(AttributeKind::Plain);
            } else {
                kinds.push_back(HoldsScriptAddress(attribute.Name, raw) ? AttributeKind::ScriptAddress
                                                                        : AttributeKind::Plain);
            }
        }
    }
    if (raws.empty())
        return kinds;
    const std::vector<QString> decoded = DecodedAttributeValues(raws, cache);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (HoldsScriptAddress(pending[i].second, decoded[i]))
            kinds[pending[i].first] = AttributeKind::ScriptAddress;
    }
    return kinds;
}

// Where each removed element ends: after its end tag, or at the end of the text when it has none.
// Raw-text elements end where their text does; the others at the matching end tag.
std::vector<qsizetype> RemovedElementEnds(QStringView text, const Tokens& tokens, Content reading)
{
    std::vector<qsizetype> ends(tokens.Tags.size(), text.size());
    std::vector<std::pair<QString, std::vector<std::size_t>>> open; // per element name
    const auto openOf = [&](const QString& name) -> std::vector<std::size_t>& {
        auto it =
            std::find_if(open.begin(), open.end(), [&](const auto& entry) { return entry.first == name; });
        if (it == open.end())
            return open.emplace_back(name, std::vector<std::size_t>()).second;
        return it->second;
    };
    auto raw = tokens.RawTexts.begin();
    for (std::size_t i = 0; i < tokens.Tags.size(); ++i) {
        const Html::Tag& tag = tokens.Tags[i];
        while (raw != tokens.RawTexts.end() && raw->StartTag < i)
            ++raw;
        if (!IsRemovedElement(tag.Name))
            continue;
        if (tag.EndTag) {
            std::vector<std::size_t>& stack = openOf(tag.Name);
            if (!stack.empty()) {
                ends[stack.back()] = tag.End;
                stack.pop_back();
            }
        } else if (IsVoidElement(tag.Name) || (reading == Content::Foreign && tag.SelfClosing)) {
            ends[i] = tag.End;
        } else if (raw != tokens.RawTexts.end() && raw->StartTag == i) {
            ends[i] = raw->Finished ? tokens.Tags[i + 1].End : text.size();
        } else {
            openOf(tag.Name).push_back(i);
        }
    }
    return ends;
}

// Removals of every script-capable element and attribute in one reading of the text.
void CollectScript(QStringView text, const Tokens& tokens, Content reading, DecodeCache& cache,
                   std::vector<Edit>& edits)
{
    const std::vector<qsizetype> ends = RemovedElementEnds(text, tokens, reading);
    const std::vector<AttributeKind> kinds = AttributeKinds(text, tokens, cache);
    auto kind = kinds.begin();
    for (std::size_t i = 0; i < tokens.Tags.size(); ++i) {
        const Html::Tag& tag = tokens.Tags[i];
        if (tag.EndTag)
            continue;
        if (IsRemovedElement(tag.Name)) {
            edits.push_back({tag.Begin, ends[i], {}});
            kind += static_cast<std::ptrdiff_t>(tag.Attributes.size());
            continue;
        }
        for (const Html::Attribute& attribute : tag.Attributes) {
            if (*kind++ != AttributeKind::Plain)
                edits.push_back({attribute.Begin, attribute.End, {}});
        }
    }
}

bool IsInside(const std::vector<Html::Span>& spans, qsizetype begin, qsizetype end)
{
    // Spans are in text order and do not overlap.
    const auto it = std::upper_bound(spans.begin(), spans.end(), begin,
                                     [](qsizetype at, const Html::Span& span) { return at < span.Begin; });
    return it != spans.begin() && std::prev(it)->End >= end;
}

// "-->", "--!>" or "]]>" outside the value's own comments would end a comment or CDATA section
// that the value did not open.
bool ClosesUnopenedComment(QStringView text, const Tokens& tokens)
{
    for (const QStringView closer : {u"-->", u"--!>", u"]]>"}) {
        for (qsizetype at = text.indexOf(closer); at >= 0; at = text.indexOf(closer, at + 1)) {
            if (!IsInside(tokens.Comments, at, at + closer.size()))
                return true;
        }
    }
    return false;
}

// In HTML content "<![CDATA[" is a comment up to the next ">"; inside SVG a section up to "]]>".
// Both must end at the same place.
bool ReadsCDataTwoWays(QStringView text, const Tokens& tokens)
{
    return std::any_of(tokens.Comments.begin(), tokens.Comments.end(), [&](const Html::Span& span) {
        const QStringView comment = text.mid(span.Begin, span.End - span.Begin);
        return comment.startsWith(u"<![CDATA[") && (!span.Finished || !comment.endsWith(u"]]>"));
    });
}

// Whether the value, read from the text state, ends there without closing what it did not open,
// and reads the same whether its raw-text elements hold text (HTML) or markup (SVG, MathML).
bool IsSelfContained(QStringView text, const Tokens& tokens)
{
    if (ClosesUnopenedComment(text, tokens) || ReadsCDataTwoWays(text, tokens))
        return false;
    for (const Html::RawText& raw : tokens.RawTexts) {
        if (text.mid(raw.Begin, raw.End - raw.Begin).contains(u'<'))
            return false;
    }
    std::vector<bool> endsOwnRawText(tokens.Tags.size(), false);
    for (const Html::RawText& raw : tokens.RawTexts) {
        if (raw.Finished)
            endsOwnRawText[raw.StartTag + 1] = true;
    }
    for (std::size_t i = 0; i < tokens.Tags.size(); ++i) {
        const Html::Tag& tag = tokens.Tags[i];
        if (tag.EndTag && Html::IsRawTextElement(tag.Name) && !endsOwnRawText[i])
            return false;
    }
    return true;
}

std::vector<Edit> ScriptEdits(QStringView text, const Tokens& html, const Tokens& foreign, DecodeCache& cache)
{
    std::vector<Edit> edits;
    CollectScript(text, html, Content::Html, cache, edits);
    CollectScript(text, foreign, Content::Foreign, cache, edits);
    return edits;
}

// Outer edits win over those inside them; the rest of the value is kept as it is.
QString Apply(QStringView text, std::vector<Edit> edits)
{
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.Begin != b.Begin ? a.Begin < b.Begin : a.End > b.End;
    });
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (const Edit& edit : edits) {
        if (edit.Begin < pos)
            continue;
        out += text.mid(pos, edit.Begin - pos);
        out += edit.Replacement;
        pos = edit.End;
    }
    out += text.mid(pos);
    return out;
}

QStringView ReferenceOf(QChar c)
{
    switch (c.unicode()) {
    case u'<':
        return u"&lt;";
    case u'>':
        return u"&gt;";
    case u'"':
        return u"&quot;";
    case u'\'':
        return u"&#39;";
    default:
        return {};
    }
}

QString Escaped(QStringView text, QStringView characters)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        if (characters.contains(c))
            out += ReferenceOf(c);
        else
            out += c;
    }
    return out;
}

// The last resort for markup that is not self-contained: no markup at all.
QString AsText(QStringView html)
{
    return Escaped(html, u"<>\"'");
}

// Whether the value, written into an attribute quoted with Quote, leaves it for script or leaves
// the tag open for the markup that follows.
bool BreaksOutOfAttribute(QStringView html, QChar quote, DecodeCache& cache)
{
    if (!html.contains(quote))
        return false;
    const QString inTag = u"<img alt="_s + quote + html.toString() + quote + u">"_s;
    const Tokens tokens = Html::Tokenize(inTag, Content::Html);
    if (tokens.OpenAt >= 0)
        return true;
    std::vector<Edit> edits;
    CollectScript(inTag, tokens, Content::Html, cache, edits);
    return !edits.empty();
}

QString QuotesEscaped(QStringView html, DecodeCache& cache)
{
    QString quotes;
    for (const QChar quote : {QChar(u'"'), QChar(u'\'')}) {
        if (BreaksOutOfAttribute(html, quote, cache))
            quotes += quote;
    }
    return quotes.isEmpty() ? QString() : Escaped(html, quotes);
}

bool MayHoldMarkup(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'<' || c == u'>' || c == u'"' || c == u'\''; });
}

// One round over the value: the changed value, or a null text when it stands as it is.
struct Round
{
    QString Html;
    bool Final = false;
};

Round NextRound(const QString& html, DecodeCache& cache)
{
    const Tokens asHtml = Html::Tokenize(html, Content::Html);
    const Tokens asForeign = Html::Tokenize(html, Content::Foreign);
    if (std::vector<Edit> edits = ScriptEdits(html, asHtml, asForeign, cache); !edits.empty())
        return {Apply(html, std::move(edits))};
    // Whatever is left open would take in the template's markup after the value: its "<" goes.
    for (const qsizetype open : {asHtml.OpenAt, asForeign.OpenAt}) {
        if (open >= 0)
            return {Apply(html, {{open, open + 1, LessThan}})};
    }
    if (!IsSelfContained(html, asHtml))
        return {AsText(html), true};
    return {QuotesEscaped(html, cache)};
}

// Characters that would end a quoted attribute or start a tag, and an entity's "&".
bool NeedsAddressCheck(const QString& address)
{
    return std::any_of(address.begin(), address.end(), [](QChar c) {
        return c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u'&';
    });
}

bool IsPlainWebAddress(const QString& address)
{
    return (address.startsWith(u"http://"_s) || address.startsWith(u"https://"_s)) &&
           std::none_of(address.begin(), address.end(),
                        [](QChar c) { return c == u'"' || c == u'\'' || c == u'<' || c == u'>'; });
}

QString PercentEncodeBreakouts(const QString& address)
{
    QString out;
    out.reserve(address.size());
    for (const QChar c : address) {
        switch (c.unicode()) {
        case u'"':
            out += u"%22"_s;
            break;
        case u'\'':
            out += u"%27"_s;
            break;
        case u'<':
            out += u"%3C"_s;
            break;
        case u'>':
            out += u"%3E"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Whole pages

struct ScriptCount
{
    int Elements = 0;
    int Handlers = 0;
    int Addresses = 0;

    bool Exceeds(const ScriptCount& other) const
    {
        return Elements > other.Elements || Handlers > other.Handlers || Addresses > other.Addresses;
    }
};

// Elements that never hold content: their start tags leave nothing open.
bool IsEmptyElement(QStringView name)
{
    static constexpr std::array<QStringView, 17> Names = {
        u"area", u"base",   u"br",    u"col", u"embed", u"hr",     u"img",   u"input", u"link",
        u"meta", u"source", u"track", u"wbr", u"param", u"keygen", u"frame", u"image",
    };
    return IsOneOf(name, Names);
}

// How many elements the page's tags leave open, as far as the tokenizer tells: an end tag closes
// only an element of its name that is open, and a paragraph the one before it.
int OpenElements(const Tokens& tokens)
{
    QHash<QString, int> open;
    int total = 0;
    for (const Html::Tag& tag : tokens.Tags) {
        if (IsEmptyElement(tag.Name))
            continue;
        int& named = open[tag.Name];
        if (tag.EndTag && named > 0) {
            --named;
            --total;
        } else if (!tag.EndTag && (tag.Name != u"p" || named == 0)) {
            ++named;
            ++total;
        }
    }
    return total;
}

// The tree reading's cost grows with the square of how deep elements nest (each start tag looks
// down the open elements): a page whose values leave more open than this is judged without it, as
// holding more.
constexpr int MaxOpenElementsForTheTree = 4096;

ScriptCount CountTokens(const Tokens& tokens, QStringView page)
{
    ScriptCount count;
    for (const Html::Tag& tag : tokens.Tags) {
        if (!tag.EndTag && IsRemovedElement(tag.Name))
            ++count.Elements;
    }
    DecodeCache cache;
    for (const AttributeKind kind : AttributeKinds(page, tokens, cache)) {
        count.Handlers += kind == AttributeKind::Handler;
        count.Addresses += kind == AttributeKind::ScriptAddress;
    }
    return count;
}

bool IsRemovedTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_META:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
        return true;
    default:
        return false;
    }
}

// The page as a parser builds it (elements of SVG and MathML, attributes moved onto <html> and
// <body>, references decoded).
ScriptCount CountTree(QStringView page)
{
    const GumboTree tree = Parse(page.toUtf8());
    ScriptCount count;
    std::vector<const GumboNode*> pending = {tree->document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            children = &element.children;
            if (IsRemovedTag(element.tag))
                ++count.Elements;
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
                const QString name = QString::fromUtf8(attribute->name).toLower();
                if (IsEventHandler(name))
                    ++count.Handlers;
                else if (IsAddressAttribute(name) &&
                         HoldsScriptAddress(name, QString::fromUtf8(attribute->value)))
                    ++count.Addresses;
            }
        }
        if (children == nullptr)
            continue;
        for (unsigned i = 0; i < children->length; ++i)
            pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    return count;
}

// Letters, digits and anything beyond ASCII: what no markup or script syntax is made of.
bool IsPlainCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u > 0x7F || (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

} // namespace

QString SanitizeHtmlText(const QString& Text)
{
    if (!MayHoldMarkup(Text))
        return Text;
    QString html = Text;
    bool changed = false;
    DecodeCache cache;
    // Removing one piece can join the text around it into new markup, so the value is read again
    // until nothing is left to change; each reading is linear in the value's length.
    for (int round = 0; round < 8; ++round) {
        Round next = NextRound(html, cache);
        if (next.Html.isNull())
            return changed ? html : Text;
        if (next.Final)
            return next.Html;
        html = std::move(next.Html);
        changed = true;
    }
    return AsText(html);
}

QString SanitizeHtmlAddress(const QString& Address)
{
    if (IsPlainWebAddress(Address))
        return Address;
    if (!NeedsAddressCheck(Address) && !HasScriptScheme(Address))
        return Address;
    const QString encoded = PercentEncodeBreakouts(Address);
    if (HasScriptScheme(DecodedAttributeValue(encoded)))
        return {};
    return encoded == Address ? Address : encoded;
}

bool IsScriptAttribute(QStringView Name, QStringView Value)
{
    return IsEventHandler(Name) ||
           (IsAddressAttribute(Name) && HoldsScriptAddress(Name, DecodedAttributeValue(Value)));
}

// Value with each character that is not plain written as Escape gives it.
template <typename TEscape> QString EscapeAllButPlain(const QString& Value, TEscape Escape)
{
    QString out;
    out.reserve(Value.size() * 2);
    for (const QChar c : Value) {
        if (IsPlainCharacter(c))
            out += c;
        else
            out += Escape(c);
    }
    return out;
}

QString EscapeScriptValue(const QString& Value)
{
    // A number ("4.56", "-3") is script's number as it is, and can make nothing else.
    if (std::all_of(Value.begin(), Value.end(),
                    [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'; }))
        return Value;
    return EscapeAllButPlain(Value, [](QChar c) { // ASCII
        return u"\\u00"_s + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
    });
}

QString EscapeHtmlValue(const QString& Value)
{
    return EscapeAllButPlain(Value, [](QChar c) { return u"&#"_s + QString::number(c.unicode()) + u';'; });
}

bool HoldsMoreScript(QStringView Page, QStringView Base)
{
    int open = 0;
    for (const Content reading : {Content::Html, Content::Foreign}) {
        const Tokens page = Html::Tokenize(Page, reading);
        const Tokens base = Html::Tokenize(Base, reading);
        if (CountTokens(page, Page).Exceeds(CountTokens(base, Base)))
            return true;
        if (reading == Content::Html)
            open = OpenElements(page) - OpenElements(base);
    }
    if (open > MaxOpenElementsForTheTree)
        return true;
    return CountTree(Page).Exceeds(CountTree(Base));
}
