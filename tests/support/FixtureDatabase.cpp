/*
 * Builds Firebird test databases by putting a CREATE DATABASE header in front of SQL scripts,
 * running the result through isql-fb in a child process, then turning forced writes off with gfix.
 * Each distinct script list and dialect is built once per process into a template file in a
 * process-wide temporary folder. Every Create or CreateEmpty call copies that template to the
 * caller's path. RunIsql and RunGfix use the same child-process runner, which drops LD_PRELOAD,
 * merges stdout with stderr and returns the combined text. Failures throw std::runtime_error, with
 * the tool's output where there is one.
 */
#include "tests/support/FixtureDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

namespace FixtureDatabase {
namespace {

// One temporary folder for the whole process holds the templates and the generated scripts. As a
// function-local static it is made on first use and removed with its contents at program exit.
QTemporaryDir& TemplateDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velmora-templates-XXXXXX"));
    return dir;
}

[[noreturn]] void Fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// Runs program with arguments and returns its merged stdout and stderr as text. exitCode receives
// the exit code, or -1 when the process did not end normally. extraEnv entries are NAME=value
// pairs laid over the inherited environment.
QString Run(const QString& program, const QStringList& arguments, const QStringList& extraEnv, int* exitCode)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tools are ordinary programs: no sanitizer runtime of ours is preloaded into them.
    env.remove(QStringLiteral("LD_PRELOAD"));
    for (const QString& entry : extraEnv) {
        const qsizetype eq = entry.indexOf(u'=');
        // Splitting at the first '=' lets a value contain '=' itself. An entry with no '=' gives
        // eq -1, so left(-1) yields the whole entry as the name and mid(0) the whole entry as the
        // value.
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Only the start has a short limit of 10 s; the run itself gets up to 600 s before the output
    // read so far is returned.
    if (!process.waitForStarted(10000))
        Fail(QStringLiteral("cannot start %1").arg(program));
    process.waitForFinished(600000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAll());
}

// Each call writes to a new numbered file (script-1.sql, script-2.sql, ...) in the template
// folder, so an earlier script is never overwritten.
QString WriteTempScript(const QByteArray& content)
{
    static int counter = 0;
    const QString path = TemplateDir().path() + QStringLiteral("/script-%1.sql").arg(++counter);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        Fail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

// This header opens every build script: it selects the dialect, then creates the file at path as
// SYSDBA with 8192-byte pages and character set NONE, so the statements after it run attached to
// the new database.
QByteArray CreateHeader(const QString& path, int dialect)
{
    return QStringLiteral("SET SQL DIALECT %1;\nCREATE DATABASE '%2' USER 'SYSDBA' PASSWORD '%3' "
                          "PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;\n")
        .arg(dialect)
        .arg(path, QLatin1String(kPassword))
        .toLocal8Bit();
}

// A script's text: a file under tests/sql, with the values after "?"
// ("NAME=value&...") put in place of its {NAME}s.
QByteArray ScriptText(const QString& script)
{
    // Example: "row_series.sql?FIRST=1&LAST=10" reads row_series.sql from SqlDir() and puts 1 in
    // place of {FIRST} and 10 in place of {LAST}. With no '?', query is -1 and left(-1) takes the
    // whole name.
    const qsizetype query = script.indexOf(u'?');
    QFile file(SqlDir() + u'/' + script.left(query));
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("cannot read script %1").arg(file.fileName()));
    // Reading and writing as Latin-1 keeps each byte as one character, so non-ASCII bytes pass
    // through unchanged.
    QString text = QString::fromLatin1(file.readAll());
    if (query >= 0) {
        for (const QString& pair : script.mid(query + 1).split(u'&')) {
            const qsizetype eq = pair.indexOf(u'=');
            text.replace(u'{' + pair.left(eq) + u'}', pair.mid(eq + 1));
        }
    }
    // Any uppercase {NAME} still present is a placeholder that got no value; it is refused here
    // rather than reaching isql as literal text.
    if (text.contains(QRegularExpression(QStringLiteral("\\{[A-Z]+\\}"))))
        Fail(QStringLiteral("script %1 has a value left unset").arg(script));
    return text.toLatin1();
}

// A COMMIT follows every script, so what one script defines is committed before the next script
// uses it.
void Build(const QStringList& scripts, const QString& path, int dialect)
{
    QByteArray content = CreateHeader(path, dialect);
    for (const QString& script : scripts) {
        content += ScriptText(script);
        content += "\nCOMMIT;\n";
    }
    int exitCode = 0;
    const QString output = Run(QStringLiteral("isql-fb"),
                               {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"),
                                WriteTempScript(content)},
                               {}, &exitCode);
    // A zero exit code alone does not count as success: the database file must also exist.
    if (exitCode != 0 || !QFile::exists(path))
        Fail(QStringLiteral("creating %1 from %2 failed:\n%3").arg(path, scripts.join(u'+'), output));
    // The forced-writes setting is kept in the database file, so every copy made from this
    // template inherits async writes.
    if (RunGfix({QStringLiteral("-write"), QStringLiteral("async"), path}) != 0)
        Fail(QStringLiteral("gfix -write async %1 failed").arg(path));
}

// Templates are keyed by script list and dialect, e.g. "patient_schema.sql+patient_rows.sql|1".
// The first request builds t1.fdb and later identical requests only copy it.
void CopyTemplate(const QStringList& scripts, const QString& targetPath, int dialect)
{
    static QHash<QString, QString> templates;
    const QString key = scripts.join(u'+') + u'|' + QString::number(dialect);
    auto it = templates.find(key);
    if (it == templates.end()) {
        static int counter = 0;
        const QString name = TemplateDir().path() + QStringLiteral("/t%1.fdb").arg(++counter);
        Build(scripts, name, dialect);
        it = templates.insert(key, name);
    }
    // The old target is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(targetPath);
    if (!QFile::copy(it.value(), targetPath))
        Fail(QStringLiteral("cannot copy the template to %1").arg(targetPath));
    // Owner and group get read and write access to the copy; others get none.
    QFile::setPermissions(targetPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
}

} // namespace

// When VELMORA_TEST_SQL_DIR is set and non-empty, it overrides the folder compiled into the tests.
QString SqlDir()
{
    const QByteArray fromEnv = qgetenv("VELMORA_TEST_SQL_DIR");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return QStringLiteral(VELMORA_TEST_SQL_DIR);
}

void Create(const QStringList& scripts, const QString& targetPath, int dialect)
{
    CopyTemplate(scripts, targetPath, dialect);
}

void CreateEmpty(const QString& targetPath, int dialect)
{
    CopyTemplate({}, targetPath, dialect);
}

// A CONNECT as SYSDBA goes before the caller's SQL and a COMMIT after it, so the SQL runs in one
// session whose work is committed at the end. With -b, isql stops at the first failing statement,
// and a nonzero exit throws with the output.
QString RunIsql(const QString& database, const QString& sql, const QStringList& extraEnv)
{
    QByteArray content = QStringLiteral("CONNECT '%1' USER 'SYSDBA' PASSWORD '%2';\n")
                             .arg(database, QLatin1String(kPassword))
                             .toLocal8Bit();
    content += sql.toLocal8Bit();
    content += "\nCOMMIT;\n";
    int exitCode = 0;
    const QString output = Run(QStringLiteral("isql-fb"),
                               {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-i"),
                                WriteTempScript(content)},
                               extraEnv, &exitCode);
    if (exitCode != 0)
        Fail(QStringLiteral("isql-fb on %1 failed:\n%2").arg(database, output));
    return output;
}

// The SYSDBA credentials go before the caller's arguments. The exit code is returned rather than
// thrown, so the caller decides what a failure means.
int RunGfix(const QStringList& arguments, QString* output)
{
    int exitCode = 0;
    QStringList args = {QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-password"),
                        QLatin1String(kPassword)};
    args += arguments;
    const QString text = Run(QStringLiteral("gfix"), args, {}, &exitCode);
    if (output)
        *output = text;
    return exitCode;
}

} // namespace FixtureDatabase
