// Clock, memory, tables and the cached IMMAGINI databases of the benchmarks.
#include "bench/BenchCommon.h"

#include "tests/support/FixtureDatabase.h"
#include "tests/support/RoundTripLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include <time.h>

namespace Bench {
namespace {

// Reads one field of /proc/self/status: the line "VmRSS:    5120 kB" gives 5120, as std::stol
// skips the blanks after the prefix and stops at " kB". Answers -1 when no line carries the key,
// also when the file cannot be read.
long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon belongs to the prefix, so the key must match the whole field name up to its colon.
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Bumped whenever the generated rows change, so that stale caches are not reused.
constexpr int kGeneratorVersion = 1;

// SET TERM switches the terminator, so the semicolons inside the block do not end it early. The
// path branches are tried in order and the earlier test wins: I = 103 has MOD(I, 20) = 3 and
// MOD(I, 50) = 3 and gets the 8-bit folder, while I = 153 has MOD(I, 20) = 13 and is written
// already converted. Y runs from 1998 to 2023; I = 7 gives 2005.
QString GeneratorSql(int rows)
{
    // One statement, one transaction: a million rows take seconds, not minutes.
    return QStringLiteral(
               "SET TERM ^ ;\n"
               "EXECUTE BLOCK AS\n"
               "DECLARE I INTEGER = 1;\n"
               "DECLARE Y INTEGER;\n"
               "DECLARE P VARCHAR(255);\n"
               "BEGIN\n"
               "  WHILE (I <= %1) DO BEGIN\n"
               "    Y = 1998 + MOD(I, 26);\n"
               "    P = 'p' || LPAD(MOD(I, 100000), 5, '0') || '.jpg';\n"
               "    IF (MOD(I, 20) = 7) THEN P = 'C:\\Ostra\\Immagini\\' || Y || '\\' || P;\n"
               "    ELSE IF (MOD(I, 20) = 13) THEN P = ':immagini:' || Y || ':' || P;\n"
               "    ELSE IF (MOD(I, 50) = 3) THEN P = '+\\immagini\\Citt\u00e0 d\u00e9\\' || Y || '\\' || P;\n"
               "    ELSE P = '+\\immagini\\' || Y || '\\' || P;\n"
               "    INSERT INTO IMMAGINI (CODICE_CLIENTE, NUMERO_CARTELLA, AUTOID, ZONA, DATA, EXTFILE)\n"
               "      VALUES (1 + MOD(:I * 7919, 20000), 1 + MOD(:I, 37), :I, 'Zona ' || MOD(:I, 9), '2015-01-01', :P);\n"
               "    I = I + 1;\n"
               "  END\n"
               "END^\n"
               "SET TERM ; ^\n")
        .arg(rows);
}

} // namespace

double Median(std::vector<double> values)
{
    // An empty series answers 0 rather than failing, so a table with no runs prints zeros.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    // An odd count takes the middle value, an even count the mean of the two middle ones: {5, 1,
    // 3} sorts to {1, 3, 5} and gives 3; {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double CpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // 2 s and 500000 ns come to 2000.5 ms.
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void TSamples::Start()
{
    // The round-trip count is read before both clocks here and after them in Stop, so reading it
    // stays outside the timed span.
    if (FLink)
        FRoundTripsStart = FLink->RoundTrips();
    FWallStart = NowMs();
    FCpuStart = CpuMs();
}

void TSamples::Stop()
{
    FWall.push_back(NowMs() - FWallStart);
    FCpu.push_back(CpuMs() - FCpuStart);
    // Without a link no round trips are recorded, and RoundTripsMedian then answers 0 from the
    // empty series.
    if (FLink)
        FRoundTrips.push_back(double(FLink->RoundTrips() - FRoundTripsStart));
}

TRunRatios RunRatios(const TSamples& measured, const TSamples& baseline)
{
    const std::vector<double>& a = measured.Walls();
    const std::vector<double>& b = baseline.Walls();
    std::vector<double> ratios;
    // Runs are paired by index, only as many as both series hold: measured walls 110 and 220
    // against baseline 100 and 200 give ratios 1.1 and 1.1.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        ratios.push_back(a[i] / b[i]);
    // With no paired run all three values stay 0.
    if (ratios.empty())
        return {};
    const auto [lowest, highest] = std::minmax_element(ratios.begin(), ratios.end());
    return {Median(ratios), *lowest, *highest};
}

void PrintRunRatios(const TSamples& measured, const TSamples& baseline)
{
    const TRunRatios r = RunRatios(measured, baseline);
    // The run count printed is the smaller of the two, the same count RunRatios paired.
    std::printf("   run by run: median %.3f, from %.3f to %.3f over %d runs\n", r.median, r.lowest, r.highest,
                std::min(measured.Count(), baseline.Count()));
}

long RssKiB()
{
    return StatusKiB("VmRSS");
}

long PeakRssKiB()
{
    return StatusKiB("VmHWM");
}

bool ResetPeakRss()
{
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 to clear_refs asks the kernel to reset the peak resident set.
    clear << "5";
    clear.flush();
    // The reset counts as done only when the peak comes back within 64 KiB of the current resident
    // set; a write error or a peak left above that answers false.
    return clear.good() && PeakRssKiB() <= RssKiB() + 64;
}

const char* OnOff(bool value)
{
    return value ? "on" : "off";
}

QString CacheDir()
{
    QString dir = qEnvironmentVariable("VELMORA_BENCH_CACHE");
    // An empty or unset variable falls back to the temporary folder.
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/velmora-bench");
    QDir().mkpath(dir);
    return dir;
}

QString ImmaginiDatabase(int rows, bool forcedWrites)
{
    // 1000000 rows with forced writes on give "<CacheDir>/immagini-g1-1000000-fwon.fdb"; raising
    // kGeneratorVersion changes every name, so older files are not found.
    const QString name = QStringLiteral("%1/immagini-g%2-%3-fw%4.fdb")
                             .arg(CacheDir())
                             .arg(kGeneratorVersion)
                             .arg(rows)
                             .arg(QLatin1String(OnOff(forcedWrites)));
    if (QFileInfo::exists(name))
        return name;

    const QString part = name + QStringLiteral(".part");
    // A .part left by an interrupted run is removed first, since QFile::copy does not overwrite an
    // existing file.
    QFile::remove(part);
    // The forced-writes-on file calls this function for the off variant, which generates that one
    // first when it is not cached yet.
    if (forcedWrites) {
        // The rows are generated once with forced writes off; this is a copy
        // switched with gfix.
        if (!QFile::copy(ImmaginiDatabase(rows, false), part))
            throw std::runtime_error("cannot copy the generated database to " + part.toStdString());
        if (FixtureDatabase::RunGfix({QStringLiteral("-write"), QStringLiteral("sync"), part}) != 0)
            throw std::runtime_error("gfix -write sync failed on " + part.toStdString());
    } else {
        std::fprintf(stderr, "generating %d rows into %s ...\n", rows, qPrintable(name));
        const double start = NowMs();
        // The schema goes into the .part file, then isql fills it with the generator script.
        FixtureDatabase::Create({QStringLiteral("patient_schema.sql")}, part);
        FixtureDatabase::RunIsql(part, GeneratorSql(rows));
        std::fprintf(stderr, "generated in %.1f s\n", (NowMs() - start) / 1000);
    }
    // Renamed only when complete, so an interrupted run leaves no half database.
    if (!QFile::rename(part, name))
        throw std::runtime_error("cannot rename " + part.toStdString());
    return name;
}

QString WorkCopy(const QString& cached, const QString& folder, const QString& name)
{
    // QFile::copy does not overwrite, so a copy left at this path by an earlier run is removed
    // first.
    const QString path = folder + u'/' + name;
    QFile::remove(path);
    if (!QFile::copy(cached, path))
        throw std::runtime_error("cannot copy " + cached.toStdString() + " to " + path.toStdString());
    // Owner read and write are set, so the walks can write the copy whatever permissions it took
    // from the cached file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

Table::Table(QStringList headers) : FHeaders(std::move(headers)) {}

void Table::AddRow(QStringList cells)
{
    FRows.push_back(std::move(cells));
}

void Table::Print() const
{
    // Each column is as wide as its header or its widest cell; cells past the header count are
    // neither measured nor printed.
    std::vector<qsizetype> widths;
    for (const QString& h : FHeaders)
        widths.push_back(h.size());
    for (const QStringList& row : FRows)
        for (qsizetype i = 0; i < row.size() && i < qsizetype(widths.size()); ++i)
            widths[std::size_t(i)] = std::max(widths[std::size_t(i)], row[i].size());
    auto print = [&](const QStringList& cells) {
        QString line;
        for (qsizetype i = 0; i < cells.size() && i < qsizetype(widths.size()); ++i) {
            // Text left, numbers right.
            const bool number = i > 0;
            // The first column is left-aligned and every later one right-aligned, padded to the
            // column width.
            line += number ? cells[i].rightJustified(widths[std::size_t(i)]) : cells[i].leftJustified(widths[std::size_t(i)]);
            line += QStringLiteral("  ");
        }
        // The gap after the last cell and the padding of a short last cell are cut, so lines end
        // without blanks.
        while (line.endsWith(u' '))
            line.chop(1);
        std::printf("%s\n", qPrintable(line));
    };
    print(FHeaders);
    QString rule;
    for (qsizetype w : widths)
        rule += QString(w, u'-') + QStringLiteral("  ");
    // One run of dashes per column width with the same two-space gaps, trimmed at the end.
    std::printf("%s\n", qPrintable(rule.trimmed()));
    for (const QStringList& row : FRows)
        print(row);
    std::fflush(stdout);
}

QString Ms(double milliseconds)
{
    // Under 10 ms three decimals, else one: 3.14159 gives "3.142", 123.456 gives "123.5".
    return QString::number(milliseconds, 'f', milliseconds < 10 ? 3 : 1);
}

QString Ratio(double value)
{
    return QString::number(value, 'f', 3);
}

QString Verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

bool TakeCommonOption(const QStringList& args, qsizetype& i, TCommonOptions& options)
{
    const QString& a = args[i];
    // When an option's value is missing the option is not taken, and i stays where it was.
    const bool hasValue = i + 1 < args.size();
    if (a == QLatin1String("--part") && hasValue) {
        options.part = args[++i];
    } else if (a == QLatin1String("--forced-writes") && hasValue) {
        const QString v = args[++i];
        // "both" runs off, then on; any other value, "off" or a typo alike, gives a single entry
        // that is on only for exactly "on".
        options.forcedWrites = v == QLatin1String("both") ? std::vector<bool>{false, true}
                                                          : std::vector<bool>{v == QLatin1String("on")};
    } else if (a == QLatin1String("--server")) {
        options.server = true;
    } else if (a == QLatin1String("--latency") && hasValue) {
        bool number = false;
        const int ms = args[++i].toInt(&number);
        // A non-numeric or negative delay throws rather than answering false, because the option
        // itself was recognised.
        if (!number || ms < 0)
            throw std::runtime_error("--latency takes a number of milliseconds");
        options.latency = std::chrono::milliseconds(ms);
        // A delay needs the link, which only the server setting provides, so --latency also sets
        // server.
        options.server = true;
    } else {
        return false;
    }
    return true;
}

void PrintWalkReport(const TWalkReport& report, const TSamples& raw, const TSamples& ours)
{
    const double rawMs = raw.WallMedian();
    const double oursMs = ours.WallMedian();
    QString engine = report.server ? QStringLiteral("loopback server (cpu: this process only)")
                                   : QStringLiteral("embedded engine");
    if (report.server && !report.route.isEmpty())
        engine += QStringLiteral(", ") + report.route;
    std::printf("\n%s;\n   %s, forced writes %s, median of %d runs\n", qPrintable(report.heading),
                qPrintable(engine), OnOff(report.forcedWrites), report.runs);
    QStringList headers = {QStringLiteral("what"),  QStringLiteral("wall ms"), QStringLiteral("us per changed row"),
                           report.ratioHeader,       QStringLiteral("goal"),    QStringLiteral("verdict")};
    // Microseconds per changed row: 200 ms over 5000 changed rows gives 40.0. The raw row is the
    // reference, hence its fixed ratio 1.000 and no goal or verdict.
    QStringList rawRow = {report.rawName, Ms(rawMs), QString::number(rawMs * 1000 / report.changed, 'f', 1),
                          QStringLiteral("1.000"), QString(), QString()};
    QStringList oursRow = {report.oursName,
                           Ms(oursMs),
                           QString::number(oursMs * 1000 / report.changed, 'f', 1),
                           Ratio(oursMs / rawMs),
                           QStringLiteral("<= %1").arg(report.goal),
                           Verdict(oursMs / rawMs <= report.goal)};
    for (const TWalkReport::TExtraColumn& column : report.extra) {
        headers << column.header;
        rawRow << column.raw;
        oursRow << column.ours;
    }
    Table table(headers);
    table.AddRow(rawRow);
    table.AddRow(oursRow);
    table.Print();
    // The walk under test is the measured side and the raw loop the baseline.
    PrintRunRatios(ours, raw);
}

void PrintWalkRates(const std::vector<TWalkLoop>& loops, int changed)
{
    // With no changed row the rates below would divide by zero, so only a note is printed.
    if (changed <= 0) {
        std::printf("   no row changed\n");
        return;
    }
    QStringList rates;
    QStringList trips;
    for (const TWalkLoop& loop : loops) {
        // Rows per second from the median wall time: 5000 rows in 250 ms give 20000.
        rates << QStringLiteral("%1 %2").arg(loop.name).arg(qRound64(changed / loop.samples->WallMedian() * 1000));
        // Only loops flagged for it and timed through a link join the round-trip line; a median of
        // 15000 round trips over 5000 rows prints 3.00.
        if (loop.roundTrips && loop.samples->CountsRoundTrips())
            trips << QStringLiteral("%1 %2").arg(loop.name).arg(loop.samples->RoundTripsMedian() / changed, 0, 'f', 2);
    }
    std::printf("   changed rows per second: %s\n", qPrintable(rates.join(QStringLiteral(", "))));
    // When no loop qualified, the round-trip line is left out.
    if (!trips.isEmpty())
        std::printf("   round trips per changed row: %s\n", qPrintable(trips.join(QStringLiteral(", "))));
    std::fflush(stdout);
}

} // namespace Bench
