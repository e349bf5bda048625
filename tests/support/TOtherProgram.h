// The other program of a shared database: a connection of its own made with
// the client library's calls directly, nothing of the client layer, as the
// imaging program or another workstation has one. It changes, deletes and
// inserts rows of IMMAGINI and commits each statement, or holds rows locked
// in a transaction it leaves open, and reads back what is stored. Every test
// that checks what the code under test committed reads it through here, so
// that a fault of the client layer cannot hide itself by reading its own
// writes back.
#pragma once

#include "tests/support/RawClient.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class TOtherProgram {
public:
    explicit TOtherProgram(const QString& DatabaseName);
    ~TOtherProgram();

    TOtherProgram(const TOtherProgram&) = delete;
    TOtherProgram& operator=(const TOtherProgram&) = delete;

    // One statement in a transaction of its own, committed. Its text goes
    // as Latin-1 bytes (code page 1252 for the characters the tests use).
    void Run(const QString& Sql);
    // The same with the text as UTF-8 bytes, for literals introduced by
    // _UTF8 that go to UTF8 or UNICODE_FSS columns.
    void RunUtf8(const QString& Sql);
    // One statement in the held transaction (started when none is), which
    // stays open: the rows it wrote stay locked until CommitHeld or RollbackHeld.
    void RunHeld(const QString& Sql);
    void CommitHeld();
    void RollbackHeld();

    // Any statement, in the held transaction when one is open (which stays
    // open), otherwise in one of its own, committed. Answers the first column
    // of every row as text ("<null>" for null), nothing for a statement
    // without rows.
    QStringList Column(const QString& Sql);

    // Every column of every row a select answers, as text ("<null>" for null).
    std::vector<QStringList> Table(const QString& Sql);

    // A stored row's columns as the record set shows them; "<null>" for null.
    struct TRow {
        QString client, chart, path;
        bool operator==(const TRow&) const = default;
    };
    // Every stored row by AUTOID.
    std::map<int, TRow> Rows();
    // The stored EXTFILE of one row: "<no row>" when there is none, "<null>" for null.
    QString Path(int AutoId);
    // AUTOID to EXTFILE of every stored row.
    std::map<int, QString> Paths();

    // EXTFILE of every stored row ("<null>" for null), read through a
    // connection made and dropped for the call, so that none is left to
    // hold the file: by AUTOID, or in the order the engine hands the rows
    // out unsorted, which is the order of the window's walk.
    enum class TOrder { ByAutoId, AsWalked };
    static QStringList Stored(const QString& DatabaseName, TOrder Order = TOrder::ByAutoId);

private:
    // Column's work in a given transaction.
    QStringList ColumnIn(RawTransaction& Transaction, const QString& Sql);

    RawAttachment FDatabase;
    std::unique_ptr<RawTransaction> FHeld;
};
