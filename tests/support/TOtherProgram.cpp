/*
 * Reads and writes a database through its own attachment, using the raw client calls. Run,
 * RunUtf8, Table, Rows and Path each open a short transaction of their own and commit it. RunHeld
 * opens one shared transaction in FHeld and leaves it open until CommitHeld or RollbackHeld ends
 * it. Column runs inside FHeld while it is open, and otherwise in a transaction of its own. Every
 * read turns a value into text through Text, so each path shows null as "<null>".
 */
#include "tests/support/TOtherProgram.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Text bytes of a column in its own character set: UTF-8 for UTF8 and
// UNICODE_FSS, code page 1252 for the rest (NONE, WIN1252).
QString Decoded(const XSQLVAR& var, const char* bytes, int length)
{
    // Only the low byte of sqlsubtype is compared, so any higher bits do not change which decoding
    // is chosen.
    const int charSet = var.sqlsubtype & 0xFF;
    if (charSet == 3 || charSet == 4)
        return QString::fromUtf8(bytes, length);
    return RawText::FromCp1252(bytes, length);
}

// A result entry as text, for the column types the tests read back: integers
// of every width (scale 0), CHAR and VARCHAR in their character set, blobs
// in code page 1252, and booleans as the record set shows them.
QString Text(const XSQLVAR& var, RawAttachment& database, RawTransaction& transaction)
{
    if (RawValue::IsNull(var))
        return QStringLiteral("<null>");
    // Clearing the lowest bit makes a nullable column land in the same case as a non-nullable
    // column of the same type.
    switch (var.sqltype & ~1) {
    case SQL_SHORT: {
        std::int16_t value;
        // The value is copied out of sqldata, not read through a cast pointer, so how the buffer
        // is aligned does not matter.
        std::memcpy(&value, var.sqldata, sizeof value);
        return RawText::FromInt(value);
    }
    case SQL_LONG:
        return RawText::FromInt(RawValue::Long(var));
    case SQL_INT64: {
        std::int64_t value;
        std::memcpy(&value, var.sqldata, sizeof value);
        return QString::number(value);
    }
    case SQL_TEXT:
        // The whole declared length sqllen is decoded, so any padding stored with a CHAR value
        // stays in the text.
        return Decoded(var, var.sqldata, var.sqllen);
    case SQL_VARYING: {
        int length = 0;
        const char* bytes = RawValue::VaryingBytes(var, &length);
        return Decoded(var, bytes, length);
    }
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, var.sqldata, sizeof id);
        // The blob is read through the same attachment and transaction that fetched its id.
        const QByteArray bytes = RawReadBlob(database, transaction, id);
        return RawText::FromCp1252(bytes.constData(), static_cast<int>(bytes.size()));
    }
    case SQL_BOOLEAN:
        // Any nonzero byte reads as "True".
        return *var.sqldata ? QStringLiteral("True") : QStringLiteral("False");
    default:
        // A test that needs another type casts it in its select.
        throw std::runtime_error("TOtherProgram: no text for SQL type " + std::to_string(var.sqltype & ~1));
    }
}

} // namespace

// FHeld starts empty, so no transaction is held until the first RunHeld.
TOtherProgram::TOtherProgram(const QString& DatabaseName) : FDatabase(DatabaseName) {}

// The held transaction ends before the attachment, which its destructor detaches.
TOtherProgram::~TOtherProgram() = default;

void TOtherProgram::Run(const QString& Sql)
{
    RawTransaction transaction(FDatabase);
    // toLatin1 turns any character above U+00FF into '?', so such text needs RunUtf8.
    RawStatement statement(FDatabase, transaction, Sql.toLatin1());
    statement.Execute();
    transaction.Commit();
}

void TOtherProgram::RunUtf8(const QString& Sql)
{
    RawTransaction transaction(FDatabase);
    RawStatement statement(FDatabase, transaction, Sql.toUtf8());
    statement.Execute();
    transaction.Commit();
}

std::vector<QStringList> TOtherProgram::Table(const QString& Sql)
{
    RawTransaction transaction(FDatabase);
    std::vector<QStringList> rows;
    {
        RawStatement select(FDatabase, transaction, Sql.toLatin1());
        select.Open();
        RawSQLDA& columns = select.Columns();
        while (select.Fetch()) {
            QStringList row;
            // Each row gets one text per result column, in column order.
            for (int i = 0; i < columns.Count(); ++i)
                row.append(Text(columns.Var(i), FDatabase, transaction));
            rows.push_back(row);
        }
        select.CloseCursor();
    }
    transaction.Commit();
    return rows;
}

void TOtherProgram::RunHeld(const QString& Sql)
{
    // The first RunHeld starts the held transaction. Later calls reuse it, so they all see and
    // lock the same changes.
    if (!FHeld)
        FHeld = std::make_unique<RawTransaction>(FDatabase);
    RawStatement statement(FDatabase, *FHeld, Sql.toLatin1());
    statement.Execute();
}

void TOtherProgram::CommitHeld()
{
    // This needs an open held transaction. The reset lets the next RunHeld start a fresh one;
    // RollbackHeld below works the same way.
    FHeld->Commit();
    FHeld.reset();
}

void TOtherProgram::RollbackHeld()
{
    FHeld->Rollback();
    FHeld.reset();
}

QString TOtherProgram::Path(int AutoId)
{
    // In a transaction of its own, so that it answers what is committed
    // even while the held transaction has the row changed.
    RawTransaction transaction(FDatabase);
    const QStringList path =
        ColumnIn(transaction, QStringLiteral("select EXTFILE from IMMAGINI where AUTOID = %1").arg(AutoId));
    transaction.Commit();
    // An empty result gives "<no row>". If several rows match, only the first is answered.
    return path.value(0, QStringLiteral("<no row>"));
}

std::map<int, QString> TOtherProgram::Paths()
{
    std::map<int, QString> paths;
    // The paths are taken from Rows, so they come from one committed snapshot, ordered by AUTOID.
    for (const auto& [key, row] : Rows())
        paths[key] = row.path;
    return paths;
}

QStringList TOtherProgram::Column(const QString& Sql)
{
    // Inside the held transaction the read sees that transaction's own uncommitted writes, and
    // nothing is committed here.
    if (FHeld)
        return ColumnIn(*FHeld, Sql);
    RawTransaction own(FDatabase);
    const QStringList rows = ColumnIn(own, Sql);
    own.Commit();
    return rows;
}

QStringList TOtherProgram::ColumnIn(RawTransaction& Transaction, const QString& Sql)
{
    QStringList rows;
    RawStatement statement(FDatabase, Transaction, Sql.toLatin1());
    // A statement with no output columns, such as an update, is only executed and gives an empty
    // list.
    if (statement.Columns().Count() == 0) {
        statement.Execute();
        return rows;
    }
    statement.Open();
    while (statement.Fetch())
        rows.append(Text(statement.Columns().Var(0), FDatabase, Transaction));
    statement.CloseCursor();
    return rows;
}

std::map<int, TOtherProgram::TRow> TOtherProgram::Rows()
{
    RawTransaction transaction(FDatabase);
    std::map<int, TRow> rows;
    {
        RawStatement select(FDatabase, transaction,
                            "select AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, EXTFILE from IMMAGINI");
        select.Open();
        RawSQLDA& columns = select.Columns();
        while (select.Fetch())
            rows[RawValue::Long(columns.Var(0))] = {Text(columns.Var(1), FDatabase, transaction),
                                                    Text(columns.Var(2), FDatabase, transaction),
                                                    Text(columns.Var(3), FDatabase, transaction)};
        select.CloseCursor();
    }
    transaction.Commit();
    return rows;
}

QStringList TOtherProgram::Stored(const QString& DatabaseName, TOrder Order)
{
    // The reader and its attachment exist only for this call and are released when it returns.
    TOtherProgram reader(DatabaseName);
    // AsWalked leaves out the order by, so rows come back in whatever order the engine yields
    // them.
    return reader.Column(Order == TOrder::ByAutoId ? QStringLiteral("select EXTFILE from IMMAGINI order by AUTOID")
                                                   : QStringLiteral("select EXTFILE from IMMAGINI"));
}
