#include "XmlDocument.h"

#include "VariantConvert.h"

#include <QByteArray>
#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>
#endif
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <type_traits>

namespace {

// Comments and processing instructions stay in the tree: an element whose text is mixed with
// them has no single text node. Text that comes first in an element is kept as the element's
// own value rather than as a node of its own: a feed is nearly all such text.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                  pugi::parse_fragment | pugi::parse_embed_pcdata;

// A node handle is a single pointer to its node. Its constructor, its conversion back and its
// test for emptiness are calls into the shared library, thousands of them per feed read, so
// the reader converts handles itself.
static_assert(sizeof(pugi::xml_node) == sizeof(pugi::xml_node_struct*) &&
              std::is_trivially_copyable_v<pugi::xml_node>);

pugi::xml_node nodeOf(pugi::xml_node_struct* handle)
{
    return std::bit_cast<pugi::xml_node>(handle);
}

pugi::xml_node_struct* handleOf(pugi::xml_node node)
{
    return std::bit_cast<pugi::xml_node_struct*>(node);
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

bool isNonCharacter(unsigned c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// The characters of Japanese text, in one test. False for anything else, errors included.
bool decodeThreeBytes(const unsigned char*& p, const unsigned char* end, char16_t*& out)
{
    if (end - p < 3 || (p[0] & 0xF0) != 0xE0)
        return false;
    const unsigned b1 = p[1], b2 = p[2];
    const unsigned c = ((p[0] & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    if (((b1 | (b2 << 8)) & 0xC0C0) != 0x8080 || c < 0x800 || (c & 0xF800) == 0xD800 || isNonCharacter(c))
        return false;
    *out++ = static_cast<char16_t>(c);
    p += 3;
    return true;
}

// A well-formed character of two or four bytes at p, other than a noncharacter; false for
// anything else.
bool decodeTwoOrFourBytes(const unsigned char*& p, const unsigned char* end, char16_t*& out)
{
    const unsigned lead = p[0];
    if (lead >= 0xC2 && lead < 0xE0) {
        if (end - p < 2 || !isContinuation(p[1]))
            return false;
        *out++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (p[1] & 0x3F));
        p += 2;
        return true;
    }
    if (lead < 0xF0 || lead > 0xF4 || end - p < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) ||
        !isContinuation(p[3]))
        return false;
    const unsigned c =
        ((lead & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    if (c < 0x10000 || c > 0x10FFFF || isNonCharacter(c))
        return false;
    *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    p += 4;
    return true;
}

// Copies the ASCII bytes from p on, widened; out has room for at least as many characters as
// bytes remain.
void decodeAscii(const unsigned char*& p, const unsigned char* end, char16_t*& out)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
        const int ascii = high == 0 ? 16 : std::countr_zero(high);
        p += ascii;
        out += ascii;
        if (ascii < 16)
            return;
    }
#endif
    while (p < end && *p < 0x80)
        *out++ = *p++;
}

#ifdef __SSE2__
bool hasSsse3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

const bool HasSsse3 = hasSsse3();

// Japanese text runs of three-byte characters, four of them from each sixteen bytes, while
// they are well-formed and no noncharacters. Returns the number of characters written, three
// bytes read for each.
__attribute__((target("ssse3"))) std::size_t decodeThreeByteRun(const unsigned char* p,
                                                                const unsigned char* end, char16_t* out)
{
    const __m128i leads = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i seconds = _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i thirds = _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const auto word = [](int value) {
        return _mm_set1_epi16(static_cast<short>(value));
    };
    std::size_t count = 0;
    for (; end - p >= 16; p += 12, out += 4, count += 4) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i lead = _mm_shuffle_epi8(bytes, leads);
        const __m128i second = _mm_shuffle_epi8(bytes, seconds);
        const __m128i third = _mm_shuffle_epi8(bytes, thirds);
        const __m128i c = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead, word(0x0F)), 12),
                                       _mm_or_si128(_mm_slli_epi16(_mm_and_si128(second, word(0x3F)), 6),
                                                    _mm_and_si128(third, word(0x3F))));
        const __m128i wellFormed =
            _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(lead, word(0xF0)), word(0xE0)),
                          _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(second, word(0xC0)), word(0x80)),
                                        _mm_cmpeq_epi16(_mm_and_si128(third, word(0xC0)), word(0x80))));
        // Overlong forms, surrogates and noncharacters; compared as signed words offset by 0x8000.
        const __m128i top = _mm_and_si128(c, word(0xF800));
        const __m128i offset = _mm_xor_si128(c, word(0x8000));
        const __m128i refused = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(top, _mm_setzero_si128()), _mm_cmpeq_epi16(top, word(0xD800))),
            _mm_or_si128(
                _mm_and_si128(_mm_cmpgt_epi16(offset, word(0x7DCF)), _mm_cmpgt_epi16(word(0x7DF0), offset)),
                _mm_cmpgt_epi16(offset, word(0x7FFD))));
        if ((_mm_movemask_epi8(_mm_andnot_si128(refused, wellFormed)) & 0xFF) != 0xFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), c);
    }
    return count;
}
#endif

// Well-formed UTF-8 reads only one way, and the field texts are nearly all ASCII runs and
// three-byte characters, so they are decoded here, faster than by the general decoder. False
// for anything else, and for a leading byte-order mark, which the general decoder drops: those
// texts are left to it, so that its replacement rules still hold.
bool decodeWellFormedUtf8(const unsigned char* p, const unsigned char* end, char16_t*& out)
{
    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return false;
    for (;;) {
        decodeAscii(p, end, out);
        if (p == end)
            return true;
#ifdef __SSE2__
        if (HasSsse3 && (*p & 0xF0) == 0xE0) {
            const std::size_t count = decodeThreeByteRun(p, end, out);
            p += 3 * count;
            out += count;
        }
#endif
        while (p < end && *p >= 0x80) {
            if (!decodeThreeBytes(p, end, out) && !decodeTwoOrFourBytes(p, end, out))
                return false;
        }
    }
}

QString fromUtf8(const char* text)
{
    const qsizetype size = static_cast<qsizetype>(std::strlen(text));
    if (size == 0)
        return QString::fromUtf8(text, size);
    // A byte never makes more than one UTF-16 character.
    QString result(size, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(result.data());
    char16_t* out = begin;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (!decodeWellFormedUtf8(bytes, bytes + size, out))
        return QString::fromUtf8(text, size);
    result.truncate(out - begin);
    return result;
}

QString parseReason(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_out_of_memory:
        return QStringLiteral("メモリが不足しています。");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("タグの種類を判別できません。");
    case pugi::status_bad_pi:
        return QStringLiteral("宣言または処理命令の形式が正しくありません。");
    case pugi::status_bad_comment:
        return QStringLiteral("コメントの形式が正しくありません。");
    case pugi::status_bad_cdata:
        return QStringLiteral("CDATA セクションの形式が正しくありません。");
    case pugi::status_bad_doctype:
        return QStringLiteral("文書型宣言の形式が正しくありません。");
    case pugi::status_bad_pcdata:
        return QStringLiteral("テキストの形式が正しくありません。");
    case pugi::status_bad_start_element:
        return QStringLiteral("開始タグの形式が正しくありません。");
    case pugi::status_bad_attribute:
        return QStringLiteral("属性の形式が正しくありません。");
    case pugi::status_bad_end_element:
        return QStringLiteral("終了タグの形式が正しくありません。");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("開始タグと終了タグが一致しません。");
    case pugi::status_no_document_element:
        return QStringLiteral("ルート要素がありません。");
    default:
        return QStringLiteral("XML を解析できません。");
    }
}

// The parser's error with the line of the offending source, counted from 1, and the first 40
// characters of that line. Offset counts bytes of the source.
EDOMParseError parseError(const QString& reason, const QByteArray& source, qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, source.size());
    const qsizetype lineNumber = source.left(offset).count('\n') + 1;
    const qsizetype lineStart = offset == 0 ? 0 : source.lastIndexOf('\n', offset - 1) + 1;
    qsizetype lineEnd = source.indexOf('\n', offset);
    if (lineEnd < 0)
        lineEnd = source.size();
    QString line = QString::fromUtf8(source.constData() + lineStart, lineEnd - lineStart);
    if (line.endsWith(u'\r'))
        line.chop(1);
    qsizetype keep = std::min<qsizetype>(line.size(), 40);
    if (keep > 0 && keep < line.size() && line[keep - 1].isHighSurrogate())
        --keep;
    return EDOMParseError(QStringLiteral("%1%2%3: %4%5%6")
                              .arg(reason, QStringLiteral("\n"), QStringLiteral("行"))
                              .arg(lineNumber)
                              .arg(QStringLiteral("\n"), line.left(keep)));
}

struct ParseProblem
{
    QString Reason;
    std::optional<qsizetype> Offset; // none: at the end of the text
};

bool isBlankText(const char* text)
{
    for (; *text; ++text) {
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    }
    return true;
}

// The parser reads fragments, so the rules of a whole document are checked here: exactly one
// element, and no text beside it.
std::optional<ParseProblem> documentLevelProblem(const pugi::xml_document& document)
{
    pugi::xml_node element;
    for (pugi::xml_node node : document.children()) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            if (type == pugi::node_pcdata && isBlankText(node.value()))
                continue;
            return ParseProblem{QStringLiteral("ルート レベルのデータが無効です。"), node.offset_debug()};
        }
        if (type != pugi::node_element)
            continue;
        if (element)
            return ParseProblem{QStringLiteral("ルート要素が複数あります。"), node.offset_debug()};
        element = node;
    }
    if (!element)
        return ParseProblem{parseReason(pugi::status_no_document_element), std::nullopt};
    return std::nullopt;
}

bool startsWith(const char* p, const char* end, std::string_view prefix)
{
    return static_cast<std::size_t>(end - p) >= prefix.size() &&
           std::memcmp(p, prefix.data(), prefix.size()) == 0;
}

// The length of a character reference to U+0000 ("&#0;", "&#x00;", ...) at p; 0 for anything else.
std::size_t nulReferenceLength(const char* p, const char* end)
{
    if (!startsWith(p, end, "&#"))
        return 0;
    const char* q = p + 2;
    if (q < end && *q == 'x')
        ++q;
    const char* digits = q;
    while (q < end && *q == '0')
        ++q;
    return q > digits && q < end && *q == ';' ? static_cast<std::size_t>(q + 1 - p) : 0;
}

bool hasNulReference(const QByteArray& source)
{
    const char* end = source.constEnd();
    for (const char* p = source.constData(); p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '&', static_cast<std::size_t>(end - p)));
        if (!p)
            return false;
        if (nulReferenceLength(p, end) > 0)
            return true;
    }
    return false;
}

// A reference to character 0 would end the parsed text right there and lose the rest of it, so
// such references are dropped before parsing. Comments, CDATA sections and processing
// instructions hold them as plain text and keep them. Returns whether any was dropped.
bool dropNulReferences(QByteArray& source)
{
    if (!hasNulReference(source))
        return false;
    static constexpr std::pair<std::string_view, std::string_view> Verbatim[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    const char* p = source.constData();
    const char* end = source.constEnd();
    QByteArray kept;
    kept.reserve(source.size());
    while (p < end) {
        const auto verbatim = std::find_if(std::begin(Verbatim), std::end(Verbatim),
                                           [&](const auto& v) { return startsWith(p, end, v.first); });
        if (verbatim != std::end(Verbatim)) {
            const std::string_view rest(p, static_cast<std::size_t>(end - p));
            const std::size_t close = rest.find(verbatim->second, verbatim->first.size());
            const std::size_t length =
                close == std::string_view::npos ? rest.size() : close + verbatim->second.size();
            kept.append(p, static_cast<qsizetype>(length));
            p += length;
        } else if (const std::size_t reference = nulReferenceLength(p, end)) {
            p += reference;
        } else {
            kept.append(*p++);
        }
    }
    source = std::move(kept);
    return true;
}

const char* localName(const char* name)
{
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == ':')
            return p + 1;
    }
    return name;
}

// Plain decimal digits with an optional minus sign that fit 32 bits: what nearly every number of
// a feed looks like, and read alike by every reader the conversion tries. Counted in 64 bits and
// never beyond ten digits, so no text from the network can overflow it.
bool tryPlainInteger(const char* text, qint32& value)
{
    constexpr int MaxDigits = 10;
    const bool negative = *text == '-';
    const char* p = negative ? text + 1 : text;
    qint64 result = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (++digits > MaxDigits)
            return false;
        result = result * 10 + (*p - '0');
    }
    if (*p != '\0' || digits == 0)
        return false;
    if (negative)
        result = -result;
    if (result < std::numeric_limits<qint32>::min() || result > std::numeric_limits<qint32>::max())
        return false;
    value = static_cast<qint32>(result);
    return true;
}

bool sameName(const char* a, const char* b)
{
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The first eight bytes of a name, so that most names are turned down without reading them
// from the parsed text.
std::uint64_t nameKey(const char* name)
{
    std::uint64_t key = 0;
    for (int i = 0; i < 8 && name[i] != '\0'; ++i)
        key |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    return key;
}

// An element's local name and its key, in one pass over the name.
TXMLDocument::TChildElement childElement(const char* name, pugi::xml_node_struct* node)
{
    const char* local = name;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == ':')
            local = p + 1;
    }
    return {local, nameKey(local), node};
}

// As childElement, for a name inside the parsed text with at least 16 more bytes after it:
// names of up to 15 characters without a prefix, nearly all of them, are read in one go.
TXMLDocument::TChildElement parsedChildElement(const char* name, pugi::xml_node_struct* node)
{
#ifndef __SSE2__
    return childElement(name, node);
#else
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
    const unsigned ends =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    const unsigned colons =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(':'))));
    if (ends == 0 || (colons & (ends ^ (ends - 1))) != 0)
        return childElement(name, node);
    const int length = std::countr_zero(ends);
    std::uint64_t key = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
    if (length < 8)
        key &= (std::uint64_t{1} << (8 * length)) - 1;
    return {name, key, node};
#endif
}

// A child matches an unprefixed name when its name or its local name equals it, that is
// exactly when its local name does.
bool nameMatches(const TXMLDocument::TChildElement& child, std::uint64_t key, const char* wanted)
{
    return child.Key == key && sameName(child.LocalName, wanted);
}

// The namespace in scope for an element: its prefix's declaration, or the nearest default one.
QString namespaceOf(pugi::xml_node node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    const std::string prefixed =
        colon ? "xmlns:" + std::string(name, static_cast<std::size_t>(colon - name)) : "";
    const char* attribute = colon ? prefixed.c_str() : "xmlns";
    for (pugi::xml_node scope = node; scope && scope.type() == pugi::node_element; scope = scope.parent()) {
        const pugi::xml_attribute declaration = scope.attribute(attribute);
        if (declaration)
            return fromUtf8(declaration.value());
    }
    // An undeclared prefix still marks a name of another vocabulary.
    return colon ? fromUtf8(name).left(static_cast<qsizetype>(colon - name)) : QString();
}

// The element's text when it is its only content: text kept as the element's value, or a
// single text or character-data child. Empty without content; nullptr for anything else.
const char* singleText(pugi::xml_node node)
{
    const pugi::xml_node child = node.first_child();
    const bool hasChild = handleOf(child) != nullptr;
    if (const char* own = node.value(); *own != '\0')
        return hasChild ? nullptr : own;
    if (!hasChild)
        return "";
    const pugi::xml_node_type type = child.type();
    return (type == pugi::node_pcdata || type == pugi::node_cdata) && !child.next_sibling() ? child.value()
                                                                                            : nullptr;
}

// The element's text when it is its only content; EXMLDocError for any other content.
QString textOf(pugi::xml_node node)
{
    const char* text = singleText(node);
    if (!text)
        throw EXMLDocError(QStringLiteral("要素 \"%1\" に単一のテキスト ノードが含まれていません")
                               .arg(fromUtf8(node.name())));
    return *text == '\0' ? QString() : fromUtf8(text);
}

void replaceText(pugi::xml_node node, const QString& value)
{
    while (node.first_child())
        node.remove_child(node.first_child());
    // Replaces the element's own value when it has one, else adds a text child.
    node.text().set(value.toUtf8().constData());
}

// Items are unprefixed; they lie in the empty namespace unless a default one is in scope.
class ItemFilter
{
public:
    ItemFilter(pugi::xml_node parent, const char* tag) : FTag(tag)
    {
        for (pugi::xml_node scope = parent; scope && scope.type() == pugi::node_element;
             scope = scope.parent()) {
            if (const pugi::xml_attribute declaration = scope.attribute("xmlns")) {
                FDefaultIsEmpty = *declaration.value() == '\0';
                break;
            }
        }
    }
    bool operator()(const pugi::xml_node& node) const
    {
        if (node.type() != pugi::node_element || std::strcmp(node.name(), FTag) != 0)
            return false;
        const pugi::xml_attribute own = node.attribute("xmlns");
        return own ? *own.value() == '\0' : FDefaultIsEmpty;
    }

private:
    const char* FTag;
    bool FDefaultIsEmpty = true;
};

} // namespace

TXMLDocument::TXMLDocument() : FDocument(std::make_unique<pugi::xml_document>()) {}

TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::LoadFromXML(const QString& XML)
{
    Changed();
    FDocument->reset();
    FSource.clear();
    if (XML.isEmpty())
        return;
    FSource = XML.toUtf8();
    // The parser rewrites the buffer as it goes, so errors quote the text as it was handed to it.
    const QByteArray cleaned = dropNulReferences(FSource) ? FSource : QByteArray();
    const pugi::xml_parse_result result = FDocument->load_buffer_inplace(
        FSource.data(), static_cast<std::size_t>(FSource.size()), ParseOptions, pugi::encoding_utf8);
    const std::optional<ParseProblem> problem =
        result ? documentLevelProblem(*FDocument)
               : ParseProblem{parseReason(result.status), static_cast<qsizetype>(result.offset)};
    if (!problem)
        return;
    FDocument->reset();
    FSource.clear();
    const QByteArray source = cleaned.isEmpty() ? XML.toUtf8() : cleaned;
    throw parseError(problem->Reason, source, problem->Offset.value_or(source.size()));
}

pugi::xml_node_struct* TXMLDocument::DocumentElement() const
{
    return FDocument->document_element().internal_object();
}

pugi::xml_node_struct* TXMLDocument::CreateDocumentElement(const char* Name)
{
    Changed();
    return FDocument->append_child(Name).internal_object();
}

void TXMLDocument::ChildAppended(pugi::xml_node_struct* Parent)
{
    if (Parent == FChildrenOf)
        FChildrenVersion = UINT64_MAX;
}

void TXMLDocument::RememberChildren(pugi::xml_node_struct* Parent)
{
    FChildren.clear();
    FNextChild = handleOf(nodeOf(Parent).first_child());
    FChildrenOf = Parent;
    FChildrenVersion = FVersion;
    FCursor = 0;
    FNameBits = 0;
    FRepeatedName = false;
}

bool TXMLDocument::WalkChild()
{
    while (pugi::xml_node_struct* node = FNextChild) {
        const pugi::xml_node child = nodeOf(node);
        FNextChild = handleOf(child.next_sibling());
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        FChildren.push_back(name >= FSource.constData() && name + 16 <= FSource.constEnd()
                                ? parsedChildElement(name, node)
                                : childElement(name, node));
        const TChildElement& element = FChildren.back();
        // Nearly every name of a feed's element is unique among its siblings; only a shared bit
        // makes the names walked before be compared.
        const std::uint64_t bit = std::uint64_t{1} << ((element.Key * 0x9E3779B97F4A7C15ULL) >> 58);
        if ((FNameBits & bit) != 0 && !FRepeatedName) {
            FRepeatedName = std::any_of(FChildren.begin(), FChildren.end() - 1, [&](const TChildElement& c) {
                return nameMatches(c, element.Key, element.LocalName);
            });
        }
        FNameBits |= bit;
        return true;
    }
    return false;
}

pugi::xml_node_struct* TXMLDocument::Found(std::size_t Index)
{
    FCursor = Index + 1;
    return FChildren[Index].Node;
}

pugi::xml_node_struct* TXMLDocument::FindChildElement(pugi::xml_node_struct* Parent, const char* Name)
{
    if (Parent != FChildrenOf || FChildrenVersion != FVersion)
        RememberChildren(Parent);
    // Fields are read in document order, so most often the child after the one found last is
    // the one asked for. A walk may find a name repeated, hence the test after it.
    if ((FCursor < FChildren.size() || WalkChild()) && !FRepeatedName &&
        sameName(FChildren[FCursor].LocalName, Name))
        return Found(FCursor);
    const std::uint64_t key = nameKey(Name);
    // While no name repeats, whichever match the search meets first is the first in document
    // order; once one does, the search runs in document order.
    const std::size_t start = FRepeatedName ? 0 : FCursor;
    for (std::size_t i = start; i < FChildren.size(); ++i) {
        if (nameMatches(FChildren[i], key, Name))
            return Found(i);
    }
    while (WalkChild()) {
        if (!nameMatches(FChildren.back(), key, Name))
            continue;
        if (!FRepeatedName)
            return Found(FChildren.size() - 1);
        break;
    }
    const std::size_t stop = FRepeatedName ? FChildren.size() : std::min(start, FChildren.size());
    for (std::size_t i = 0; i < stop; ++i) {
        if (nameMatches(FChildren[i], key, Name))
            return Found(i);
    }
    return nullptr;
}

TXMLNode::TXMLNode(std::shared_ptr<TXMLDocument> Document, pugi::xml_node_struct* Node)
    : FDocument(Node ? std::move(Document) : nullptr), FNode(Node)
{
}

QString TXMLNode::NodeName() const
{
    return fromUtf8(nodeOf(FNode).name());
}

QString TXMLNode::LocalName() const
{
    return fromUtf8(localName(nodeOf(FNode).name()));
}

QString TXMLNode::NamespaceURI() const
{
    return FNode ? namespaceOf(pugi::xml_node(FNode)) : QString();
}

QString TXMLNode::Text() const
{
    return textOf(nodeOf(FNode));
}

void TXMLNode::SetText(const QString& Value)
{
    Changed();
    replaceText(pugi::xml_node(FNode), Value);
}

QString TXMLNode::GetAttribute(const char* Name) const
{
    return fromUtf8(nodeOf(FNode).attribute(Name).value());
}

void TXMLNode::SetAttribute(const char* Name, const QString& Value)
{
    Changed();
    pugi::xml_node node(FNode);
    pugi::xml_attribute attribute = node.attribute(Name);
    if (!attribute)
        attribute = node.append_attribute(Name);
    attribute.set_value(Value.toUtf8().constData());
}

pugi::xml_node_struct* TXMLNode::FindChild(const char* Name) const
{
    return FDocument ? FDocument->FindChildElement(FNode, Name) : nullptr;
}

pugi::xml_node_struct* TXMLNode::FindOrCreateChild(const char* Name) const
{
    if (pugi::xml_node_struct* child = FindChild(Name))
        return child;
    // Reading a feed without guids makes one per item; that must not make the item list look
    // anew each time.
    pugi::xml_node_struct* child = pugi::xml_node(FNode).append_child(Name).internal_object();
    if (FDocument)
        FDocument->ChildAppended(FNode);
    return child;
}

QString TXMLNode::ChildText(const char* Name) const
{
    pugi::xml_node_struct* child = FindChild(Name);
    return child ? textOf(nodeOf(child)) : QString();
}

qint32 TXMLNode::ChildInteger(const char* Name) const
{
    if (pugi::xml_node_struct* child = FindChild(Name)) {
        const char* text = singleText(nodeOf(child));
        qint32 value = 0;
        if (text && tryPlainInteger(text, value))
            return value;
    }
    const QString text = ChildText(Name);
    return VarToInteger(text.isEmpty() ? std::nullopt : std::optional<QString>(text));
}

void TXMLNode::SetChildText(const char* Name, const QString& Value)
{
    pugi::xml_node child(FindOrCreateChild(Name));
    Changed();
    replaceText(child, Value);
}

void TXMLNode::SetChildInteger(const char* Name, qint32 Value)
{
    SetChildText(Name, QString::number(Value));
}

bool TXMLNode::InEmptyNamespace(pugi::xml_node_struct* Child)
{
    // The parent is bound, so the default namespace in its scope is empty: only a prefix or a
    // default declaration of the child's own can move the child elsewhere.
    const pugi::xml_node child = nodeOf(Child);
    if (std::strchr(child.name(), ':'))
        return false;
    // A missing attribute reads as the empty value.
    return *child.attribute("xmlns").value() == '\0';
}

void TXMLNode::Changed() const
{
    if (FDocument)
        FDocument->Changed();
}

TXMLNodeCollection::TXMLNodeCollection(std::shared_ptr<TXMLDocument> Document, pugi::xml_node_struct* Parent,
                                       const char* ItemTag)
    : TXMLNode(std::move(Document), Parent), FItemTag(ItemTag)
{
}

const std::vector<pugi::xml_node_struct*>& TXMLNodeCollection::Items() const
{
    if (IsEmpty())
        return FIndex->Items;
    const pugi::xml_node parent = nodeOf(Handle());
    pugi::xml_node_struct* lastChild = handleOf(parent.last_child());
    if (FIndex->Version == Document()->Version() && FIndex->LastChild == lastChild)
        return FIndex->Items;
    FIndex->Items.clear();
    const ItemFilter isItem(parent, FItemTag);
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (isItem(child))
            FIndex->Items.push_back(child.internal_object());
    }
    FIndex->Version = Document()->Version();
    FIndex->LastChild = lastChild;
    return FIndex->Items;
}

int TXMLNodeCollection::Count() const
{
    return static_cast<int>(Items().size());
}

pugi::xml_node_struct* TXMLNodeCollection::ItemAt(int Index) const
{
    const std::vector<pugi::xml_node_struct*>& items = Items();
    if (Index < 0 || static_cast<std::size_t>(Index) >= items.size())
        throw EListError(QStringLiteral("リストのインデックスが範囲を超えています (%1)").arg(Index));
    return items[static_cast<std::size_t>(Index)];
}

TXMLNode TXMLNodeCollection::Nodes(int Index) const
{
    return TXMLNode(Document(), ItemAt(Index));
}

void TXMLNodeCollection::Clear()
{
    while (Count() > 0)
        Delete(0);
}

void TXMLNodeCollection::Delete(int Index)
{
    pugi::xml_node_struct* item = ItemAt(Index);
    Changed();
    pugi::xml_node(Handle()).remove_child(pugi::xml_node(item));
}

int TXMLNodeCollection::Remove(const TXMLNode& Node)
{
    const std::vector<pugi::xml_node_struct*>& items = Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == Node.Handle()) {
            Delete(static_cast<int>(i));
            return static_cast<int>(i);
        }
    }
    return -1;
}

pugi::xml_node_struct* TXMLNodeCollection::InsertItem(int Index)
{
    pugi::xml_node parent(Handle());
    if (!parent)
        return nullptr;
    if (Index == -1 || Index == Count()) {
        pugi::xml_node_struct* item = parent.append_child(FItemTag).internal_object();
        Document()->ChildAppended(Handle());
        return item;
    }
    pugi::xml_node before(ItemAt(Index));
    Changed();
    return parent.insert_child_before(FItemTag, before).internal_object();
}
