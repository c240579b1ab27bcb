/*
 * Builds and reads freedesktop launcher files. Write quotes the program as an Exec argument,
 * escapes each value, and saves one [Desktop Entry] group as UTF-8. ReadProgram undoes these steps
 * in reverse order: it finds the Exec value in that group, unescapes it, and then takes its first
 * argument.
 */
#include "DesktopLauncher.h"

#include "Exceptions.h"
#include "StringUtility.h"
#include "UtilityCommon.h"

#include <QFile>
#include <QStringList>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace DesktopLauncher {

namespace {

// Compared with whole trimmed lines, so a header with text after its bracket starts another group.
const QString Group = u"[Desktop Entry]"_s;

// Characters that make an Exec argument need quotes.
bool IsReserved(QChar c)
{
    return c.isSpace() || u"\"'\\><~|&;$*?#()`"_s.contains(c);
}

// Characters that take a backslash inside a quoted Exec argument.
bool NeedsBackslash(QChar c)
{
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

// The value of Key in the [Desktop Entry] group, still escaped; null when missing.
QString GroupValue(const QString& Text, const QString& Key)
{
    // Each header line sets or clears this flag, so keys in later groups are skipped.
    bool inGroup = false;
    for (const QString& rawLine : Text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == Group;
            continue;
        }
        if (!inGroup || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // The first matching key wins, and the key is compared case-sensitively; a line starting
        // with "=" has equals == 0 and is ignored.
        if (equals > 0 && line.left(equals).trimmed() == Key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace

// The percent sign is doubled first because Exec reserves it for field codes. For example, "a b%"
// becomes "a b%%", which holds a space and so is returned as "\"a b%%\"". An empty argument
// becomes "\"\"".
QString QuoteExecArgument(const QString& Argument)
{
    QString field;
    for (const QChar c : Argument)
        field += c == u'%' ? u"%%"_s : QString(c);
    if (!field.isEmpty() && std::none_of(field.cbegin(), field.cend(), IsReserved))
        return field;
    QString quoted = u"\""_s;
    for (const QChar c : field) {
        if (NeedsBackslash(c))
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// Inside quotes, a backslash takes the next character literally; unquoted, the argument ends at
// the first blank. For example, "\"a b%%\" x" gives "a b%".
QString FirstExecArgument(const QString& Exec)
{
    QString argument;
    qsizetype i = 0;
    if (Exec.startsWith(u'"')) {
        for (i = 1; i < Exec.size() && Exec[i] != u'"'; ++i) {
            if (Exec[i] == u'\\' && i + 1 < Exec.size())
                ++i;
            argument += Exec[i];
        }
    } else {
        for (; i < Exec.size() && !Exec[i].isSpace(); ++i)
            argument += Exec[i];
    }
    return argument.replace(u"%%"_s, u"%"_s);
}

QString EscapeValue(const QString& Value)
{
    QString escaped;
    for (const QChar c : Value) {
        switch (c.unicode()) {
        case u'\\':
            escaped += u"\\\\"_s;
            break;
        case u'\n':
            escaped += u"\\n"_s;
            break;
        case u'\r':
            escaped += u"\\r"_s;
            break;
        case u'\t':
            escaped += u"\\t"_s;
            break;
        default:
            escaped += c;
        }
    }
    // A leading space would be lost when the line is read back.
    if (escaped.startsWith(u' '))
        escaped.replace(0, 1, u"\\s"_s);
    return escaped;
}

QString UnescapeValue(const QString& Value)
{
    QString plain;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        // A backslash at the very end is kept as it is, and an unknown escape yields the character
        // after it.
        if (Value[i] != u'\\' || i + 1 == Value.size()) {
            plain += Value[i];
            continue;
        }
        const QChar next = Value[++i];
        switch (next.unicode()) {
        case u's':
            plain += u' ';
            break;
        case u'n':
            plain += u'\n';
            break;
        case u'r':
            plain += u'\r';
            break;
        case u't':
            plain += u'\t';
            break;
        default:
            plain += next;
        }
    }
    return plain;
}

bool Write(const QString& FileName, const QString& Name, const QString& Program, const QString& WorkingFolder)
{
    // The desktop reads each value only up to a NUL: the launcher would start another program
    // than the one it names.
    for (const QString* value : {&FileName, &Name, &Program, &WorkingFolder})
        Utility::Common::RequireNoNul(*value);
    // Quoting comes before escaping, so a backslash in a quoted program is doubled twice: C:\x y
    // becomes "C:\\\\x y" in the file.
    const QString text = Group + u"\nType=Application\nName="_s + EscapeValue(Name) + u"\nExec="_s +
                         EscapeValue(QuoteExecArgument(Program)) + u"\nPath="_s + EscapeValue(WorkingFolder) +
                         u"\n"_s;
    try {
        StringUtility::TUtility::SaveToFile(FileName, RawByteString(text.toUtf8(), 65001));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

QString ReadProgram(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing Exec key yields a null string, which ends up as an empty program.
    const QString exec = GroupValue(QString::fromUtf8(file.readAll()), u"Exec"_s);
    return FirstExecArgument(UnescapeValue(exec));
}

} // namespace DesktopLauncher
