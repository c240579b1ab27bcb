#pragma once
// The main window of a benchmark: a data module on a new database at version 6 in a folder of
// its own (also the home folder, so the settings file lands there), and the window opened on it
// as at the program's start once the benchmark has filled the database.
#include "TConfig.h"
#include "TRankingDb.h"
#include "UnitDataModule.h"
#include "UnitFormMain.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

struct BenchMainWindow
{
    QTemporaryDir Dir;
    TDataModule1 Module;
    std::unique_ptr<TFormMain> Window;

    BenchMainWindow()
    {
        qputenv("HOME", QFile::encodeName(Dir.path()));
        DataModule1 = &Module;
        CreateRankingDatabase(Conn(), Database(), -1);
        UpgradeDatabase(Conn(), GetDatabaseVersion(Conn()), 6);
    }
    ~BenchMainWindow()
    {
        Window.reset();
        DataModule1 = nullptr;
    }

    Db::Connection& Conn() { return Module.FDConnection1; }
    QString Database() const { return Dir.path() + QStringLiteral("/bench.RVDB"); }

    // The start-up finds the database in the settings and opens it.
    void OpenWindow()
    {
        Conn().Close();
        Conn().Params().Clear();
        TConfig::GetInstance().ProjectFileName = Database();
        Window = std::make_unique<TFormMain>();
        Window->show();
        while (Window->FirstIdlePending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};
