// The program's database objects, configured as its window configures them,
// over a copy of a fixture database: the connection (SYSDBA, dialect 1),
// the transaction (read committed, record versions, no wait, commit
// retaining), and the record set over IMMAGINI with its five statements and
// the after-post commit. For tests of the record set, the grid and the
// commands that work through them.
#pragma once

#include "app/ImageStatements.h"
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

        database->SetParams({QStringLiteral("user_name=sysdba"), QStringLiteral("password=quietloom")});
        database->SetLoginPrompt(false);
        database->SetDefaultTransaction(transaction.get());
        database->SetSQLDialect(1);
        database->SetDatabaseName(path);
        transaction->SetDefaultDatabase(database.get());
        transaction->SetDefaultAction(TACommitRetaining);
        transaction->SetParams({QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")});
        dataSet->SetDatabase(database.get());
        dataSet->SetTransaction(transaction.get());
        dataSet->SetSelectSQL(ImageStatements::kSelect);
        dataSet->SetModifySQL(ImageStatements::kModify);
        dataSet->SetInsertSQL(ImageStatements::kInsert);
        dataSet->SetDeleteSQL(ImageStatements::kDelete);
        dataSet->SetRefreshSQL(ImageStatements::kRefresh);
        dataSet->SetAfterPost([this](TDataSet*) { transaction->CommitRetaining(); });
    }
};
