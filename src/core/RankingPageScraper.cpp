#include "RankingPageScraper.h"

#include "DownloadText.h"
#include "Exceptions.h"
#include "RegexUtility.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;
using Utility::Common::TRegexUtility;

namespace {

// The site answers a page it does not have with a redirect to its "not found" page.
const QString NotFoundPage = u"404.htm"_s;

const QString TitlePattern = u"<title>([^<]+)</title>"_s;
// The feed link sits on the line after the right-aligned block, indented by one tab.
const QString RssLinkPattern = u"<div align=\"right\">\n\t<a href=\"([^\"]+)\""_s;

} // namespace

TUrlChecker::TUrlChecker(QString Address, const Net::TransferLimits& Limits)
    : FHttp(Limits), FAddress(std::move(Address))
{
}

void TUrlChecker::Check()
{
    try {
        const Net::HttpResponse response = FHttp.Get(FAddress);
        if (response.IsRedirect()) {
            // A redirect without a target has nowhere to lead.
            const QString target = response.Location();
            if (target.isEmpty())
                throw Net::EHttpProtocolError(response.StatusLine, response.StatusCode);
            bool handled = false;
            HttpRedirect(target, handled);
            if (!handled)
                throw Net::EHttpProtocolError(response.StatusLine, response.StatusCode);
        } else {
            response.EnsureSuccess();
        }
        if (FLocation.isEmpty())
            FLocation = FAddress;
        FDone = true;
    } catch (const std::exception&) {
        // Any failure of the request only means that the address did not pass.
    }
}

void TUrlChecker::HttpRedirect(const QString& Target, bool& Handled)
{
    if (Target.contains(NotFoundPage)) {
        Handled = false;
        FLocation.clear();
        return;
    }
    Handled = true;
    FLocation = Target;
}

bool CheckUrl(const QString& Address, QString& FinalAddress, const Net::TransferLimits& Limits)
{
    TUrlChecker checker(Address, Limits);
    checker.Check();
    FinalAddress = checker.Done() ? checker.Location() : QString();
    return checker.Done();
}

TRss MakeRssFromPage(const QString& Address, const QString& RankingSite, const Net::TransferLimits& Limits)
{
    const QString text = DownloadText(Address, Limits);
    const TTimerSchedule schedule(TTimerSchedule::Weekly, 3, 7, 0, TTimerSchedule::NeverFetched());
    return TRss(-1, ExtractPageTitle(text), Address, ExtractRssUrl(text, RankingSite), schedule);
}

QString ExtractPageTitle(const QString& Text)
{
    return TRegexUtility::GetRegexText(Text, TitlePattern);
}

QString ExtractRssUrl(const QString& Text, const QString& RankingSite)
{
    const QString path = TRegexUtility::GetRegexText(Text, RssLinkPattern);
    if (path.isEmpty())
        return {};
    return RankingSite + path;
}
