#include "tests/support/TOtherProgram.h"

TOtherProgram::TOtherProgram(const QString& DatabaseName) : FDatabase(DatabaseName) {}

// The held transaction ends before the attachment, which its destructor detaches.
TOtherProgram::~TOtherProgram() = default;

void TOtherProgram::Run(const QString& Sql)
{
    RawTransaction transaction(FDatabase);
    RawStatement statement(FDatabase, transaction, Sql.toLatin1());
    statement.Execute();
    transaction.Commit();
}

void TOtherProgram::RunHeld(const QString& Sql)
{
    if (!FHeld)
        FHeld = std::make_unique<RawTransaction>(FDatabase);
    RawStatement statement(FDatabase, *FHeld, Sql.toLatin1());
    statement.Execute();
}

void TOtherProgram::CommitHeld()
{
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
    const std::map<int, QString> paths = Paths();
    const auto row = paths.find(AutoId);
    return row == paths.end() ? QStringLiteral("<no row>") : row->second;
}

std::map<int, QString> TOtherProgram::Paths()
{
    std::map<int, QString> paths;
    for (const auto& [key, row] : Rows())
        paths[key] = row.path;
    return paths;
}

std::map<int, TOtherProgram::TRow> TOtherProgram::Rows()
{
    auto text = [](const XSQLVAR& var) {
        if (RawValue::IsNull(var))
            return QStringLiteral("<null>");
        if ((var.sqltype & ~1) == SQL_LONG)
            return RawText::FromInt(RawValue::Long(var));
        int length = 0;
        const char* bytes = RawValue::VaryingBytes(var, &length);
        return RawText::FromCp1252(bytes, length);
    };
    RawTransaction transaction(FDatabase);
    std::map<int, TRow> rows;
    {
        RawStatement select(FDatabase, transaction,
                            "select AUTOID, CODICE_CLIENTE, NUMERO_CARTELLA, EXTFILE from IMMAGINI");
        select.Open();
        RawSQLDA& columns = select.Columns();
        while (select.Fetch())
            rows[RawValue::Long(columns.Var(0))] = {text(columns.Var(1)), text(columns.Var(2)), text(columns.Var(3))};
        select.CloseCursor();
    }
    transaction.Commit();
    return rows;
}
