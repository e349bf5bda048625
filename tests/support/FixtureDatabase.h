// Test databases, made by the tests themselves from the SQL scripts under
// tests/sql through the embedded engine (isql-fb, a process of its own, so
// that no file stays open in the test process).
//
// Each script is run once per test process and dialect into a template file;
// every test then gets its own copy, so tests never share a database.
#pragma once

#include "app/TDatabaseSetup.h"

#include <QString>
#include <QStringList>

namespace FixtureDatabase {

// The SYSDBA password the program is configured with; fixtures and the
// loopback server use it too.
inline constexpr const char* kPassword = TDatabaseSetup::kPassword;

// Directory holding the SQL scripts.
QString SqlDir();

// The patient database: IMMAGINI and a handful of rows.
inline const QStringList kPatient = {QStringLiteral("patient_schema.sql"), QStringLiteral("patient_rows.sql")};

// IMMAGINI with one row of each kind of path the rewrite commands meet,
// AUTOID 1 to 8, the paths they hold, by AUTOID, and those the window's
// default rewrite (TRewriteRule::Defaults) leaves: the first two rows
// rewritten, the second at both of its occurrences.
inline const QStringList kRewriteRows = {QStringLiteral("patient_schema.sql"), QStringLiteral("rewrite_rows.sql")};
inline const QStringList kRewriteRowsPaths = {
    "+\\immagini\\2003\\p.jpg", "+\\immagini\\a\\+\\immagini\\b.jpg", "x+\\immagini\\c.jpg",
    "D:\\Archivio\\immagini\\d.jpg", "<null>", "", "+\\IMMAGINI\\e.jpg", "E:\\fotoimmagini2\\f.jpg"};
inline const QStringList kRewriteRowsRewritten = {
    ":immagini:2003\\p.jpg", ":immagini:a\\:immagini:b.jpg", "x+\\immagini\\c.jpg",
    "D:\\Archivio\\immagini\\d.jpg", "<null>", "", "+\\IMMAGINI\\e.jpg", "E:\\fotoimmagini2\\f.jpg"};

// A series of generated rows, AUTOID first to last, with CODICE_CLIENTE
// client + AUTOID mod clients, NUMERO_CARTELLA AUTOID mod charts and EXTFILE
// "+\\immagini\\<folder>\\<AUTOID>.jpg". Script() names it among the
// scripts given to Create (row_series.sql with these numbers filled in).
struct TRowSeries {
    int first, last;
    int client, clients;
    int charts;
    const char* folder;

    QString Script() const
    {
        return QStringLiteral("row_series.sql?FIRST=%1&LAST=%2&CLIENT=%3&CLIENTS=%4&CHARTS=%5&FOLDER=%6")
            .arg(first)
            .arg(last)
            .arg(client)
            .arg(clients)
            .arg(charts)
            .arg(QLatin1String(folder));
    }
};

// 1,500 rows after the handful of the patient database or of kRewriteRows.
inline constexpr TRowSeries kManyRows{100, 1599, 200, 7, 5, "serie"};
// 6,000 more after those, for walks that must make the database file grow.
inline constexpr TRowSeries kMoreRows{2000, 7999, 300, 11, 4, "archivio"};
// 150,000 rows alone: a rewrite of them runs long enough to show its
// progress box.
inline constexpr TRowSeries kLongWalkRows{1, 150000, 300, 11, 7, "lunga"};
// IMMAGINI with kLongWalkRows alone.
inline const QStringList kLongWalk = {QStringLiteral("patient_schema.sql"), kLongWalkRows.Script()};
// 100,000 rows alone, for the rewrite walk's benchmark.
inline constexpr TRowSeries kWalkRows{1, 100000, 1000, 97, 13, "walk"};

// Creates targetPath as a copy of the database made by running `scripts`
// (file names under tests/sql, or a TRowSeries's Script(), in order) in the given SQL dialect, with
// forced writes off.
void Create(const QStringList& scripts, const QString& targetPath, int dialect = 1);

// Creates an empty database (no script).
void CreateEmpty(const QString& targetPath, int dialect = 1);

// Runs SQL text against an existing database file through isql-fb, as SYSDBA.
// The file must not be open in the calling process. Returns isql's output;
// a failing statement fails the call with the output in the exception text.
QString RunIsql(const QString& database, const QString& sql, const QStringList& extraEnv = {});

// Runs gfix with the given arguments; answers its exit code and output.
int RunGfix(const QStringList& arguments, QString* output = nullptr);

} // namespace FixtureDatabase
