// TDatabaseSetup: the window's database setup, written once. The login is
// the fixed SYSDBA user and password, each replaced by ISC_USER or
// ISC_PASSWORD when the environment sets it, as Firebird's own tools take
// them (a clinic's server has a SYSDBA password of its own). The connection
// speaks SQL dialect 1 and never prompts; the transaction reads committed
// record versions without waiting, and commit-retaining is its default end;
// the record set runs the statements of ImageStatements.h.
//
// The window, the tests and the benchmarks configure their connection,
// transaction and record set through it. The login is kept in memory only:
// nothing of it is written, shown or logged.
#pragma once

#include <QString>
#include <QStringList>

class TIBDataSet;
class TIBDatabase;
class TIBTransaction;

class TDatabaseSetup {
public:
    // The login the program uses when the environment sets none.
    static constexpr const char* kUserName = "sysdba";
    static constexpr const char* kPassword = "quietloom";

    // The login as the environment sets it now.
    TDatabaseSetup();

    // The connection's Params: its user name and password lines.
    QStringList DatabaseParams() const;
    // The transaction's Params.
    static QStringList TransactionParams();

    // Params, no login prompt, dialect 1, and the default transaction when given.
    void ConfigureDatabase(TIBDatabase& Database, TIBTransaction* DefaultTransaction = nullptr) const;
    // Params, the default database and commit-retaining as the default end.
    static void ConfigureTransaction(TIBTransaction& Transaction, TIBDatabase& Database);
    // The connection, the transaction and the five statements.
    static void ConfigureDataSet(TIBDataSet& DataSet, TIBDatabase& Database, TIBTransaction& Transaction);
    // All three, linked as the window links them.
    void Configure(TIBDatabase& Database, TIBTransaction& Transaction, TIBDataSet& DataSet) const;

private:
    QString FUserName;
    QString FPassword;
};
