// TIBBatchWriter: writes one column of many rows of a record set through a
// Firebird server in one call, for a walk that would otherwise wait for the
// network twice a row. The call is an EXECUTE BLOCK that, for each row in
// turn, updates the column of the row addressed by its identity, only while
// the row is the version the record set read, in an autonomous transaction
// of its own: every row is committed before the next is written, so a walk
// cut off anywhere (the program or the server killed) leaves a clean prefix
// of committed rows. The block stops at the first row that another program
// changed or deleted meanwhile, or that cannot be written (a lock), and says
// which; the caller writes that row on its own, through the record set, and
// goes on from there. What each written row now holds (the column as stored,
// after triggers, and its new version) comes back in the same call and goes
// into the record set's cache and views.
//
// Only rows whose new value can go as it stands are taken: a null or empty
// value, one too long for the column or with letters its character set
// lacks is for the record set's own post, which refuses or stores it as it
// always does.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <vector>

class TField;
class TIBCustomDataSet;
class TIBSQL;

class TIBBatchWriter {
public:
    // The rows of one call, smallest to largest: the writer picks the size
    // whose call takes about kCallMs, so that the walk around it stays
    // responsive whatever the server's disk and the network.
    static constexpr int kSizes[] = {8, 32, 128};
    static constexpr int kCallMs = 60;

    // A writer for DataSet's field Field when the rows can be written this
    // way (the select reads each row's identity and version, the field's
    // column is a table's, and the connection reaches a server); nullptr
    // otherwise.
    static std::unique_ptr<TIBBatchWriter> For(TIBCustomDataSet& DataSet, TField& Field);
    ~TIBBatchWriter();

    TIBBatchWriter(const TIBBatchWriter&) = delete;
    TIBBatchWriter& operator=(const TIBBatchWriter&) = delete;

    // The most rows the next call takes.
    int Capacity() const { return kSizes[FSize]; }
    int Pending() const { return static_cast<int>(FPending.size()); }
    bool Full() const { return Pending() >= Capacity(); }
    // Queues the active row with its column's new value; false, and nothing
    // queued, when the value is not one to go in a batch (see above).
    bool Add(const QString& Value);
    // Writes the queued rows in order in one call and empties the queue;
    // answers how many were written and committed, a prefix of them. The
    // first row not written was changed or deleted meanwhile, or could not
    // be written; the caller writes it on its own.
    int Flush();

private:
    TIBBatchWriter(TIBCustomDataSet& DataSet, TField& Field, int Column);
    // The statement for Size rows, prepared on first use.
    TIBSQL& Statement(int Size);
    QString BlockText(int Size) const;

    TIBCustomDataSet& FDataSet;
    TField& FField;
    int FColumn;
    int FSize = 1;
    std::vector<std::unique_ptr<TIBSQL>> FStatements;
    // Record numbers of the queued rows.
    std::vector<int> FPending;
    QElapsedTimer FClock;
};
