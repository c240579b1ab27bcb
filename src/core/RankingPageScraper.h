#pragma once
// Reads a ranking page's name and feed address out of the page itself, after a check of the
// page's address that notices a redirect.
#include "HttpClient.h"
#include "TRss.h"
#include "TransferLimits.h"

#include <QString>

// Checks one address with one request. A redirect is not followed: its target, as the server
// wrote it, becomes the final address, unless it points at a "404.htm" page.
class TUrlChecker
{
public:
    explicit TUrlChecker(QString Address, const Net::TransferLimits& Limits = {});

    // Never throws for network or HTTP problems; they leave Done() false.
    void Check();
    // Refuses (Handled false) a target that names a "404.htm" page and accepts any other.
    void HttpRedirect(const QString& Target, bool& Handled);

    bool Done() const { return FDone; }
    const QString& Location() const { return FLocation; }

private:
    Net::HttpClient FHttp;
    bool FDone = false;
    QString FAddress;
    QString FLocation;
};

// True and the final address (the address itself, or a redirect's target) when the request
// succeeded; false and the empty text otherwise.
bool CheckUrl(const QString& Address, QString& FinalAddress, const Net::TransferLimits& Limits = {});

// Downloads the page and builds a page record not stored yet, on the weekly Wednesday 07:00
// schedule, never fetched. Download errors reach the caller; a missing title or feed link leaves
// that field empty.
TRss MakeRssFromPage(const QString& Address, const QString& RankingSite = DefaultRankingHost,
                     const Net::TransferLimits& Limits = {});
// The text of the first non-empty <title> element as it stands; empty when there is none.
QString ExtractPageTitle(const QString& Text);
// The ranking site followed by the path of the page's feed link; empty when the page has none.
QString ExtractRssUrl(const QString& Text, const QString& RankingSite = DefaultRankingHost);
