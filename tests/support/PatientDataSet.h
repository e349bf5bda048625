// The program's database objects, configured by the window's own setup
// (TDatabaseSetup), over a copy of a fixture database, with the window's
// after-post commit. For tests of the record set, the grid and the commands
// that work through them.
#pragma once

#include "app/TDatabaseSetup.h"
#include "ibclient/ibdataset/TIBDataSet.h"
#include "ibclient/sql/TIBDatabase.h"
#include "ibclient/sql/TIBTransaction.h"
#include "tests/support/FixtureDatabase.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>


class PatientDataSet {
public:
    // A copy of the database made from `scripts` (the patient database by
    // default) in a folder of its own; nothing is attached yet.
    explicit PatientDataSet(const QStringList& scripts = FixtureDatabase::kPatient)
    {
        path = dir.filePath(QStringLiteral("patient.fdb"));
        FixtureDatabase::Create(scripts, path);
        Configure();
    }

    // Over a database that exists already, local or "host:path" on a server.
    static std::unique_ptr<PatientDataSet> Over(const QString& DatabaseName)
    {
        return std::unique_ptr<PatientDataSet>(new PatientDataSet(DatabaseName, TExisting()));
    }

    ~PatientDataSet()
    {
        // The window's order: the record set, then the transaction, then the connection.
        dataSet.reset();
        transaction.reset();
        database.reset();
    }

    PatientDataSet(const PatientDataSet&) = delete;
    PatientDataSet& operator=(const PatientDataSet&) = delete;

    // Attaches and opens the record set, as "Apri Database" does.
    void Open()
    {
        database->SetConnected(true);
        dataSet->SetActive(true);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TIBDatabase> database;
    std::unique_ptr<TIBTransaction> transaction;
    std::unique_ptr<TIBDataSet> dataSet;

private:
    struct TExisting {};
    PatientDataSet(const QString& DatabaseName, TExisting)
    {
        path = DatabaseName;
        Configure();
    }

    void Configure()
    {
        database = std::make_unique<TIBDatabase>(nullptr);
        database->SetName(QStringLiteral("IBDatabase1"));
        transaction = std::make_unique<TIBTransaction>(nullptr);
        transaction->SetName(QStringLiteral("IBTransaction1"));
        dataSet = std::make_unique<TIBDataSet>(nullptr);
        dataSet->SetName(QStringLiteral("IBDataSet1"));

        TDatabaseSetup().Configure(*database, *transaction, *dataSet);
        database->SetDatabaseName(path);
        dataSet->SetAfterPost([this](TDataSet*) { transaction->CommitRetaining(); });
    }
};
