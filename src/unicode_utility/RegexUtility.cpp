#include "RegexUtility.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace Utility::Common {

namespace {

struct CodeFree
{
    void operator()(pcre2_code_16* code) const { pcre2_code_free_16(code); }
};

struct MatchDataFree
{
    void operator()(pcre2_match_data_16* data) const { pcre2_match_data_free_16(data); }
};

struct CompiledPattern
{
    QString Pattern;
    uint32_t Options = 0;
    std::unique_ptr<pcre2_code_16, CodeFree> Code;
    std::unique_ptr<pcre2_match_data_16, MatchDataFree> MatchData;
    uint32_t CaptureCount = 0;
};

QString engineMessage(int errorCode)
{
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message_16(errorCode, buffer, std::size(buffer));
    return length < 0 ? QString::number(errorCode)
                      : QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), length);
}

uint32_t compileOptions(TRegExOptions options)
{
    // Subjects may hold lone surrogates; they simply never match instead of failing the match.
    uint32_t result = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options.testFlag(TRegExOption::roIgnoreCase))
        result |= PCRE2_CASELESS;
    if (options.testFlag(TRegExOption::roMultiLine))
        result |= PCRE2_MULTILINE;
    if (options.testFlag(TRegExOption::roExplicitCapture))
        result |= PCRE2_NO_AUTO_CAPTURE;
    if (options.testFlag(TRegExOption::roSingleLine))
        result |= PCRE2_DOTALL;
    if (options.testFlag(TRegExOption::roIgnorePatternSpace))
        result |= PCRE2_EXTENDED;
    return result;
}

std::unique_ptr<CompiledPattern> compile(const QString& pattern, uint32_t options)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code_16* code =
        pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
                         static_cast<PCRE2_SIZE>(pattern.size()), options, &errorCode, &errorOffset, nullptr);
    if (!code)
        throw ERegularExpressionError(QStringLiteral("正規表現 \"%1\" の %2 文字目に誤りがあります: %3")
                                          .arg(pattern)
                                          .arg(errorOffset)
                                          .arg(engineMessage(errorCode)));
    auto result = std::make_unique<CompiledPattern>();
    result->Pattern = pattern;
    result->Options = options;
    result->Code.reset(code);
    // Machine code pays off because callers use the same few expressions over and over; the
    // interpreter takes over where it cannot be made.
    pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE);
    pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &result->CaptureCount);
    result->MatchData.reset(pcre2_match_data_create_from_pattern_16(code, nullptr));
    if (!result->MatchData)
        throw ERegularExpressionError(QStringLiteral("正規表現のための記憶域を確保できません。"));
    return result;
}

// The most recently used expressions of this thread, newest last.
class PatternCache
{
public:
    CompiledPattern& Get(const QString& pattern, uint32_t options)
    {
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
            if ((*it)->Options == options && (*it)->Pattern == pattern) {
                std::rotate(it, it + 1, FEntries.end());
                return *FEntries.back();
            }
        }
        auto entry = compile(pattern, options);
        if (FEntries.size() >= Capacity)
            FEntries.erase(FEntries.begin());
        FEntries.push_back(std::move(entry));
        return *FEntries.back();
    }

private:
    static constexpr std::size_t Capacity = 32;
    std::vector<std::unique_ptr<CompiledPattern>> FEntries;
};

thread_local PatternCache Cache;

// The groups 0..n of the first match starting at or after from; empty when there is none. next
// receives where the search for the following match starts: after the match, and never where
// this one started.
std::vector<QString> firstMatch(const QString& s, const QString& regex, TRegExOptions options,
                                qsizetype from = 0, qsizetype* next = nullptr)
{
    CompiledPattern& pattern = Cache.Get(regex, compileOptions(options));
    const uint32_t matchOptions = options.testFlag(TRegExOption::roNotEmpty) ? PCRE2_NOTEMPTY : 0;
    const int rc = pcre2_match_16(pattern.Code.get(), reinterpret_cast<PCRE2_SPTR16>(s.utf16()),
                                  static_cast<PCRE2_SIZE>(s.size()), static_cast<PCRE2_SIZE>(from),
                                  matchOptions, pattern.MatchData.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH)
        return {};
    if (rc < 0)
        throw ERegularExpressionError(
            QStringLiteral("正規表現 \"%1\" の照合に失敗しました: %2").arg(regex, engineMessage(rc)));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(pattern.MatchData.get());
    if (next)
        *next = static_cast<qsizetype>(std::max(ovector[1], ovector[0] + 1));
    std::vector<QString> groups;
    groups.reserve(pattern.CaptureCount + 1);
    for (uint32_t i = 0; i <= pattern.CaptureCount; ++i) {
        const PCRE2_SIZE start = ovector[2 * i];
        const PCRE2_SIZE end = ovector[2 * i + 1];
        // An unset group, or one that \K turned inside out, has no text.
        if (start == PCRE2_UNSET || end < start)
            groups.emplace_back();
        else
            groups.push_back(s.mid(static_cast<qsizetype>(start), static_cast<qsizetype>(end - start)));
    }
    return groups;
}

} // namespace

bool TRegexUtility::IsMatch(const QString& S, const QString& Regex, TRegExOptions Options)
{
    return !firstMatch(S, Regex, Options).empty();
}

void TRegexUtility::Compile(const QString& Regex, TRegExOptions Options)
{
    Cache.Get(Regex, compileOptions(Options));
}

QString TRegexUtility::GetRegexText(const QString& S, const QString& Regex, TRegExOptions Options)
{
    if (S.isEmpty() || Regex.isEmpty())
        return {};
    const std::vector<QString> groups = firstMatch(S, Regex, Options);
    return groups.size() > 1 ? groups[1] : QString();
}

TStringDynArray TRegexUtility::GetRegexTextList(const QString& S, const QString& Regex)
{
    if (S.isEmpty() || Regex.isEmpty())
        return {};
    const std::vector<QString> groups = firstMatch(S, Regex, {});
    if (groups.empty())
        return {};
    return TStringDynArray(groups.begin() + 1, groups.end());
}

QString TRegexUtility::GetRegexTextFrom(const QString& S, const QString& Regex, qsizetype& From)
{
    if (From < 0)
        From = 0;
    if (From >= S.size() || Regex.isEmpty()) {
        From = S.size();
        return {};
    }
    qsizetype next = 0;
    const std::vector<QString> groups = firstMatch(S, Regex, {}, From, &next);
    if (groups.empty()) {
        From = S.size();
        return {};
    }
    From = next;
    return groups.size() > 1 ? groups[1] : QString();
}

} // namespace Utility::Common
