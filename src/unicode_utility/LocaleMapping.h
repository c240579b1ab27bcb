#pragma once
// Japanese text mappings in place of the Windows locale mapping: full-width and half-width forms,
// hiragana and katakana.
#include <QString>

namespace LocaleMapping {

// ASCII and the space to their full-width forms; half-width katakana and Japanese punctuation to
// full-width, a following half-width voiced or semi-voiced mark joined to its kana where a joined
// letter exists.
QString ToFullWidth(const QString& Text);
// The same for half-width katakana and punctuation only; ASCII and the space stay.
QString KanaToFullWidth(const QString& Text);
// The reverse; a voiced katakana becomes its half-width letter and mark.
QString ToHalfWidth(const QString& Text);
// Only letters that exist in both scripts change (ヷ, for one, stays); half-width katakana stay.
QString ToHiragana(const QString& Text);
QString ToKatakana(const QString& Text);

} // namespace LocaleMapping
