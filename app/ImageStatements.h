// The window's statements on IMMAGINI, kept once here for the window, the
// tests that drive it and the benchmarks. One list entry per line, as the
// record set takes its SQL.
//
// The select decides the grid's columns: their order is the order of its
// columns, and the grid gives each the width its field asks for. With the
// four columns below, EXTFILE comes last and still shows in the window's
// 457-pixel grid; a column added before it pushes the path out of view.
//
// The update and the delete compare every column the select reads, null-safe,
// with the values the row had when it was read: they act only on a row that
// still holds what the operator (or a rewrite) saw. A row another program
// changed or deleted meanwhile matches nothing, and the record set then reads
// it again by its key with the refresh statement.
#pragma once

#include <QStringList>

namespace ImageStatements {

inline const QStringList kSelect = {
    QStringLiteral("select CODICE_CLIENTE,NUMERO_CARTELLA, AUTOID,EXTFILE from IMMAGINI")};

inline const QStringList kModify = {
    QStringLiteral("update IMMAGINI"),
    QStringLiteral("set"),
    QStringLiteral("  EXTFILE = :EXTFILE"),
    QStringLiteral("where"),
    QStringLiteral("  AUTOID is not distinct from :OLD_AUTOID and"),
    QStringLiteral("  CODICE_CLIENTE is not distinct from :OLD_CODICE_CLIENTE and"),
    QStringLiteral("  NUMERO_CARTELLA is not distinct from :OLD_NUMERO_CARTELLA and"),
    QStringLiteral("  EXTFILE is not distinct from :OLD_EXTFILE")};

inline const QStringList kInsert = {
    QStringLiteral("insert into IMMAGINI"),
    QStringLiteral("  (AUTOID, EXTFILE)"),
    QStringLiteral("values"),
    QStringLiteral("  (:AUTOID, :EXTFILE)")};

inline const QStringList kDelete = {
    QStringLiteral("delete from IMMAGINI"),
    QStringLiteral("where"),
    QStringLiteral("  AUTOID is not distinct from :OLD_AUTOID and"),
    QStringLiteral("  CODICE_CLIENTE is not distinct from :OLD_CODICE_CLIENTE and"),
    QStringLiteral("  NUMERO_CARTELLA is not distinct from :OLD_NUMERO_CARTELLA and"),
    QStringLiteral("  EXTFILE is not distinct from :OLD_EXTFILE")};

// Reads one row again by its key: after a write, and when a write matched no row.
inline const QStringList kRefresh = {
    QStringLiteral("Select "),
    QStringLiteral("  CODICE_CLIENTE,"),
    QStringLiteral("  NUMERO_CARTELLA,"),
    QStringLiteral("  AUTOID,"),
    QStringLiteral("  ZONA,"),
    QStringLiteral("  DATA,"),
    QStringLiteral("  EXTFILE,"),
    QStringLiteral("  GRAPHICS,"),
    QStringLiteral("  COMMENTO,"),
    QStringLiteral("  MISURE"),
    QStringLiteral("from IMMAGINI "),
    QStringLiteral("where"),
    QStringLiteral("  AUTOID = :AUTOID")};

// The rows a walk will look at, counted for its progress box.
inline const QStringList kCount = {QStringLiteral("select count(*) from IMMAGINI")};

} // namespace ImageStatements
