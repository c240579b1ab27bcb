#pragma once
// The typed view of a ranking feed: one class per kind of element, each reading its children
// by name from the parsed document at the moment of the call. Views are cheap handles that
// share ownership of the document, so they stay valid however long they are kept.
//
// A child view is the empty reference when its element lies in a namespace; text and integer
// readers read such elements as usual. A missing child element is created empty on first
// access through a child reader; text readers read a missing element as the empty text and
// integer readers fail on it.
#include "XmlDocument.h"

#include <QString>
#include <memory>

class TXMLimageType : public TXMLNode
{
public:
    using TXMLNode::TXMLNode;

    QString Get_url() const { return ChildText("url"); }
    QString Get_title() const { return ChildText("title"); }
    QString Get_link() const { return ChildText("link"); }
    void Set_url(const QString& Value) { SetChildText("url", Value); }
    void Set_title(const QString& Value) { SetChildText("title", Value); }
    void Set_link(const QString& Value) { SetChildText("link", Value); }
};

class TXMLgenreType : public TXMLNode
{
public:
    using TXMLNode::TXMLNode;

    QString Get_title() const { return ChildText("title"); }
    QString Get_color() const { return ChildText("color"); }
    QString Get_d2id() const { return ChildText("d2id"); }
    QString Get_link() const { return ChildText("link"); }
    void Set_title(const QString& Value) { SetChildText("title", Value); }
    void Set_color(const QString& Value) { SetChildText("color", Value); }
    void Set_d2id(const QString& Value) { SetChildText("d2id", Value); }
    void Set_link(const QString& Value) { SetChildText("link", Value); }
};

class TXMLpreranksType : public TXMLNode
{
public:
    using TXMLNode::TXMLNode;

    QString Get_rank() const { return ChildText("rank"); }
    void Set_rank(const QString& Value) { SetChildText("rank", Value); }
};

// The guid's own text is read with Text().
class TXMLguidType : public TXMLNode
{
public:
    using TXMLNode::TXMLNode;

    QString Get_isPermaLink() const { return GetAttribute("isPermaLink"); }
    void Set_isPermaLink(const QString& Value) { SetAttribute("isPermaLink", Value); }
};

class TXMLitemType : public TXMLNode
{
public:
    using TXMLNode::TXMLNode;

    QString Get_title() const { return ChildText("title"); }
    QString Get_itemname() const { return ChildText("itemname"); }
    QString Get_link() const { return ChildText("link"); }
    qint32 Get_rank() const { return ChildInteger("rank"); }
    TXMLpreranksType Get_preranks() const { return ChildView<TXMLpreranksType>("preranks"); }
    qint32 Get_price() const { return ChildInteger("price"); }
    QString Get_image64url() const { return ChildText("image64url"); }
    QString Get_image128url() const { return ChildText("image128url"); }
    QString Get_shopname() const { return ChildText("shopname"); }
    QString Get_shopurl() const { return ChildText("shopurl"); }
    QString Get_reviewurl() const { return ChildText("reviewurl"); }
    QString Get_description() const { return ChildText("description"); }
    TXMLguidType Get_guid() const { return ChildView<TXMLguidType>("guid"); }
    qint32 Get_reviewnum() const { return ChildInteger("reviewnum"); }
    // A decimal text, converted by the reader.
    QString Get_reviewave() const { return ChildText("reviewave"); }
    qint32 Get_asurakuflg() const { return ChildInteger("asurakuflg"); }
    QString Get_mobileurl() const { return ChildText("mobileurl"); }
    QString Get_genreid() const { return ChildText("genreid"); }
    qint32 Get_servicetype() const { return ChildInteger("servicetype"); }

    void Set_title(const QString& Value) { SetChildText("title", Value); }
    void Set_itemname(const QString& Value) { SetChildText("itemname", Value); }
    void Set_link(const QString& Value) { SetChildText("link", Value); }
    void Set_rank(qint32 Value) { SetChildInteger("rank", Value); }
    void Set_price(qint32 Value) { SetChildInteger("price", Value); }
    void Set_image64url(const QString& Value) { SetChildText("image64url", Value); }
    void Set_image128url(const QString& Value) { SetChildText("image128url", Value); }
    void Set_shopname(const QString& Value) { SetChildText("shopname", Value); }
    void Set_shopurl(const QString& Value) { SetChildText("shopurl", Value); }
    void Set_reviewurl(const QString& Value) { SetChildText("reviewurl", Value); }
    void Set_description(const QString& Value) { SetChildText("description", Value); }
    void Set_reviewnum(qint32 Value) { SetChildInteger("reviewnum", Value); }
    void Set_reviewave(const QString& Value) { SetChildText("reviewave", Value); }
    void Set_asurakuflg(qint32 Value) { SetChildInteger("asurakuflg", Value); }
    void Set_mobileurl(const QString& Value) { SetChildText("mobileurl", Value); }
    void Set_genreid(const QString& Value) { SetChildText("genreid", Value); }
    void Set_servicetype(qint32 Value) { SetChildInteger("servicetype", Value); }
};

// The item elements of one channel, by position.
class TXMLitemTypeList : public TXMLNodeCollection
{
public:
    TXMLitemTypeList() = default;
    TXMLitemTypeList(std::shared_ptr<TXMLDocument> Document, pugi::xml_node_struct* Channel)
        : TXMLNodeCollection(std::move(Document), Channel, "item")
    {
    }

    TXMLitemType Add() { return TXMLitemType(Document(), InsertItem(-1)); }
    TXMLitemType Insert(int Index) { return TXMLitemType(Document(), InsertItem(Index)); }
    // EListError outside 0 .. Count() - 1.
    TXMLitemType Get_item(int Index) const { return TXMLitemType(Document(), ItemAt(Index)); }
};

class TXMLchannelType : public TXMLNode
{
public:
    TXMLchannelType() = default;
    TXMLchannelType(std::shared_ptr<TXMLDocument> Document, pugi::xml_node_struct* Node)
        : TXMLNode(Document, Node), FItem(Document, Node)
    {
    }

    QString Get_title() const { return ChildText("title"); }
    QString Get_link() const { return ChildText("link"); }
    QString Get_description() const { return ChildText("description"); }
    QString Get_copyright() const { return ChildText("copyright"); }
    QString Get_language() const { return ChildText("language"); }
    QString Get_lastBuildDate() const { return ChildText("lastBuildDate"); }
    QString Get_deliveryDate() const { return ChildText("deliveryDate"); }
    QString Get_calcStartDate() const { return ChildText("calcStartDate"); }
    QString Get_calcEndDate() const { return ChildText("calcEndDate"); }
    TXMLimageType Get_image() const { return ChildView<TXMLimageType>("image"); }
    TXMLgenreType Get_genre() const { return ChildView<TXMLgenreType>("genre"); }
    TXMLitemTypeList Get_item() const { return FItem; }

    void Set_title(const QString& Value) { SetChildText("title", Value); }
    void Set_link(const QString& Value) { SetChildText("link", Value); }
    void Set_description(const QString& Value) { SetChildText("description", Value); }
    void Set_copyright(const QString& Value) { SetChildText("copyright", Value); }
    void Set_language(const QString& Value) { SetChildText("language", Value); }
    void Set_lastBuildDate(const QString& Value) { SetChildText("lastBuildDate", Value); }
    void Set_deliveryDate(const QString& Value) { SetChildText("deliveryDate", Value); }
    void Set_calcStartDate(const QString& Value) { SetChildText("calcStartDate", Value); }
    void Set_calcEndDate(const QString& Value) { SetChildText("calcEndDate", Value); }

private:
    TXMLitemTypeList FItem;
};

class TXMLrssType : public TXMLNode
{
public:
    using TXMLNode::TXMLNode;

    QString Get_version() const { return GetAttribute("version"); }
    TXMLchannelType Get_channel() const { return ChildView<TXMLchannelType>("channel"); }
    void Set_version(const QString& Value) { SetAttribute("version", Value); }
};

// The document's rss element as a view; an empty document gets one. The empty reference when
// the document element is anything but rss in the empty namespace, or Document is null.
TXMLrssType GetRssBinding(std::shared_ptr<TXMLDocument> Document);
