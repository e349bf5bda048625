/*
 * Builds the settings of the connection, the transaction and the record set from a login read once
 * when the setup object is made, so a later change to ISC_USER or ISC_PASSWORD reaches only a
 * setup created after it. Configure links all three: the connection takes the transaction as its
 * default, the transaction takes the connection back, and the record set takes both with its five
 * statements.
 */
#include "app/TDatabaseSetup.h"

#include "app/ImageStatements.h"
#include "ibclient/ibdataset/TIBDataSet.h"
#include "ibclient/sql/TIBDatabase.h"
#include "ibclient/sql/TIBTransaction.h"

#include <QtGlobal>

namespace {

// A variable's value, or the fallback when it is unset or empty: Firebird's
// tools take an empty one for none as well.
QString FromEnvironment(const char* Name, const char* Fallback)
{
    const QString value = qEnvironmentVariable(Name);
    // An empty variable counts as unset: with ISC_USER set to "" the built-in user name is kept.
    return value.isEmpty() ? QLatin1String(Fallback) : value;
}

} // namespace

TDatabaseSetup::TDatabaseSetup()
    : FUserName(FromEnvironment("ISC_USER", kUserName)), FPassword(FromEnvironment("ISC_PASSWORD", kPassword))
{
}

QStringList TDatabaseSetup::DatabaseParams() const
{
    // Two "name=value" lines; the values are joined in exactly as read.
    return {QStringLiteral("user_name=") + FUserName, QStringLiteral("password=") + FPassword};
}

QStringList TDatabaseSetup::TransactionParams()
{
    return {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
}

void TDatabaseSetup::ConfigureDatabase(TIBDatabase& Database, TIBTransaction* DefaultTransaction) const
{
    Database.SetParams(DatabaseParams());
    Database.SetLoginPrompt(false);
    // Without a transaction the connection keeps whatever default transaction it already had.
    if (DefaultTransaction)
        Database.SetDefaultTransaction(DefaultTransaction);
    Database.SetSQLDialect(1);
}

void TDatabaseSetup::ConfigureTransaction(TIBTransaction& Transaction, TIBDatabase& Database)
{
    Transaction.SetDefaultDatabase(&Database);
    Transaction.SetDefaultAction(TACommitRetaining);
    Transaction.SetParams(TransactionParams());
}

void TDatabaseSetup::ConfigureDataSet(TIBDataSet& DataSet, TIBDatabase& Database, TIBTransaction& Transaction)
{
    DataSet.SetDatabase(&Database);
    DataSet.SetTransaction(&Transaction);
    // The select also fixes the grid's columns and their order.
    DataSet.SetSelectSQL(ImageStatements::kSelect);
    DataSet.SetModifySQL(ImageStatements::kModify);
    DataSet.SetInsertSQL(ImageStatements::kInsert);
    DataSet.SetDeleteSQL(ImageStatements::kDelete);
    DataSet.SetRefreshSQL(ImageStatements::kRefresh);
}

void TDatabaseSetup::Configure(TIBDatabase& Database, TIBTransaction& Transaction, TIBDataSet& DataSet) const
{
    ConfigureDatabase(Database, &Transaction);
    ConfigureTransaction(Transaction, Database);
    ConfigureDataSet(DataSet, Database, Transaction);
}
