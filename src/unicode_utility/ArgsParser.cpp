#include "ArgsParser.h"

namespace Utility::Common {

void TArgsParser::Add(const QString& Arg)
{
    FArgs.append(Arg);
}

const QString* TArgsParser::Find(const QString& Switch) const
{
    if (Switch.isEmpty())
        return nullptr;
    const QString upper = Switch.toUpper();
    const QString dashKey = u'-' + upper;
    const QString slashKey = u'/' + upper;
    const qsizetype n = Switch.size() + 1;
    for (const QString& arg : FArgs) {
        const QString head = arg.left(n).toUpper();
        if (head == dashKey || head == slashKey)
            return &arg;
    }
    return nullptr;
}

bool TArgsParser::Has(const QString& Switch) const
{
    return Find(Switch) != nullptr;
}

QString TArgsParser::Get(const QString& Switch) const
{
    const QString* arg = Find(Switch);
    if (!arg)
        return {};
    QString value = arg->mid(Switch.size() + 1);
    if (value.startsWith(u':'))
        value.remove(0, 1);
    return value;
}

} // namespace Utility::Common
