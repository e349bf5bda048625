/*
 * For accepts a field only when the record set is active, the column can be batched and the
 * connection is remote, and it prepares the block at the starting capacity at once. Add binds each
 * queued row into the three parameters at 3 × Pending of the statement for Capacity(). Flush runs
 * that same statement, reads the suspended rows in order and hands each one to the record set.
 * FSize changes only in Flush, after the queue is emptied, so Add and Flush always use one
 * statement.
 */
#include "ibclient/ibdataset/TIBBatchWriter.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/dataset/TField.h"
#include "ibclient/ibdataset/TIBCellRules.h"
#include "ibclient/ibdataset/TIBCustomDataSet.h"
#include "ibclient/sql/TIBDatabase.h"
#include "ibclient/sql/TIBSQL.h"
#include "ibclient/sql/TIBXSQLDA.h"
#include "ibclient/sql/TIBXSQLVAR.h"
#include "ibclient/sql/TSQLVAR_V1.h"

#include <algorithm>
#include <iterator>

namespace {

// What each row of the block's answer says.
enum TRowState { rsWritten = 0, rsNotAsRead = 1, rsFailed = 2 };

// Whether the connection reaches a server: the embedded engine's own
// attachments have no remote protocol.
bool ThroughServer(TIBCustomDataSet& dataSet)
{
    // An embedded attachment has a null MON$REMOTE_PROTOCOL; no row at all also counts as not
    // remote.
    TIBSQL probe(nullptr);
    probe.SetDatabase(dataSet.Database());
    probe.SetTransaction(dataSet.Transaction());
    probe.SetSQLText(QStringLiteral("select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS "
                                    "where MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    probe.ExecQuery();
    const bool remote = !probe.Eof() && !probe.Fields(0)->IsNull();
    probe.Close();
    return remote;
}

} // namespace

std::unique_ptr<TIBBatchWriter> TIBBatchWriter::For(TIBCustomDataSet& DataSet, TField& Field)
{
    // FieldNo counts from 1, the record set's columns from 0.
    const int column = Field.FieldNo() - 1;
    if (!DataSet.Active() || !DataSet.CanWriteInBatches(column) || !ThroughServer(DataSet))
        return nullptr;
    auto writer = std::unique_ptr<TIBBatchWriter>(new TIBBatchWriter(DataSet, Field, column));
    // A server that cannot run the block (one without autonomous
    // transactions, a user without the rights) leaves the rows to the record
    // set's own posts.
    try {
        // Prepares the block for 32 rows, kSizes[1] as FSize starts, so a server that cannot run
        // it is found before any row is queued.
        writer->Statement(writer->Capacity());
    } catch (const EIBError&) {
        return nullptr;
    }
    return writer;
}

TIBBatchWriter::TIBBatchWriter(TIBCustomDataSet& DataSet, TField& Field, int Column)
    : FDataSet(DataSet), FField(Field), FColumn(Column)
{
    FStatements.resize(std::size(kSizes));
}

TIBBatchWriter::~TIBBatchWriter() = default;

QString TIBBatchWriter::BlockText(int Size) const
{
    const TIBDataSetBatchColumn c = FDataSet.BatchColumn(FColumn);
    const QString key = QStringLiteral("char(%1) character set octets").arg(c.IdentityLength);
    const QString type = QStringLiteral("type of column %1.%2").arg(c.Relation, c.Column);
    QStringList inputs;
    for (int i = 0; i < Size; ++i)
        inputs << QStringLiteral("K%1 %2 = :K%1, V%1 double precision = :V%1, P%1 %3 = :P%1").arg(i).arg(key, type);
    QString text = QStringLiteral("execute block (%1)\n"
                                  "returns (N integer, ST integer, P %2, V double precision)\n"
                                  "as\nbegin\n  N = 0;\n  ST = %3;\n")
                       .arg(inputs.join(QStringLiteral(",\n  ")), type)
                       .arg(rsWritten);
    // Each row suspends N as its own index together with ST, and N then moves past it; a null key
    // skips the row, which is how unused slots are passed over.
    for (int i = 0; i < Size; ++i)
        text += QStringLiteral("  if (K%1 is not null) then\n  begin\n"
                               "    in autonomous transaction do\n"
                               "      update %2 set %3 = :P%1 where RDB$DB_KEY = :K%1 and RDB$RECORD_VERSION = :V%1\n"
                               "      returning %3, RDB$RECORD_VERSION into :P, :V;\n"
                               "    if (row_count = 0) then begin ST = %4; suspend; exit; end\n"
                               "    suspend;\n  end\n  N = %5;\n")
                    .arg(i)
                    .arg(c.Relation, c.Column)
                    .arg(rsNotAsRead)
                    .arg(i + 1);
    // The server's own message is lost here; the caller's write of the row
    // on its own gives it again, if the row still cannot be written.
    text += QStringLiteral("  when any do begin ST = %1; suspend; end\nend").arg(rsFailed);
    return text;
}

TIBSQL& TIBBatchWriter::Statement(int Size)
{
    // Size must be one of kSizes; any other leaves the index at the array's end and at() throws.
    const auto index = static_cast<std::size_t>(std::find(std::begin(kSizes), std::end(kSizes), Size) - std::begin(kSizes));
    std::unique_ptr<TIBSQL>& statement = FStatements.at(index);
    if (!statement) {
        auto prepared = std::make_unique<TIBSQL>(nullptr);
        prepared->SetDatabase(FDataSet.Database());
        prepared->SetTransaction(FDataSet.Transaction());
        prepared->SetGoToFirstRecordOnExecute(false);
        prepared->SetSQLText(BlockText(Size));
        prepared->Prepare();
        statement = std::move(prepared);
    }
    return *statement;
}

bool TIBBatchWriter::Add(const QString& Value)
{
    if (Value.isEmpty() || Value.size() > FField.Size())
        return false;
    const int recordNumber = FDataSet.RecNo() - 1;
    if (recordNumber < 0)
        return false;
    TIBXSQLDA& params = *Statement(Capacity()).Params();
    const int at = 3 * Pending();
    try {
        FDataSet.BindRowIdentity(recordNumber, params.Vars(at), params.Vars(at + 1));
        params.Vars(at + 2)->SetAsString(Value);
    } catch (const EIBError&) {
        // A value the column cannot take as it stands: the record set's own
        // post refuses it with its reason.
        params.Vars(at)->SetIsNull(true);
        return false;
    }
    FPending.push_back(recordNumber);
    return true;
}

int TIBBatchWriter::Flush()
{
    if (FPending.empty())
        return 0;
    // The queue is emptied before the call, so it stays empty even when the call fails.
    const std::vector<int> pending = std::exchange(FPending, {});
    const int size = Capacity();
    TIBSQL& statement = Statement(size);
    TIBXSQLDA& params = *statement.Params();
    // Slots past the queued rows may still hold an earlier call's keys, and a null key makes the
    // block skip them. With capacity 32 and 5 queued, keys 15, 18 and so on up to 93 are nulled.
    for (int i = static_cast<int>(pending.size()); i < size; ++i)
        params.Vars(3 * i)->SetIsNull(true);
    FClock.start();
    statement.ExecQuery();
    int written = 0;
    try {
        while (TIBXSQLDA* row = statement.Next()) {
            // Rows are taken while each is written and its N is the next in order; the first
            // failed, changed or out-of-order answer ends the prefix.
            if (row->Vars(1)->AsLong() != rsWritten)
                break;
            const int index = row->Vars(0)->AsLong();
            if (index != written || index >= static_cast<int>(pending.size()))
                break;
            FDataSet.TakeWrittenCell(pending[static_cast<std::size_t>(index)], FColumn, row->Vars(2), row->Vars(3));
            ++written;
        }
    } catch (...) {
        // The cursor is closed before the error goes on, so the statement can run again.
        statement.Close();
        throw;
    }
    statement.Close();
    FDataSet.WrittenCellsShown();
    // The next call's size: as many rows as take about kCallMs at this pace.
    if (written > 0) {
        // The time covers the call, the reading and the cache updates. Example: 32 rows in 480 ms
        // make 15 ms a row; 32 × 15 exceeds 60, so FSize stays 0 and the next call takes 8 rows.
        const double msPerRow = static_cast<double>(std::max<qint64>(FClock.elapsed(), 1)) / written;
        FSize = 0;
        while (FSize + 1 < static_cast<int>(std::size(kSizes)) && kSizes[FSize + 1] * msPerRow <= kCallMs)
            ++FSize;
    }
    return written;
}
