#pragma once
// A mail message as the mail model hands it over for sending, in place of the mail component's
// message object: sender, address lists, parts, subject, body, header lines and charset. It only
// holds what is put into it; nothing here builds or sends mail.
#include "MailAddress.h"

#include <QString>
#include <QStringList>
#include <vector>

// One part of a message: a file attached from disk, or a text part.
class TIdMessagePart
{
public:
    enum class TKind { AttachmentFile, Text };

    // A part for the file at StoredPathName, shown under the file's own name. The file is not
    // read here.
    static TIdMessagePart AttachmentFile(const QString& StoredPathName);
    static TIdMessagePart Text(const QStringList& Body);

    bool IsAttachmentFile() const { return Kind == TKind::AttachmentFile; }
    bool IsText() const { return Kind == TKind::Text; }

    TKind Kind = TKind::Text;
    QString StoredPathName; // attachment: the file on disk
    QString FileName;       // attachment: the name the receiver sees
    QString CharSet;        // text part
    QStringList Body;       // text part
};

class TIdMessage
{
public:
    TIdEMailAddressItem From;
    TIdEMailAddressList Recipients;
    TIdEMailAddressList CCList;
    TIdEMailAddressList BccList;
    std::vector<TIdMessagePart> MessageParts;
    QString Subject;
    QStringList Body;
    // Header lines as "name=value".
    QStringList Headers;
    QStringList ExtraHeaders;
    QString CharSet;
};
