#include "TRankingRss.h"

#include <pugixml.hpp>

TXMLrssType GetRssBinding(std::shared_ptr<TXMLDocument> Document)
{
    if (!Document)
        return TXMLrssType();
    pugi::xml_node_struct* root = Document->DocumentElement();
    if (!root)
        root = Document->CreateDocumentElement("rss");
    const TXMLNode element(Document, root);
    if (element.NodeName() != QLatin1String("rss") || !element.NamespaceURI().isEmpty())
        return TXMLrssType();
    return TXMLrssType(std::move(Document), root);
}
