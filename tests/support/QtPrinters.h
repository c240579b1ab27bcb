#pragma once
// Lets GoogleTest print Qt strings readably in failure messages. Included into every test file
// by the build, so that all of them agree on how a QString prints.
#include <QByteArray>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toUtf8().toStdString() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << "QByteArray(" << b.size() << ")";
    if (!b.isEmpty())
        *os << " hex " << b.left(64).toHex(' ').toStdString() << (b.size() > 64 ? " ..." : "");
}
