#include "HtmlSanitizer.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// One change to the value: bytes [Begin, End) replaced.
struct Edit
{
    std::size_t Begin;
    std::size_t End;
    std::string_view Replacement;
};

struct OutputDeleter
{
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// Read after the value: when the value ended in text (outside any tag, comment or raw-text
// element), the comment starts right after the "x".
constexpr std::string_view Probe = "x<!--end-->";

char LowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char(c - u'A' + u'a') : char(c);
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lower)
{
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return LowerAscii(char16_t(static_cast<unsigned char>(a))) == b;
           });
}

// The value parsed where it stands in a page: after Prefix (which opens the body, and maybe an
// SVG element or an attribute), followed by Suffix. The parser sees it as a browser does.
class ParsedValue
{
public:
    ParsedValue(std::string_view prefix, std::string_view value, std::string_view suffix = {})
        : FText(std::string(prefix) + std::string(value) + std::string(suffix)), FFrom(prefix.size()),
          FTo(prefix.size() + value.size())
    {
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;
        FOutput.reset(gumbo_parse_with_options(&options, FText.data(), FText.size()));
    }

    const GumboNode* Root() const { return FOutput->document; }

    // Where a piece of the source starts, counted in the whole parsed text; none for pieces the
    // parser made up.
    std::optional<std::size_t> Start(const GumboStringPiece& piece) const
    {
        const auto base = reinterpret_cast<std::uintptr_t>(FText.data());
        const auto at = reinterpret_cast<std::uintptr_t>(piece.data);
        if (piece.data == nullptr || piece.length == 0 || at < base || at - base >= FText.size())
            return std::nullopt;
        return at - base;
    }

    // A piece as a range of the value; none when it does not start inside the value. The end is cut
    // at the value's end (an unclosed element runs on into the suffix).
    std::optional<Edit> InValue(const GumboStringPiece& piece) const
    {
        const std::optional<std::size_t> start = Start(piece);
        if (!start || *start < FFrom || *start >= FTo)
            return std::nullopt;
        return Edit{*start - FFrom, std::min(*start + piece.length, FTo) - FFrom, {}};
    }

    std::size_t ValueEnd() const { return FTo; }

    // The length of the end tag of Name at Offset of the value, 0 when there is none. The parser
    // does not tie every end tag to its element (a form's, for one).
    std::size_t EndTagAt(std::size_t offset, std::string_view name) const
    {
        const std::string_view rest = std::string_view(FText).substr(FFrom + offset, FTo - FFrom - offset);
        if (rest.size() < name.size() + 3 || rest.substr(0, 2) != "</" ||
            !EqualsIgnoringCase(rest.substr(2, name.size()), name))
            return 0;
        std::size_t at = 2 + name.size();
        while (at < rest.size() && std::string_view(" \t\n\f\r").find(rest[at]) != std::string_view::npos)
            ++at;
        return at < rest.size() && rest[at] == '>' ? at + 1 : 0;
    }

private:
    std::string FText;
    std::size_t FFrom;
    std::size_t FTo;
    std::unique_ptr<GumboOutput, OutputDeleter> FOutput;
};

const GumboVector* ChildrenOf(const GumboNode* node)
{
    switch (node->type) {
    case GUMBO_NODE_DOCUMENT:
        return &node->v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
        return &node->v.element.children;
    default:
        return nullptr;
    }
}

void ForEachChild(const GumboNode* node, const std::function<void(const GumboNode*)>& visit)
{
    const GumboVector* children = ChildrenOf(node);
    if (children == nullptr)
        return;
    for (unsigned i = 0; i < children->length; ++i)
        visit(static_cast<const GumboNode*>(children->data[i]));
}

bool IsElement(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// The source text that opens a node: the start tag of an element, the text of the others.
const GumboStringPiece& OpeningOf(const GumboNode* node)
{
    return IsElement(node) ? node->v.element.original_tag : node->v.text.original_text;
}

bool AnyNode(const GumboNode* node, const std::function<bool(const GumboNode*)>& test)
{
    if (test(node))
        return true;
    bool found = false;
    ForEachChild(node, [&](const GumboNode* child) { found = found || AnyNode(child, test); });
    return found;
}

bool SomeNodeStartsAt(const ParsedValue& parsed, std::size_t offset)
{
    return AnyNode(parsed.Root(), [&](const GumboNode* node) {
        return node->type != GUMBO_NODE_DOCUMENT && parsed.Start(OpeningOf(node)) == offset;
    });
}

// Where the node's source ends, its content and end tag included, within the value.
std::size_t EndInValue(const ParsedValue& parsed, const GumboNode* node, std::size_t end)
{
    const auto extend = [&](const GumboStringPiece& piece) {
        if (const std::optional<Edit> range = parsed.InValue(piece))
            end = std::max(end, range->End);
    };
    extend(OpeningOf(node));
    if (IsElement(node))
        extend(node->v.element.original_end_tag);
    ForEachChild(node, [&](const GumboNode* child) { end = EndInValue(parsed, child, end); });
    return end;
}

bool IsScriptCapableTag(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FORM:
    // A browser running script reads its content as raw text, the parser as markup: what hides
    // from the one can run in the other.
    case GUMBO_TAG_NOSCRIPT:
        return true;
    default:
        return false;
    }
}

// Attributes whose value a browser follows or loads as an address (SVG animation values included).
bool IsAddressAttribute(std::string_view name)
{
    if (const std::size_t colon = name.rfind(':'); colon != std::string_view::npos)
        name.remove_prefix(colon + 1); // xlink:href
    static constexpr std::array<std::string_view, 20> Names = {
        "href",     "src",  "action", "formaction", "data",     "codebase", "background",
        "poster",   "cite", "lowsrc", "dynsrc",     "longdesc", "usemap",   "ping",
        "manifest", "icon", "to",     "from",       "values",   "by",
    };
    return std::any_of(Names.begin(), Names.end(),
                       [&](std::string_view n) { return EqualsIgnoringCase(name, n); });
}

// Handler names are "on" and letters only ("onward\"" after a stray quote is none).
bool IsEventHandler(std::string_view name)
{
    const auto isLetter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    return name.size() > 2 && LowerAscii(char16_t(name[0])) == 'o' && LowerAscii(char16_t(name[1])) == 'n' &&
           std::all_of(name.begin() + 2, name.end(), isLetter);
}

// The scheme as a browser reads it: leading controls and blanks skipped, tabs and line breaks
// anywhere dropped, letter case ignored.
bool HasScriptScheme(QStringView address)
{
    std::string scheme;
    qsizetype i = 0;
    // The parser reads control characters as U+FFFD; a browser skips them before the scheme.
    while (i < address.size() && (address[i].unicode() <= 0x20 || address[i].unicode() == 0xFFFD))
        ++i;
    for (; i < address.size() && scheme.size() <= 10; ++i) {
        const char16_t c = address[i].unicode();
        if (c == u'\t' || c == u'\n' || c == u'\r')
            continue;
        if (c == u':')
            return scheme == "javascript" || scheme == "vbscript" || scheme == "data";
        if (c > 0x7F)
            return false;
        scheme += LowerAscii(c);
    }
    return false;
}

bool IsScriptCapableAttribute(const GumboAttribute& attribute)
{
    const std::string_view name(attribute.name);
    if (IsEventHandler(name))
        return true;
    return IsAddressAttribute(name) && HasScriptScheme(QString::fromUtf8(attribute.value));
}

// The attribute's whole source, name to the end of its value.
std::optional<Edit> AttributeInValue(const ParsedValue& parsed, const GumboAttribute& attribute)
{
    std::optional<Edit> range = parsed.InValue(attribute.original_name);
    if (range) {
        if (const std::optional<Edit> value = parsed.InValue(attribute.original_value))
            range->End = std::max(range->End, value->End);
    }
    return range;
}

// Removals of every script-capable element and attribute that the value itself wrote. Attributes
// are checked on every element: the parser moves those of a stray <html> or <body> tag onto the
// page's own element, where a browser runs them too.
void CollectScript(const ParsedValue& parsed, const GumboNode* node, std::vector<Edit>& edits)
{
    if (IsElement(node)) {
        const GumboElement& element = node->v.element;
        const std::optional<Edit> tag = parsed.InValue(element.original_tag);
        if (tag && IsScriptCapableTag(element.tag)) {
            const std::size_t end = EndInValue(parsed, node, tag->End);
            edits.push_back(
                {tag->Begin, end + parsed.EndTagAt(end, gumbo_normalized_tagname(element.tag)), {}});
            return;
        }
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            if (!IsScriptCapableAttribute(*attribute))
                continue;
            if (const std::optional<Edit> range = AttributeInValue(parsed, *attribute))
                edits.push_back(*range);
        }
    }
    ForEachChild(node, [&](const GumboNode* child) { CollectScript(parsed, child, edits); });
}

std::vector<Edit> ScriptIn(const ParsedValue& parsed)
{
    std::vector<Edit> edits;
    CollectScript(parsed, parsed.Root(), edits);
    return edits;
}

constexpr std::string_view BodyPrefix = "<body>";
// Inside inline SVG, elements that are raw text in HTML (title, xmp, noscript...) hold markup.
constexpr std::string_view SvgPrefix = "<body><svg>";

// A template that writes no <body> before the value lets a frameset take the body's place, with
// its window handlers and its frames' addresses; the parser honours it only without the prefix.
bool MayOpenFrameset(std::string_view html)
{
    constexpr std::string_view tag = "<frameset";
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (EqualsIgnoringCase(html.substr(at, tag.size()), tag))
            return true;
    }
    return false;
}

// Whether a value parsed with Probe after it (and after Between) ended in text.
bool ReachesProbe(const ParsedValue& parsed, std::size_t between = 0)
{
    return SomeNodeStartsAt(parsed, parsed.ValueEnd() + between + 1);
}

bool EndsInText(std::string_view html)
{
    return ReachesProbe(ParsedValue(BodyPrefix, html, Probe));
}

// Whether the value ends inside a comment (or a bogus one such as "<?x"), which "-->" closes.
bool EndsInComment(std::string_view html)
{
    constexpr std::string_view close = "-->";
    const ParsedValue parsed(BodyPrefix, html, close);
    return AnyNode(parsed.Root(), [&](const GumboNode* node) {
        const GumboStringPiece& text = node->v.text.original_text;
        const std::optional<std::size_t> start = parsed.Start(text);
        return node->type == GUMBO_NODE_COMMENT && start &&
               *start + text.length == parsed.ValueEnd() + close.size();
    });
}

// For a value that does not end in text: a tag that it starts but does not finish would take in
// the template's markup that follows it, up to the next ">". Its "<" is the last one read in text.
std::optional<std::size_t> UnfinishedTagStart(std::string_view html)
{
    if (EndsInComment(html))
        return std::nullopt;
    for (std::size_t at = html.rfind('<'); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : html.rfind('<', at - 1)) {
        if (!EndsInText(html.substr(0, at)))
            continue;
        // A complete element here (an unclosed raw-text element) leaves the rest as its text.
        if (SomeNodeStartsAt(ParsedValue(BodyPrefix, html), BodyPrefix.size() + at))
            return std::nullopt;
        return at;
    }
    return std::nullopt;
}

// Elements whose content HTML reads as text but inline SVG as markup.
bool HoldsRawText(const ParsedValue& parsed)
{
    return AnyNode(parsed.Root(), [&](const GumboNode* node) {
        if (!IsElement(node) || !parsed.InValue(node->v.element.original_tag))
            return false;
        switch (node->v.element.tag) {
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_PLAINTEXT:
            return true;
        default:
            return false;
        }
    });
}

std::vector<Edit> MarkupEdits(const std::string& html)
{
    const ParsedValue body(BodyPrefix, html, Probe);
    std::vector<Edit> edits = ScriptIn(body);
    // An earlier value may have left an <svg> open.
    if (HoldsRawText(body)) {
        const std::vector<Edit> inSvg = ScriptIn(ParsedValue(SvgPrefix, html));
        edits.insert(edits.end(), inSvg.begin(), inSvg.end());
    }
    if (MayOpenFrameset(html)) {
        const std::vector<Edit> withoutBody = ScriptIn(ParsedValue({}, html));
        edits.insert(edits.end(), withoutBody.begin(), withoutBody.end());
    }
    if (ReachesProbe(body))
        return edits;
    if (const std::optional<std::size_t> at = UnfinishedTagStart(html))
        edits.push_back({*at, *at + 1, "&lt;"});
    return edits;
}

// Whether the value, written into an attribute quoted with quote, leaves it for script or leaves
// the tag open for the markup that follows.
bool BreaksOutOfAttribute(const std::string& html, char quote)
{
    if (html.find(quote) == std::string::npos)
        return false;
    const std::string prefix = std::string(BodyPrefix) + "<img alt=" + quote;
    const std::string close = std::string(1, quote) + ">";
    const ParsedValue parsed(prefix, html, close + std::string(Probe));
    return !ScriptIn(parsed).empty() || !ReachesProbe(parsed, close.size());
}

std::string_view ReferenceOf(char quote)
{
    return quote == '"' ? "&quot;" : "&#39;";
}

std::vector<Edit> QuoteEdits(const std::string& html)
{
    std::vector<Edit> edits;
    for (const char quote : {'"', '\''}) {
        if (!BreaksOutOfAttribute(html, quote))
            continue;
        for (std::size_t at = html.find(quote); at != std::string::npos; at = html.find(quote, at + 1))
            edits.push_back({at, at + 1, ReferenceOf(quote)});
    }
    return edits;
}

// Outer edits win over those inside them; the rest of the value is kept byte for byte.
std::string Apply(const std::string& html, std::vector<Edit> edits)
{
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) {
        return a.Begin != b.Begin ? a.Begin < b.Begin : a.End > b.End;
    });
    std::string out;
    std::size_t pos = 0;
    for (const Edit& edit : edits) {
        if (edit.Begin < pos)
            continue;
        out.append(html, pos, edit.Begin - pos);
        out += edit.Replacement;
        pos = edit.End;
    }
    out.append(html, pos);
    return out;
}

// The last resort for markup that keeps producing script after each pass: no markup at all.
std::string AsText(const std::string& html)
{
    std::string out;
    for (const char c : html) {
        if (c == '<')
            out += "&lt;";
        else if (c == '"' || c == '\'')
            out += ReferenceOf(c);
        else
            out += c;
    }
    return out;
}

bool MayHoldMarkup(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'<' || c == u'"' || c == u'\''; });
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

// The attribute value a browser reads from the address, character references decoded.
QString DecodedAsAttribute(const QString& address)
{
    const ParsedValue parsed(std::string(BodyPrefix) + "<a href=\"", address.toStdString(), "\">");
    QString decoded;
    std::function<void(const GumboNode*)> find = [&](const GumboNode* node) {
        if (IsElement(node) && node->v.element.tag == GUMBO_TAG_A) {
            if (const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href"))
                decoded = QString::fromUtf8(href->value);
            return;
        }
        ForEachChild(node, find);
    };
    find(parsed.Root());
    return decoded;
}

} // namespace

QString SanitizeHtmlText(const QString& Text)
{
    if (!MayHoldMarkup(Text))
        return Text;
    std::string html = Text.toStdString();
    bool changed = false;
    // Removing one piece can join the text around it into new markup, so the value is read again
    // until nothing is left to remove.
    for (int pass = 0; pass < 8; ++pass) {
        std::vector<Edit> edits = MarkupEdits(html);
        if (edits.empty())
            edits = QuoteEdits(html);
        if (edits.empty())
            return changed ? QString::fromStdString(html) : Text;
        html = Apply(html, std::move(edits));
        changed = true;
    }
    return QString::fromStdString(AsText(html));
}

QString SanitizeHtmlAddress(const QString& Address)
{
    if (IsPlainWebAddress(Address))
        return Address;
    if (!NeedsAddressCheck(Address) && !HasScriptScheme(Address))
        return Address;
    const QString encoded = PercentEncodeBreakouts(Address);
    if (HasScriptScheme(DecodedAsAttribute(encoded)))
        return {};
    return encoded == Address ? Address : encoded;
}
