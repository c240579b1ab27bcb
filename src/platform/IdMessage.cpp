#include "IdMessage.h"

#include <QFileInfo>

TIdMessagePart TIdMessagePart::AttachmentFile(const QString& StoredPathName)
{
    TIdMessagePart part;
    part.Kind = TKind::AttachmentFile;
    part.StoredPathName = StoredPathName;
    part.FileName = QFileInfo(StoredPathName).fileName();
    return part;
}

TIdMessagePart TIdMessagePart::Text(const QStringList& Body)
{
    TIdMessagePart part;
    part.Kind = TKind::Text;
    part.Body = Body;
    return part;
}
