// The window's statements on IMMAGINI, kept once here for the window, the
// tests that drive it and the benchmarks. One list entry per line, as the
// record set takes its SQL.
//
// The select decides the grid's columns: their order is the order of its
// columns, and the grid gives each the width its field asks for. With the
// four columns below, EXTFILE comes last and still shows in the window's
// 457-pixel grid; a column added before it pushes the path out of view.
//
// Every row is read with its own identity (RDB$DB_KEY, the row's place in
// the database) and the number of the transaction that stored its current
// version (RDB$RECORD_VERSION). The record set makes no field of either, so
// the grid shows the four columns alone. The update and the delete address
// the row by its identity and act only while its version is the one read: a
// row another program wrote since matches nothing, whatever the collation of
// its columns, and the record set then reads it again by its identity. Keys
// play no part, so rows with a null or duplicate AUTOID, and tables without
// any key or index, are written like any other.
//
// The update and the insert give back what the database stored (the values
// triggers, generators and defaults set, the new version, and a new row's
// identity; an update leaves the identity as it is) in the same call, and the
// delete says whether it found its row: one round trip a write.
#pragma once

#include <QStringList>

namespace ImageStatements {

inline const QStringList kSelect = {
    QStringLiteral("select CODICE_CLIENTE,NUMERO_CARTELLA, AUTOID,EXTFILE, RDB$DB_KEY, RDB$RECORD_VERSION from IMMAGINI")};

inline const QStringList kModify = {
    QStringLiteral("update IMMAGINI"),
    QStringLiteral("set"),
    QStringLiteral("  EXTFILE = :EXTFILE"),
    QStringLiteral("where"),
    QStringLiteral("  RDB$DB_KEY = :OLD_DB_KEY and"),
    QStringLiteral("  RDB$RECORD_VERSION = :OLD_RDB$RECORD_VERSION"),
    QStringLiteral("returning CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, RDB$RECORD_VERSION")};

inline const QStringList kInsert = {
    QStringLiteral("insert into IMMAGINI"),
    QStringLiteral("  (AUTOID, EXTFILE)"),
    QStringLiteral("values"),
    QStringLiteral("  (:AUTOID, :EXTFILE)"),
    QStringLiteral("returning CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, RDB$DB_KEY, RDB$RECORD_VERSION")};

inline const QStringList kDelete = {
    QStringLiteral("delete from IMMAGINI"),
    QStringLiteral("where"),
    QStringLiteral("  RDB$DB_KEY = :OLD_DB_KEY and"),
    QStringLiteral("  RDB$RECORD_VERSION = :OLD_RDB$RECORD_VERSION"),
    QStringLiteral("returning RDB$DB_KEY")};

// Reads one row again by its identity: when a write matched nothing.
inline const QStringList kRefresh = {
    QStringLiteral("select CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, EXTFILE, RDB$DB_KEY, RDB$RECORD_VERSION"),
    QStringLiteral("from IMMAGINI"),
    QStringLiteral("where RDB$DB_KEY = :DB_KEY")};

// The rows a walk will look at, counted for its progress box.
inline const QStringList kCount = {QStringLiteral("select count(*) from IMMAGINI")};

} // namespace ImageStatements
