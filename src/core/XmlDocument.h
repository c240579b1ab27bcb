#pragma once
// Our stand-in for the platform's XML document and node classes, over pugixml. The text handed
// in is already decoded, so it is parsed as UTF-8 whatever its declaration names.
//
// Nodes are handles: each keeps the document alive through a shared pointer, so a view can
// never outlive the tree it reads. A default-constructed node is the empty reference.
#include "Exceptions.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
} // namespace pugi

// Text that is not well-formed XML. The message holds the reason, the line and the start of
// that line.
RAVEL_DECLARE_EXCEPTION(EDOMParseError, Exception)
// A node read in a way its content does not allow (an element without a single text node).
RAVEL_DECLARE_EXCEPTION(EXMLDocError, Exception)

class TXMLDocument
{
public:
    TXMLDocument();
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    // Replaces the content. An empty text leaves an empty document; anything else must be one
    // well-formed element with nothing but comments, processing instructions and blanks around
    // it, or EDOMParseError is raised and the document is left empty.
    void LoadFromXML(const QString& XML);

    // Nullptr while the document has no element.
    pugi::xml_node_struct* DocumentElement() const;
    pugi::xml_node_struct* CreateDocumentElement(const char* Name);

    // Counts the changes that may remove or reorder nodes, so that remembered node lists are
    // dropped before they could point at freed nodes.
    std::uint64_t Version() const { return FVersion; }
    void Changed() { ++FVersion; }
    // An element was appended to Parent: only what was remembered of Parent's children is stale.
    void ChildAppended(pugi::xml_node_struct* Parent);

    struct TChildElement
    {
        const char* LocalName; // the name without its prefix
        std::uint64_t Key;     // its first eight bytes
        pugi::xml_node_struct* Node;
    };
    // The first child element of Parent whose name or local name is Name, which has no prefix;
    // nullptr when there is none. A reader asks one element for field after field in document
    // order, so the children of the parent asked last are remembered as far as they have been
    // walked, until they change, and each search starts after the child found last.
    pugi::xml_node_struct* FindChildElement(pugi::xml_node_struct* Parent, const char* Name);

private:
    std::unique_ptr<pugi::xml_document> FDocument;
    QByteArray FSource; // parsed in place, so it lives as long as the tree
    std::uint64_t FVersion = 0;
    pugi::xml_node_struct* FChildrenOf = nullptr;
    std::uint64_t FChildrenVersion = UINT64_MAX;
    std::vector<TChildElement> FChildren;        // walked so far
    pugi::xml_node_struct* FNextChild = nullptr; // the first child not walked yet
    std::size_t FCursor = 0;                     // just after the child found last
    std::uint64_t FNameBits = 0;                 // one bit per name walked, by a hash of its key
    bool FRepeatedName = false;                  // two children walked share a name

    void RememberChildren(pugi::xml_node_struct* Parent);
    // Walks one more element child into FChildren; false when there is none.
    bool WalkChild();
    pugi::xml_node_struct* Found(std::size_t Index);
};

class TXMLNode
{
public:
    TXMLNode() = default;
    TXMLNode(std::shared_ptr<TXMLDocument> Document, pugi::xml_node_struct* Node);

    bool IsEmpty() const { return FNode == nullptr; }
    explicit operator bool() const { return FNode != nullptr; }

    QString NodeName() const;
    QString LocalName() const;
    // The namespace the element's prefix (or the default namespace in scope) stands for.
    QString NamespaceURI() const;
    // The value of the single text or character-data child; empty without children.
    // EXMLDocError for any other content.
    QString Text() const;
    void SetText(const QString& Value);
    // Empty when the attribute is missing.
    QString GetAttribute(const char* Name) const;
    void SetAttribute(const char* Name, const QString& Value);

    const std::shared_ptr<TXMLDocument>& Document() const { return FDocument; }
    pugi::xml_node_struct* Handle() const { return FNode; }

protected:
    // The first child element whose name or local name is Name; nullptr when there is none.
    pugi::xml_node_struct* FindChild(const char* Name) const;
    // As FindChild, creating an empty element at the end when there is none.
    pugi::xml_node_struct* FindOrCreateChild(const char* Name) const;
    QString ChildText(const char* Name) const;
    // The child's text as a 32-bit integer; a missing or empty child is a null value and fails
    // like a text that is no number (EVariantTypeCastError).
    qint32 ChildInteger(const char* Name) const;
    void SetChildText(const char* Name, const QString& Value);
    void SetChildInteger(const char* Name, qint32 Value);

    // The child as a view of class TView; the empty reference when the child lies in a
    // namespace, since views are bound in the empty namespace only.
    template <class TView> TView ChildView(const char* Name) const
    {
        pugi::xml_node_struct* child = FindOrCreateChild(Name);
        if (!InEmptyNamespace(child))
            return TView();
        return TView(FDocument, child);
    }

    // For a child of a bound view.
    static bool InEmptyNamespace(pugi::xml_node_struct* Child);
    void Changed() const;

private:
    std::shared_ptr<TXMLDocument> FDocument;
    pugi::xml_node_struct* FNode = nullptr;
};

// The child elements of one parent that carry the item tag in the empty namespace, in
// document order. The list is looked up again whenever the parent's children may have changed
// since the last call.
class TXMLNodeCollection : public TXMLNode
{
public:
    TXMLNodeCollection() = default;
    TXMLNodeCollection(std::shared_ptr<TXMLDocument> Document, pugi::xml_node_struct* Parent,
                       const char* ItemTag);

    int Count() const;
    // EListError outside 0 .. Count() - 1.
    TXMLNode Nodes(int Index) const;
    void Clear();
    void Delete(int Index);
    // The former index of the node, -1 when it is not an item of this list.
    int Remove(const TXMLNode& Node);

protected:
    pugi::xml_node_struct* ItemAt(int Index) const;
    // A new empty item before the item at Index, or at the end for -1 and Count(); EListError
    // for any other index.
    pugi::xml_node_struct* InsertItem(int Index);

private:
    // The items as of one version of the document, shared by the copies of this list.
    struct TIndex
    {
        std::uint64_t Version = UINT64_MAX;
        pugi::xml_node_struct* LastChild = nullptr; // an append changes it
        std::vector<pugi::xml_node_struct*> Items;
    };
    const std::vector<pugi::xml_node_struct*>& Items() const;

    const char* FItemTag = "";
    std::shared_ptr<TIndex> FIndex = std::make_shared<TIndex>();
};
