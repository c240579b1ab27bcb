#pragma once
// What a walk over UTF-16 text must do with each unit, one byte per BMP unit, so that finding the
// next unit that needs any work costs one table load per unit and no branch per unit. The
// mapping fixes and the converters' own corrections each keep such a table.
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class TUnitMap
{
public:
    enum Action : quint8 {
        Keep = 0,
        Replace,       // by the unit Replaced gives
        End,           // the text ends here (U+0000 before encoding)
        Surrogate,     // half of a pair: mapped by code point, dropped when unpaired
        CombiningMark, // composes with the unit before it
    };

    Action At(char16_t c) const { return Action(FActions[c]); }
    void Set(char16_t c, Action action) { FActions[c] = action; }

    // Replaces From by To; a later pair for the same From wins.
    void SetReplacement(char16_t From, char16_t To)
    {
        FActions[From] = From == To ? Keep : Replace;
        for (auto& pair : FReplacements) {
            if (pair.first == From) {
                pair.second = To;
                return;
            }
        }
        FReplacements.emplace_back(From, To);
    }

    char16_t Replaced(char16_t c) const
    {
        for (const auto& pair : FReplacements) {
            if (pair.first == c)
                return pair.second;
        }
        return c;
    }

    // When the marked units lie in at most three short ranges (the decoding fix's do), eight units
    // at a time are first tested against the ranges. Call after the last Set.
    void UseRangeFilter()
    {
        std::vector<char16_t> marked;
        for (int c = 0; c < 65536; ++c) {
            if (FActions[c] != Keep)
                marked.push_back(char16_t(c));
        }
        if (marked.empty())
            return;
        // Split at the two widest gaps between marked units.
        std::vector<std::size_t> gaps;
        for (std::size_t i = 1; i < marked.size(); ++i)
            gaps.push_back(i);
        std::sort(gaps.begin(), gaps.end(), [&](std::size_t a, std::size_t b) {
            return marked[a] - marked[a - 1] > marked[b] - marked[b - 1];
        });
        gaps.resize(std::min<std::size_t>(gaps.size(), FRanges.size() - 1));
        std::sort(gaps.begin(), gaps.end());
        std::size_t first = 0;
        int count = 0;
        int covered = 0;
        for (std::size_t i = 0; i <= gaps.size(); ++i) {
            const std::size_t last = i < gaps.size() ? gaps[i] - 1 : marked.size() - 1;
            FRanges[count++] = {marked[first], char16_t(marked[last] - marked[first])};
            covered += marked[last] - marked[first] + 1;
            first = last + 1;
        }
        for (int i = count; i < int(FRanges.size()); ++i)
            FRanges[i] = FRanges[0];
        // Wide ranges would send most text to the exact test anyway.
        FRangeFilter = covered <= 2048;
    }

    // The first index from From on whose unit needs work; N when there is none.
    qsizetype FindMarked(const char16_t* s, qsizetype From, qsizetype N) const
    {
        const quint8* a = FActions.data();
        qsizetype i = From;
        for (;;) {
            i = skipToCandidateGroup(s, i, N);
            // The group of eight the quick test stopped at (or the last, shorter one), unit by unit.
            const qsizetype groupEnd = std::min(i + 8, N);
            for (; i < groupEnd; ++i) {
                if (a[s[i]] != Keep)
                    return i;
            }
            if (i >= N)
                return N;
        }
    }

private:
    struct Range
    {
        char16_t Low;
        char16_t Span; // last unit minus Low
    };

    // The first index of a group of eight that may hold a marked unit, or of the last, shorter
    // group.
    qsizetype skipToCandidateGroup(const char16_t* s, qsizetype i, qsizetype n) const
    {
#if defined(__SSE2__)
        if (FRangeFilter)
            return skipOutsideRanges(s, i, n);
#endif
        const quint8* a = FActions.data();
        // Eight loads OR-ed together: one branch per eight units, well predicted in plain text.
        for (; i + 8 <= n; i += 8) {
            if ((a[s[i]] | a[s[i + 1]] | a[s[i + 2]] | a[s[i + 3]] | a[s[i + 4]] | a[s[i + 5]] | a[s[i + 6]] |
                 a[s[i + 7]]) != 0)
                break;
        }
        return i;
    }

#if defined(__SSE2__)
    // Like skipToCandidateGroup, testing eight units at a time against the ranges (a unit in a
    // range need not be marked).
    qsizetype skipOutsideRanges(const char16_t* s, qsizetype i, qsizetype n) const
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i low[3], span[3];
        for (int r = 0; r < 3; ++r) {
            low[r] = _mm_set1_epi16(short(FRanges[r].Low));
            span[r] = _mm_set1_epi16(short(FRanges[r].Span));
        }
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            // c - Low, saturated minus Span, is 0 exactly for c in [Low, Low + Span].
            __m128i hit = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, low[0]), span[0]), zero);
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, low[1]), span[1]), zero));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, low[2]), span[2]), zero));
            if (_mm_movemask_epi8(hit) != 0)
                return i;
        }
        return i;
    }
#endif

    std::array<quint8, 65536> FActions{};
    std::array<Range, 3> FRanges{};
    bool FRangeFilter = false;
    std::vector<std::pair<char16_t, char16_t>> FReplacements;
};
