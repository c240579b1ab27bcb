#pragma once
// Mailbox texts of the Internet message format: a display name with an address, alone or as a
// comma-separated list. Our own layer in place of the mail component's address classes; it lives
// in this library rather than beside the message class of the platform layer because the mail
// utilities here read addresses too (user and domain parts of message ids).
#include <QString>
#include <vector>

class TIdEMailAddressItem
{
public:
    TIdEMailAddressItem() = default;
    TIdEMailAddressItem(QString AName, QString AAddress)
        : Name(std::move(AName)), Address(std::move(AAddress))
    {
    }
    // Parsed as SetText does.
    explicit TIdEMailAddressItem(const QString& AText) { SetText(AText); }

    QString Name;
    QString Address;

    // The address alone without a name; "<address>" when the name is the address (case
    // ignored); else the name, quoted with backslash escapes when it holds more than letters,
    // digits, blanks and the punctuation an atom may hold, a blank and "<address>". A line break
    // in the name is shown as a blank.
    QString GetText() const;
    // "Name <address>", "\"Quoted, Name\" <address>", "<address>", "address" or
    // "address (Name)"; other comments are dropped. Text without angle brackets is the address.
    void SetText(const QString& AText);
    // The address before / after its last "@"; the whole address and nothing without one.
    QString GetUser() const;
    QString GetDomain() const;

    friend bool operator==(const TIdEMailAddressItem&, const TIdEMailAddressItem&) = default;
};

class TIdEMailAddressList
{
public:
    TIdEMailAddressItem& Add();
    TIdEMailAddressItem& Add(const QString& Name, const QString& Address);
    void Clear() { FItems.clear(); }
    qsizetype Count() const { return qsizetype(FItems.size()); }
    const TIdEMailAddressItem& operator[](qsizetype Index) const { return FItems[std::size_t(Index)]; }
    TIdEMailAddressItem& operator[](qsizetype Index) { return FItems[std::size_t(Index)]; }
    auto begin() { return FItems.begin(); }
    auto end() { return FItems.end(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

    // The items' texts joined by ", "; empty for no items.
    QString GetEMailAddresses() const;
    // Replaces the items by the mailboxes of the text, split at commas outside quotes, comments
    // and angle brackets; empty pieces are skipped.
    void SetEMailAddresses(const QString& AList);

    friend bool operator==(const TIdEMailAddressList&, const TIdEMailAddressList&) = default;

private:
    std::vector<TIdEMailAddressItem> FItems;
};
