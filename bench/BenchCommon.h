// What every benchmark needs besides the code it measures: a clock and the
// median, the process's resident memory, a plain text table, and the large
// IMMAGINI databases, generated once and kept under /tmp between runs.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <utility>
#include <vector>

class RoundTripLink;

namespace Bench {

// Milliseconds since an arbitrary start, from the monotonic clock.
inline double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values);

// CPU time of the whole process (every thread, the embedded engine's too), in
// milliseconds. The machine is shared: wall time includes waiting for a core,
// CPU time does not, so the tables show both.
double CpuMs();

// Wall and CPU time of repeated runs, and their medians; with a link, also
// the round trips each run made through it.
class TSamples {
public:
    // `link`: the round-trip link the measured code talks through, if any;
    // it must outlive the runs.
    explicit TSamples(const RoundTripLink* link = nullptr) : FLink(link) {}
    // Starts a run; Stop ends it and records both times and the round trips
    // in between.
    void Start();
    void Stop();
    double WallMedian() const { return Median(FWall); }
    const std::vector<double>& Walls() const { return FWall; }
    double CpuMedian() const { return Median(FCpu); }
    int Count() const { return static_cast<int>(FWall.size()); }
    bool CountsRoundTrips() const { return FLink != nullptr; }
    double RoundTripsMedian() const { return Median(FRoundTrips); }

private:
    const RoundTripLink* FLink;
    double FWallStart = 0;
    double FCpuStart = 0;
    long long FRoundTripsStart = 0;
    std::vector<double> FWall;
    std::vector<double> FCpu;
    std::vector<double> FRoundTrips;
};

// Two series timed in the same runs, one pair per run: the median of the
// run-by-run ratios of their wall times and the lowest and highest ratio.
// Each run times both, so a slow stretch of the machine hits the pair alike;
// the range shows how much the single runs scatter.
struct TRunRatios {
    double median = 0;
    double lowest = 0;
    double highest = 0;
};
TRunRatios RunRatios(const TSamples& measured, const TSamples& baseline);
// "   run by run: median 1.071, from 1.032 to 1.146 over 5 runs", for under a table.
void PrintRunRatios(const TSamples& measured, const TSamples& baseline);

// Resident set and its peak (VmRSS, VmHWM of /proc/self/status), in KiB.
long RssKiB();
long PeakRssKiB();
// Lowers the peak to the current resident set (clear_refs 5); false when the
// kernel refuses, in which case the peak only ever grows.
bool ResetPeakRss();

// "on" / "off".
const char* OnOff(bool value);

// Folder of the cached databases: $VELMORA_BENCH_CACHE or /tmp/velmora-bench.
QString CacheDir();

// A database with the program's IMMAGINI and `rows` rows (AUTOID 1..rows),
// forced writes as asked. Made on first use with one EXECUTE BLOCK through
// isql-fb and kept in CacheDir(); later runs reuse the file. Callers that
// write must work on a copy (WorkCopy). Paths: most "+\immagini\YYYY\pNNNNN.jpg",
// one in twenty absolute, one in twenty already converted, one in fifty with
// 8-bit characters in a folder name.
QString ImmaginiDatabase(int rows, bool forcedWrites);

// Copies a cached database to `folder`/`name` and answers the copy's path.
QString WorkCopy(const QString& cached, const QString& folder, const QString& name);

// A fixed-width text table printed to standard output.
class Table {
public:
    explicit Table(QStringList headers);
    void AddRow(QStringList cells);
    void Print() const;

private:
    QStringList FHeaders;
    std::vector<QStringList> FRows;
};

// The options the record-set and window benchmarks share: which part to
// run (each its own names, "all" for every one), with forced writes off,
// on or both, and on the embedded engine or through the loopback server,
// whose walks go through a round-trip link with the given one-way delay.
struct TCommonOptions {
    QString part = QStringLiteral("all");
    std::vector<bool> forcedWrites = {false, true};
    bool server = false;
    std::chrono::milliseconds latency{0};
};
// Takes the common option at args[i] ("--part NAME", "--forced-writes
// off|on|both", "--server", "--latency MS", which implies --server) into
// options, moving i past its value; false when args[i] is none of them or
// lacks its value.
bool TakeCommonOption(const QStringList& args, qsizetype& i, TCommonOptions& options);

// How a walk's rows went, for the lines under its table.
struct TWalkLoop {
    QString name;
    const TSamples* samples;
    bool roundTrips = true; // in the round-trip line too, when counted
};
// "   changed rows per second: ours 1234, raw 1250, least 1900" and, when
// the loops went through a link, "   round trips per changed row: ours 3.00,
// raw 3.00, least 2.00", from the medians of the runs.
void PrintWalkRates(const std::vector<TWalkLoop>& loops, int changed);

// Numbers for the tables.
QString Ms(double milliseconds);
QString Ratio(double value);
QString Verdict(bool met);

// A walk timed against the raw loop that does the same work, as printed by
// PrintWalkReport: the heading and the engine line, a table of the two
// (wall time, time per changed row, ratio to the raw loop against the goal,
// then the extra columns), and the run-by-run ratios under it.
struct TWalkReport {
    // A column after the verdict, with its cell for each row.
    struct TExtraColumn {
        QString header;
        QString raw;
        QString ours;
    };
    // Heading: the first line, without its closing ";"; then the engine and
    // forced writes of the runs, how many there were, and the rows each changed.
    TWalkReport(QString heading, bool server, bool forcedWrites, int runs, int changed)
        : heading(std::move(heading)), server(server), forcedWrites(forcedWrites), runs(runs), changed(changed)
    {
    }

    QString heading;
    bool server;
    // Through a server: how its walks reached it, e.g. "through the round-trip link, no delay".
    QString route;
    bool forcedWrites;
    int runs;
    int changed;
    QString rawName;
    QString oursName;
    QString ratioHeader;
    double goal = 0;
    std::vector<TExtraColumn> extra;
};
void PrintWalkReport(const TWalkReport& report, const TSamples& raw, const TSamples& ours);

} // namespace Bench
