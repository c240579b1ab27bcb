#pragma once
// Switches in a list of words: a minus sign or a slash, the name, an optional colon and the
// value (-size:12, /SIZE:12, -size12). The name is matched as a prefix, without regard to case.
#include <QString>
#include <QStringList>

namespace Utility::Common {

class TArgsParser
{
public:
    TArgsParser() = default;

    void Add(const QString& Arg);
    // False for an empty switch.
    bool Has(const QString& Switch) const;
    // The value of the first word that carries the switch; empty when none does.
    QString Get(const QString& Switch) const;

private:
    // The first word that carries the switch, or nullptr.
    const QString* Find(const QString& Switch) const;

    QStringList FArgs;
};

} // namespace Utility::Common
