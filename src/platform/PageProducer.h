#pragma once
// Expands <#Name Param=Value ...> tags in a template through a handler; everything else is copied
// unchanged. The tag name is an ASCII identifier; parameters are split at blanks outside double
// quotes, quotes around a value are removed and the value is URL-decoded. Anything that is not a
// well-formed tag (a "<#" without its ">", an unterminated quote, a bad name) is copied as it is.
#include <QString>
#include <QStringView>
#include <functional>
#include <utility>
#include <vector>

// The parameters of one tag in the order written.
class TTagParams
{
public:
    void Add(QString Name, QString Value) { FItems.emplace_back(std::move(Name), std::move(Value)); }
    int Count() const { return static_cast<int>(FItems.size()); }
    const QString& Names(int Index) const { return FItems[static_cast<std::size_t>(Index)].first; }
    const QString& ValueFromIndex(int Index) const { return FItems[static_cast<std::size_t>(Index)].second; }
    // The value of the first parameter of that name, compared without regard to case; empty when absent.
    QString Values(QStringView Name) const;
    bool Contains(QStringView Name) const;

private:
    std::vector<std::pair<QString, QString>> FItems;
};

// Returns the text that replaces the tag; the tag name is passed as written.
using THTMLTagEvent = std::function<QString(const QString& TagString, const TTagParams& TagParams)>;

class TPageProducer
{
public:
    // Lines end at CR LF, a lone CR or a lone LF, a NUL ends the text; the document keeps every line
    // with CR LF after it, the last one included.
    void SetHTMLDoc(QStringView Text);
    const QString& HTMLDoc() const { return FHTMLDoc; }

    // Without a handler every tag becomes the empty text.
    THTMLTagEvent OnHTMLTag;

    // The document with its tags replaced.
    QString Content() const;

    // The line handling of SetHTMLDoc on its own.
    static QString NormalizeLines(QStringView Text);
    // The tag expansion on its own, over any text.
    static QString Expand(QStringView Text, const THTMLTagEvent& OnTag);
    // "+" becomes a blank and %XX escapes are read as UTF-8 bytes; a malformed escape stays as written.
    static QString UrlDecode(QStringView Value);

private:
    QString FHTMLDoc;
};
