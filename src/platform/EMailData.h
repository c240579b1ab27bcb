#pragma once
// A mail message to be sent: sender, To, Cc and Bcc lists, attachments, extra header lines,
// subject, body and message id; tested for sending, compared, copied, kept in one section of a
// settings file and copied into the message object that is sent. Part of the mail utilities of
// EMail.h, but kept here in the platform layer because it reads and writes the settings file
// (IniFile.h) and fills the platform's message (IdMessage.h), neither of which the utility
// library may include.
//
// Objects are shared and live while a reference holds them. Text comparisons are exact.
#include "IdMessage.h"
#include "IniFile.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace EMail {

class IMailAddressPair
{
public:
    virtual ~IMailAddressPair() = default;
    virtual QString GetAddress() const = 0;
    virtual QString GetName() const = 0;
    virtual void SetAddress(const QString& Value) = 0;
    virtual void SetName(const QString& Value) = 0;
    // The mailbox form ("Name <address>"); setting it parses such a text.
    virtual QString GetText() const = 0;
    virtual void SetText(const QString& Value) = 0;
    virtual std::shared_ptr<IMailAddressPair> Clone() const = 0;
    virtual bool Equal(const IMailAddressPair& Other) const = 0;
    virtual bool NotEqual(const IMailAddressPair& Other) const = 0;
};

class IMailDataAttached
{
public:
    virtual ~IMailDataAttached() = default;
    virtual QString GetPath() const = 0;
    virtual void SetPath(const QString& Value) = 0;
    virtual QString GetName() const = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetContentType() const = 0;
    virtual void SetContentType(const QString& Value) = 0;
    virtual std::shared_ptr<IMailDataAttached> Clone() const = 0;
    virtual bool Equal(const IMailDataAttached& Other) const = 0;
    virtual bool NotEqual(const IMailDataAttached& Other) const = 0;
};

using TMailAddressPairDynArray = std::vector<std::shared_ptr<IMailAddressPair>>;
using TMailDataAttachedDynArray = std::vector<std::shared_ptr<IMailDataAttached>>;

class IMailData
{
public:
    virtual ~IMailData() = default;
    virtual std::shared_ptr<IMailAddressPair> GetFrom() const = 0;
    // No sender (null) leaves an empty one.
    virtual void SetFrom(const std::shared_ptr<IMailAddressPair>& Value) = 0;
    // The lists share their entries with the caller; the setters leave out null entries.
    virtual const TMailAddressPairDynArray& GetTo() const = 0;
    virtual void SetTo(const TMailAddressPairDynArray& Value) = 0;
    virtual const TMailAddressPairDynArray& GetCc() const = 0;
    virtual void SetCc(const TMailAddressPairDynArray& Value) = 0;
    virtual const TMailAddressPairDynArray& GetBcc() const = 0;
    virtual void SetBcc(const TMailAddressPairDynArray& Value) = 0;
    virtual const TMailDataAttachedDynArray& GetAttached() const = 0;
    virtual void SetAttached(const TMailDataAttachedDynArray& Value) = 0;
    // Extra header lines, "name=value" each. Header lines, addresses and the message id go into
    // the mail's header as they are: one holding CR or LF raises EArgumentException.
    virtual const QStringList& GetHeader() const = 0;
    virtual void SetHeader(const QStringList& Value) = 0;
    virtual QString GetSubject() const = 0;
    virtual void SetSubject(const QString& Value) = 0;
    virtual QString GetBody() const = 0;
    virtual void SetBody(const QString& Value) = 0;
    virtual QString GetMessageId() const = 0;
    virtual void SetMessageId(const QString& Value) = 0;
    // What the last Check found wanting; empty when it passed.
    virtual QString GetErrorMessage() const = 0;
    // The lists as address-list text; setting one replaces the whole list.
    virtual QString GetRecipientsText() const = 0;
    virtual void SetRecipientsText(const QString& Value) = 0;
    virtual void SetCcText(const QString& Value) = 0;
    virtual QString GetCcText() const = 0;
    virtual QString GetBccText() const = 0;
    virtual void SetBccText(const QString& Value) = 0;
    virtual void AddRecipients(const QString& Name, const QString& Address) = 0;
    virtual void AddRecipients(const QString& Text) = 0;
    virtual void AddCc(const QString& Name, const QString& Address) = 0;
    virtual void AddCc(const QString& Text) = 0;
    virtual void AddBcc(const QString& Name, const QString& Address) = 0;
    virtual void AddBcc(const QString& Text) = 0;
    // The attachment itself is added, not a copy; null is ignored.
    virtual void AddAttached(const std::shared_ptr<IMailDataAttached>& Attached) = 0;
    // Sets the first line of that name (case ignored) or adds one; an empty Data removes it.
    virtual void AddHeader(const QString& Header, const QString& Data) = 0;
    // Writes the message into the section; keys of a longer list saved earlier stay. Subject, body
    // and header lines go in as comma text of their lines; a name, path or media type holding a
    // line break raises EArgumentException before anything is written.
    virtual void SaveToIni(TMemIniFile& IniFile, const QString& Section) const = 0;
    // Reads the message from the section; what is missing or unreadable reads as empty or 0.
    // Header lines already in the message stay.
    virtual void LoadFromIni(const TMemIniFile& IniFile, const QString& Section) = 0;
    // Fills the message that is sent; attachments are added as parts only when
    // RequireAttachedFile, and then to the parts already there.
    virtual void SetMessage(TIdMessage& IdMessage, bool RequireAttachedFile) const = 0;
    // Whether the message has a sender address and at least one To entry.
    virtual bool Check() = 0;
    virtual bool Equal(const IMailData& Other) const = 0;
    virtual bool NotEqual(const IMailData& Other) const = 0;
    virtual std::shared_ptr<IMailData> Clone() const = 0;
};

class TMailAddressPair : public IMailAddressPair
{
public:
    // An address holding CR or LF raises EArgumentException, here and in SetAddress and SetText.
    TMailAddressPair(QString Name, QString Address);
    explicit TMailAddressPair(const QString& Text) { SetText(Text); }

    QString GetAddress() const override { return FAddress; }
    QString GetName() const override { return FName; }
    void SetAddress(const QString& Value) override;
    void SetName(const QString& Value) override { FName = Value; }
    QString GetText() const override;
    void SetText(const QString& Value) override;
    std::shared_ptr<IMailAddressPair> Clone() const override;
    bool Equal(const IMailAddressPair& Other) const override;
    bool NotEqual(const IMailAddressPair& Other) const override { return !Equal(Other); }

private:
    QString FName;
    QString FAddress;
};

class TMailDataAttached : public IMailDataAttached
{
public:
    TMailDataAttached(QString Path, QString Name, QString ContentType)
        : FPath(std::move(Path)), FName(std::move(Name)), FContentType(std::move(ContentType))
    {
    }

    QString GetPath() const override { return FPath; }
    void SetPath(const QString& Value) override { FPath = Value; }
    QString GetName() const override { return FName; }
    void SetName(const QString& Value) override { FName = Value; }
    QString GetContentType() const override { return FContentType; }
    void SetContentType(const QString& Value) override { FContentType = Value; }
    std::shared_ptr<IMailDataAttached> Clone() const override;
    bool Equal(const IMailDataAttached& Other) const override;
    bool NotEqual(const IMailDataAttached& Other) const override { return !Equal(Other); }

private:
    QString FPath;
    QString FName;
    QString FContentType;
};

class TMailData : public IMailData
{
public:
    TMailData();

    std::shared_ptr<IMailAddressPair> GetFrom() const override { return FFrom; }
    void SetFrom(const std::shared_ptr<IMailAddressPair>& Value) override;
    const TMailAddressPairDynArray& GetTo() const override { return FTo; }
    void SetTo(const TMailAddressPairDynArray& Value) override;
    const TMailAddressPairDynArray& GetCc() const override { return FCc; }
    void SetCc(const TMailAddressPairDynArray& Value) override;
    const TMailAddressPairDynArray& GetBcc() const override { return FBcc; }
    void SetBcc(const TMailAddressPairDynArray& Value) override;
    const TMailDataAttachedDynArray& GetAttached() const override { return FAttached; }
    void SetAttached(const TMailDataAttachedDynArray& Value) override;
    const QStringList& GetHeader() const override { return FHeader; }
    void SetHeader(const QStringList& Value) override;
    QString GetSubject() const override { return FSubject; }
    void SetSubject(const QString& Value) override { FSubject = Value; }
    QString GetBody() const override { return FBody; }
    void SetBody(const QString& Value) override { FBody = Value; }
    QString GetMessageId() const override { return FMessageId; }
    void SetMessageId(const QString& Value) override;
    QString GetErrorMessage() const override { return FErrorMessage; }
    QString GetRecipientsText() const override;
    void SetRecipientsText(const QString& Value) override;
    void SetCcText(const QString& Value) override;
    QString GetCcText() const override;
    QString GetBccText() const override;
    void SetBccText(const QString& Value) override;
    void AddRecipients(const QString& Name, const QString& Address) override;
    void AddRecipients(const QString& Text) override;
    void AddCc(const QString& Name, const QString& Address) override;
    void AddCc(const QString& Text) override;
    void AddBcc(const QString& Name, const QString& Address) override;
    void AddBcc(const QString& Text) override;
    void AddAttached(const std::shared_ptr<IMailDataAttached>& Attached) override;
    void AddHeader(const QString& Header, const QString& Data) override;
    void SaveToIni(TMemIniFile& IniFile, const QString& Section) const override;
    void LoadFromIni(const TMemIniFile& IniFile, const QString& Section) override;
    void SetMessage(TIdMessage& IdMessage, bool RequireAttachedFile) const override;
    bool Check() override;
    bool Equal(const IMailData& Other) const override { return Equal(*this, Other); }
    bool NotEqual(const IMailData& Other) const override { return !Equal(Other); }
    std::shared_ptr<IMailData> Clone() const override;

    // Everything but the error message of the last Check.
    static bool Equal(const IMailData& Left, const IMailData& Right);

private:
    std::shared_ptr<IMailAddressPair> FFrom;
    TMailAddressPairDynArray FTo;
    TMailAddressPairDynArray FCc;
    TMailAddressPairDynArray FBcc;
    TMailDataAttachedDynArray FAttached;
    QStringList FHeader;
    QString FSubject;
    QString FBody;
    QString FErrorMessage;
    QString FMessageId;
};

// A pair parsed from a mailbox text, or made of a name and an address.
std::shared_ptr<IMailAddressPair> CreateMailAddressPair(const QString& Text);
std::shared_ptr<IMailAddressPair> CreateMailAddressPair(const QString& Name, const QString& Address);
std::shared_ptr<IMailDataAttached> CreateMailDataAttached(const QString& Path,
                                                          const QString& Name = QString(),
                                                          const QString& ContentType = QString());
std::shared_ptr<IMailData> CreateMailData();
// Same length and equal entries at every position (two null entries are equal).
bool Equal(const TMailAddressPairDynArray& Left, const TMailAddressPairDynArray& Right);
bool Equal(const TMailDataAttachedDynArray& Left, const TMailDataAttachedDynArray& Right);

struct MailAddressPair
{
    MailAddressPair() = delete;
    // The address-list text ("a, Name <b>").
    static QString ToCommaText(const TMailAddressPairDynArray& Address);
    // With any Sep but a comma, the pairs' mailbox texts joined by exactly Sep.
    static QString ToCommaText(const TMailAddressPairDynArray& Address, const QString& Sep);
};

struct MailAddressPairDynArray
{
    MailAddressPairDynArray() = delete;
    static TMailAddressPairDynArray Clone(const TMailAddressPairDynArray& Source);
};

struct MailDataAttachedDynArray
{
    MailDataAttachedDynArray() = delete;
    static TMailDataAttachedDynArray Clone(const TMailDataAttachedDynArray& Source);
};

struct MailDataAttached
{
    MailDataAttached() = delete;
    // The media type of the file's extension (case ignored); application/octet-stream for
    // extensions not in the table and for none.
    static QString GetFileContentType(const QString& FileName);
};

struct MailData
{
    MailData() = delete;
    static TMailAddressPairDynArray ToMailAddressList(const QString& Text);
    static QString ToText(const TMailAddressPairDynArray& AddressList);
};

// Shorter arrays first; arrays of one length by their first unequal entries (names, then
// addresses; for attachments paths, names, then media types); 0 when equal throughout.
class TMailAddressPairDynArrayComparer
{
public:
    int Compare(const TMailAddressPairDynArray& Left, const TMailAddressPairDynArray& Right) const;
};

class TMailDataAttachedDynArrayComparer
{
public:
    int Compare(const TMailDataAttachedDynArray& Left, const TMailDataAttachedDynArray& Right) const;
};

} // namespace EMail
