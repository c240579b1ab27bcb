// Holds a database file open from a second process until its standard input closes.
#include "Connection.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Db::Connection c;
    c.Params().SetValue(QStringLiteral("Database"), QFile::decodeName(argv[1]));
    c.Params().SetValue(QStringLiteral("User_Name"), QStringLiteral("sysdba"));
    c.Params().SetValue(QStringLiteral("Password"), QStringLiteral("pondlatch"));
    try {
        c.Open();
    } catch (const Exception& e) {
        std::fprintf(stdout, "failed: %s\n", e.what());
        return 1;
    }
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
