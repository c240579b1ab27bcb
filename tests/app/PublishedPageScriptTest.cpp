// A shop's published page made from hostile feed values, loaded as a visitor would load it: in the
// real browser view (offscreen), in EUC-JP as the HTML step writes it. A real HTTP server on
// 127.0.0.1 stands for the sites the values would send the page to or load from.
#include "HttpTestServer.h"
#include "PageProducer.h"
#include "THtmlMaker.h"
#include "TestEnv.h"
#include "UtilityCommon.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEngineView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Script that would run adds its case's mark to the page's title.
QString Run(int mark)
{
    return u"document.title+=/_c%1/.source"_s.arg(mark);
}

struct HostileItem
{
    QString Title;
    QString Genre;
    QString ItemName = u"品名"_s;
};

// Values that run script, alone or as a pair of values one after the other in the page.
std::vector<std::vector<HostileItem>> HostileCases(const QString& evil)
{
    std::vector<std::vector<HostileItem>> cases = {
        // A comment opened by the title, closed inside the genre where its own reading sees no markup.
        {{u"<!--"_s, u"<textarea>--><img src=x onerror=%1></textarea>"_s.arg(Run(1))}},
        {{u"<!--"_s, u"<svg><![CDATA[--><img src=x onerror=%1>]]></svg>"_s.arg(Run(2))}},
        {{u"<!--"_s, u"--><img src=x onerror=%1>"_s.arg(Run(3))}},
        {{u"<!--"_s, u"<p title=\"--><img src=x onerror=%1>\">"_s.arg(Run(4))}},
        // ... or in the next item's title.
        {{u"題名<!--"_s, u"ジャンル"_s},
         {u"<textarea>--><img src=x onerror=%1></textarea>"_s.arg(Run(5)), u"ジャンル"_s}},
        // Unfinished CDATA section, tag and quoted attributes.
        {{u"<svg><![CDATA["_s, u"<p title=\"]]><img src=x onerror=%1>\">"_s.arg(Run(6))}},
        {{u"<svg><![CDATA[x"_s, u"]]><img src=x onerror=%1>"_s.arg(Run(7))}},
        {{u"<img src=x alt="_s, u"x onerror=%1 "_s.arg(Run(8))}},
        {{u"<b title=\""_s, u"\" onmouseover=%1 x=\""_s.arg(Run(9))}},
        {{u"<b title='x"_s, u"' autofocus tabindex=1 onfocus=%1 x='"_s.arg(Run(10))}},
        // Inline SVG: its title holds markup, and an animation's list of addresses.
        {{u"<svg>"_s, u"<title><img src=x onerror=%1 "_s.arg(Run(11))}},
        {{u"<svg><a><animate attributeName=href values=\"x/;javascript:%1\" begin=0s "
          u"dur=1s fill=freeze /><text y=20>押す</text></a></svg>"_s.arg(Run(12)),
          u"<svg><set attributeName=href to=\"&#106;avascript:%1\"/></svg>"_s.arg(Run(13))}},
        // Tags the value's own parse drops, where the page keeps them.
        {{u"<table><tr>"_s, u"<td onmouseover=%1>x</td></tr></table>"_s.arg(Run(14))}},
        {{u"<select><img src=x onerror=%1></select>"_s.arg(Run(15)), u"ジャンル"_s}},
        // Elements that send the page elsewhere or load from elsewhere.
        {{u"<meta http-equiv=\"refresh\" content=\"0;url=%1/refresh\">"_s.arg(evil),
          u"<base href=\"%1/base/\">"_s.arg(evil)},
         {u"<link rel=\"stylesheet\" href=\"%1/link.css\">"_s.arg(evil), u"ジャンル"_s}},
        // A plain quote in the name, which the default template puts in alt="...".
        {{u"題名"_s, u"ジャンル"_s, u"16\" モニター"_s}},
        {{u"題名"_s, u"ジャンル"_s, u"a\" onmouseover=%1 b=\""_s.arg(Run(16))}},
        {{u"<a href=\"java&#x09;script:%1\">x</a>"_s.arg(Run(17)),
          u"<details open ontoggle=%1>"_s.arg(Run(18))}},
        // The page goes out in EUC-JP: a character it lacks is written "?", a dash "-", a lone
        // surrogate not at all; "<?" opens a bogus comment up to the next ">", "--" ends a comment.
        {{u"<\U0001F600<!--x><img src=x onerror=%1>-->"_s.arg(Run(40)), u"ジャンル"_s}},
        {{u"<%2img src=x onerror=%1>"_s.arg(Run(41), QString(QChar(0xD800))), u"ジャンル"_s}},
        {{u"<!-- \u2013-><img src=x onerror=%1> -->"_s.arg(Run(42)), u"ジャンル"_s}},
    };
    // Each raw-text element hiding the end of a comment the title opened.
    int mark = 20;
    for (const QString& element : {u"textarea"_s, u"title"_s, u"xmp"_s, u"noembed"_s, u"noframes"_s,
                                   u"noscript"_s, u"style"_s, u"iframe"_s, u"script"_s, u"plaintext"_s}) {
        cases.push_back({{u"<!--"_s, u"<%1>--><img src=x onerror=%2></%1>"_s.arg(element, Run(mark++))}});
    }
    return cases;
}

// The items of the cases in turn, each case followed by an item whose title marks where it ends.
std::vector<TItem> ItemsOf(const std::vector<std::vector<HostileItem>>& cases)
{
    std::vector<TItem> items;
    int rank = 0;
    const auto add = [&](const HostileItem& value) {
        TItem item;
        item.Rank = ++rank;
        item.Title = value.Title;
        item.Genre = value.Genre;
        item.ItemName = value.ItemName;
        item.Link = u"item/"_s + QString::number(rank);
        item.Image64Url = u"x"_s;
        item.WebUrl = u"ranking/"_s;
        items.push_back(item);
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (const HostileItem& value : cases[i])
            add(value);
        add({u"区切り%1"_s.arg(i), u"ジャンル"_s});
    }
    return items;
}

// The page as it would be without any sanitising: values put in as they are.
QString RawPage(const std::vector<TItem>& items)
{
    THtmlMaker maker;
    QString page = maker.MakeHead(DefaultHtmlHead()) + u"\r\n"_s;
    for (const TItem& item : items) {
        page += TPageProducer::Expand(TPageProducer::NormalizeLines(DefaultHtmlItem()),
                                      [&](const QString&, const TTagParams& params) {
                                          const QString param = params.Values(u"param").toLower();
                                          if (param == u"rank"_s)
                                              return QString::number(item.Rank);
                                          if (param == u"title"_s)
                                              return item.Title;
                                          if (param == u"genre"_s)
                                              return item.Genre;
                                          if (param == u"itemname"_s)
                                              return item.ItemName;
                                          if (param == u"link"_s)
                                              return item.Link;
                                          if (param == u"image64url"_s)
                                              return item.Image64Url;
                                          return QString();
                                      }) +
                u"\r\n"_s;
    }
    return page + u"\r\n"_s + maker.MakeTail(DefaultHtmlTail()) + u"\r\n"_s;
}

// What the loaded page holds: its title, any event attribute or script address left in it, the
// elements that run or load, the item marks that stand as visible text, the items' alt texts.
const QString Inspect = uR"(JSON.stringify((function () {
  var found = { title: document.title, url: location.href, bad: [], counts: {}, marks: [], alts: [] };
  var address = /^(href|xlink:href|src|action|formaction|data|codebase|background|poster|cite|lowsrc|dynsrc|longdesc|usemap|ping|manifest|icon|to|from|values|by|srcset|imagesrcset)$/i;
  var script = /^[\u0000-\u0020]*(javascript|vbscript|data):/i;
  var all = document.getElementsByTagName('*');
  for (var i = 0; i < all.length; i++) {
    var attributes = all[i].attributes;
    for (var j = 0; j < attributes.length; j++) {
      var a = attributes[j];
      if (/^on/i.test(a.name)) { found.bad.push(all[i].tagName + ' ' + a.name + '=' + a.value); continue; }
      if (!address.test(a.name)) continue;
      var entries = a.name === 'values' ? a.value.split(';') : /srcset$/i.test(a.name) ? a.value.split(',') : [a.value];
      for (var k = 0; k < entries.length; k++)
        if (script.test(entries[k].replace(/[\t\n\r]/g, ''))) found.bad.push(all[i].tagName + ' ' + a.name + '=' + a.value);
    }
  }
  ['script', 'meta', 'base', 'link', 'iframe', 'object', 'embed', 'form', 'style', 'noscript'].forEach(function (t) {
    found.counts[t] = document.getElementsByTagName(t).length;
  });
  var hidden = /^(TEXTAREA|TITLE|XMP|NOEMBED|NOFRAMES|PLAINTEXT|STYLE|SCRIPT|NOSCRIPT|IFRAME)$/;
  var walker = document.createTreeWalker(document.documentElement, NodeFilter.SHOW_TEXT);
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    var visible = true;
    for (var p = node.parentNode; p && p.tagName; p = p.parentNode) if (hidden.test(p.tagName.toUpperCase())) visible = false;
    var m, re = /区切り(\d+)/g;
    while (visible && (m = re.exec(node.data))) found.marks.push(Number(m[1]));
  }
  var images = document.querySelectorAll('img.item');
  for (var n = 0; n < images.length; n++) found.alts.push(images[n].getAttribute('alt'));
  return found;
})()))"_s;

class PublishedPageScriptTest : public TempHomeTest
{
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        View = std::make_unique<QWebEngineView>();
        View->resize(1000, 800);
        View->show();
    }
    void TearDown() override
    {
        View.reset();
        TempHomeTest::TearDown();
    }

    // Loads the page in EUC-JP, as the HTML step writes it, lets timed handlers run and reads what
    // the page holds. Its own addresses lead nowhere, so that every picture fails at once.
    QJsonObject Load(const QString& page)
    {
        const QByteArray bytes = Utility::Common::TStringUtils::UnicodeToAnsi(page, 20932).Bytes;
        std::optional<bool> loaded;
        const QMetaObject::Connection connection =
            QObject::connect(View.get(), &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
        View->setContent(bytes, u"text/html"_s, QUrl(u"about:blank"_s));
        const bool finished = QTest::qWaitFor([&] { return loaded.has_value(); }, 30000);
        QObject::disconnect(connection);
        EXPECT_TRUE(finished && *loaded);
        QTest::qWait(800);
        std::optional<QString> json;
        View->page()->runJavaScript(Inspect, [&](const QVariant& result) { json = result.toString(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return json.has_value(); }, 30000));
        return QJsonDocument::fromJson(json.value_or(QString()).toUtf8()).object();
    }

    static std::vector<int> Marks(const QJsonObject& found)
    {
        std::vector<int> marks;
        for (const QJsonValue& mark : found[u"marks"_s].toArray())
            marks.push_back(mark.toInt());
        return marks;
    }

    HttpTestServer Server;
    std::unique_ptr<QWebEngineView> View;
};

} // namespace

TEST_F(PublishedPageScriptTest, HostileValuesRunNoScriptInThePublishedPage)
{
    const QString evil = Server.Url("/evil");
    const std::vector<std::vector<HostileItem>> cases = HostileCases(evil);
    const std::vector<TItem> items = ItemsOf(cases);

    // The same values put in as they are do run, so the page below is a real test.
    const std::vector<std::vector<HostileItem>> live = {cases[0], cases[11], cases[12]};
    const QJsonObject raw = Load(RawPage(ItemsOf(live)));
    EXPECT_TRUE(raw[u"title"_s].toString().contains(u"_c1"_s)) << raw[u"title"_s].toString().toStdString();
    EXPECT_GE(raw[u"bad"_s].toArray().size(), 2);

    THtmlMaker maker;
    const QString page =
        StringListText(maker.Make(DefaultHtmlHead(), DefaultHtmlItem(), DefaultHtmlTail(), items));
    EXPECT_EQ(maker.PageValues(), TPageValues::Sanitised);
    const QJsonObject found = Load(page);
    EXPECT_EQ(found[u"title"_s].toString(), u"Ravelstone"_s);
    EXPECT_EQ(found[u"url"_s].toString(), u"about:blank"_s) << "no refresh";
    EXPECT_TRUE(found[u"bad"_s].toArray().isEmpty())
        << QJsonDocument(found[u"bad"_s].toArray()).toJson().toStdString();
    const QJsonObject counts = found[u"counts"_s].toObject();
    for (const QString& element : counts.keys()) {
        const int templates = element == u"meta"_s ? 2 : element == u"style"_s ? 1 : 0;
        EXPECT_EQ(counts[element].toInt(), templates) << element.toStdString();
    }
    EXPECT_EQ(Server.RequestCount("/evil/refresh"), 0);
    EXPECT_EQ(Server.RequestCount("/evil/link.css"), 0);
    for (int rank = 1; rank <= static_cast<int>(items.size()); ++rank)
        EXPECT_EQ(Server.RequestCount("/evil/base/rank_" + std::to_string(rank) + ".gif"), 0);
    // Nothing a value left open took in the items after it.
    std::vector<int> expected(cases.size());
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(Marks(found), expected);
    EXPECT_TRUE(found[u"alts"_s].toArray().contains(u"16\" モニター"_s));
}

// A user's template that runs script of its own with a value in it (a click counter, say): the
// page holds the template's handler either way, so only the value's writing keeps it the template's.
// The same for a document of its own in srcdoc, and for script in SVG, which reads references.
TEST_F(PublishedPageScriptTest, ValuesInTheTemplatesOwnScriptStayText)
{
    const QString itemTemplate =
        u"<a id=\"q<#p param=\"rank\">\" onclick=\"window.got='<#p param=\"title\">'\">x</a>"
        u"<a id=\"u<#p param=\"rank\">\" onclick=window.got='<#p param=\"title\">'>y</a>"
        u"<a id=\"j<#p param=\"rank\">\" "
        u"href=\"javascript:void(window.got='<#p param=\"title\">')\">z</a>"
        u"<iframe srcdoc=\"<#p param=\"title\">\"></iframe>"
        u"<svg><script>window.got='<#p param=\"title\">'</script></svg>"_s;
    // Joined at run time: the value's own text never reads "XY".
    const QStringList titles = {
        u"');window.hit='X'+'Y';void 0;//"_s, u"&#39;);window.hit='X'+'Y';void 0;//"_s,
        u"\u00A5');window.hit='X'+'Y';void 0;//"_s,
        u"&lt;img src=x onerror=&quot;parent.hit='X'+'Y'&quot;&gt;"_s, u"';window.hit='X'+'Y';//"_s};
    std::vector<TItem> items;
    for (const QString& title : titles) {
        TItem item;
        item.Rank = static_cast<int>(items.size()) + 1;
        item.Title = title;
        items.push_back(item);
    }
    THtmlMaker maker;
    const QString page =
        StringListText(maker.Make(u"<html><body>"_s, itemTemplate, u"</body></html>"_s, items));
    Load(page);
    const auto run = [&](const QString& script) {
        std::optional<QString> result;
        View->page()->runJavaScript(script, [&](const QVariant& value) { result = value.toString(); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
        return result.value_or(QString());
    };
    for (int rank = 1; rank <= static_cast<int>(items.size()); ++rank) {
        for (const QString& id : {u"q"_s, u"u"_s, u"j"_s}) {
            run(u"window.got=null;document.getElementById('%1%2').click()"_s.arg(id).arg(rank));
            QTest::qWait(100);
            const QString got = run(u"String(window.got)"_s);
            EXPECT_EQ(got, QString(titles[rank - 1]).replace(QChar(0xA5), QChar(u'\\')))
                << id.toStdString() << rank;
        }
    }
    EXPECT_EQ(run(u"String(window.hit)"_s), u"undefined"_s);
}
