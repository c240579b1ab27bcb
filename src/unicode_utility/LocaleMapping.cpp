#include "LocaleMapping.h"

#include <array>
#include <string_view>

namespace LocaleMapping {

namespace {

constexpr char16_t HalfKanaFirst = 0xFF61;
// The full-width form of each half-width letter from U+FF61 to U+FF9F, in order.
constexpr std::u16string_view FullForms =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
constexpr char16_t HalfVoicedMark = 0xFF9E;
constexpr char16_t HalfSemiVoicedMark = 0xFF9F;
constexpr char16_t AsciiFirst = 0x21;
constexpr char16_t AsciiLast = 0x7E;
constexpr char16_t FullAsciiOffset = 0xFF01 - 0x21;
constexpr char16_t IdeographicSpace = 0x3000;
constexpr char16_t KanaOffset = 0x30A1 - 0x3041;

constexpr std::u16string_view VoicedBases = u"カキクケコサシスセソタチツテトハヒフヘホウ";
constexpr std::u16string_view SemiVoicedBases = u"ハヒフヘホ";

bool TakesVoicedMark(char16_t c)
{
    return VoicedBases.find(c) != std::u16string_view::npos;
}

bool TakesSemiVoicedMark(char16_t c)
{
    return SemiVoicedBases.find(c) != std::u16string_view::npos;
}

char16_t Voiced(char16_t c)
{
    return c == u'ウ' ? u'ヴ' : static_cast<char16_t>(c + 1);
}

char16_t HalfOf(char16_t full)
{
    const size_t at = FullForms.find(full);
    return at == std::u16string_view::npos ? 0 : static_cast<char16_t>(HalfKanaFirst + at);
}

// The plain letter and the mark of a voiced or semi-voiced katakana; {0, 0} for any other.
std::array<char16_t, 2> SplitVoiced(char16_t c)
{
    if (c == u'ヴ')
        return {u'ウ', HalfVoicedMark};
    if (c - 1 != u'ウ' && TakesVoicedMark(static_cast<char16_t>(c - 1)))
        return {static_cast<char16_t>(c - 1), HalfVoicedMark};
    if (TakesSemiVoicedMark(static_cast<char16_t>(c - 2)))
        return {static_cast<char16_t>(c - 2), HalfSemiVoicedMark};
    return {0, 0};
}

QString toFullWidth(const QString& Text, bool withAscii)
{
    QString result;
    result.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text[i].unicode();
        if (withAscii && c >= AsciiFirst && c <= AsciiLast) {
            result += QChar(static_cast<char16_t>(c + FullAsciiOffset));
            continue;
        }
        if (withAscii && c == u' ') {
            result += QChar(IdeographicSpace);
            continue;
        }
        if (c < HalfKanaFirst || c >= HalfKanaFirst + FullForms.size()) {
            result += QChar(c);
            continue;
        }
        const char16_t full = FullForms[c - HalfKanaFirst];
        const char16_t next = i + 1 < Text.size() ? Text[i + 1].unicode() : 0;
        if (next == HalfVoicedMark && TakesVoicedMark(full)) {
            result += QChar(Voiced(full));
            ++i;
        } else if (next == HalfSemiVoicedMark && TakesSemiVoicedMark(full)) {
            result += QChar(static_cast<char16_t>(full + 2));
            ++i;
        } else {
            result += QChar(full);
        }
    }
    return result;
}

} // namespace

QString ToFullWidth(const QString& Text)
{
    return toFullWidth(Text, true);
}

QString KanaToFullWidth(const QString& Text)
{
    return toFullWidth(Text, false);
}

QString ToHalfWidth(const QString& Text)
{
    QString result;
    result.reserve(Text.size());
    for (const QChar ch : Text) {
        const char16_t c = ch.unicode();
        if (c >= AsciiFirst + FullAsciiOffset && c <= AsciiLast + FullAsciiOffset) {
            result += QChar(static_cast<char16_t>(c - FullAsciiOffset));
            continue;
        }
        if (c == IdeographicSpace) {
            result += u' ';
            continue;
        }
        if (const char16_t half = HalfOf(c)) {
            result += QChar(half);
            continue;
        }
        const auto [plain, mark] = SplitVoiced(c);
        if (plain && HalfOf(plain)) {
            result += QChar(HalfOf(plain));
            result += QChar(mark);
            continue;
        }
        result += ch;
    }
    return result;
}

QString ToHiragana(const QString& Text)
{
    QString result = Text;
    for (QChar& ch : result) {
        const char16_t c = ch.unicode();
        if ((c >= u'ァ' && c <= u'ヶ') || c == u'ヽ' || c == u'ヾ')
            ch = QChar(static_cast<char16_t>(c - KanaOffset));
    }
    return result;
}

QString ToKatakana(const QString& Text)
{
    QString result = Text;
    for (QChar& ch : result) {
        const char16_t c = ch.unicode();
        if ((c >= u'ぁ' && c <= u'ゖ') || c == u'ゝ' || c == u'ゞ')
            ch = QChar(static_cast<char16_t>(c + KanaOffset));
    }
    return result;
}

} // namespace LocaleMapping
