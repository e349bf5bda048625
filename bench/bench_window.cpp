// The program's own window as the operator drives it, offscreen:
//
//   rewrite: "Sostituisti stringa" over 100,000 rows with the grid attached
//            (the confirmation answered by the benchmark), against a raw loop
//            making the same client calls: the walk (per changed row the
//            prepared update, the changed-row count, commit-retaining), then
//            the select executed again and the grid's rows fetched.
//   open:    "Apri Database" until the grid has painted its first rows, on a
//            database of 1,000 rows and on one of 1,000,000.
//
//   With --server the rewrite's database lies on a loopback server and the
//   window opens it as "host/port:path" (10,000 rows unless --rows says),
//   through a round-trip link that counts what the rewrite costs in round
//   trips; --latency MS holds every message on the link for MS milliseconds
//   each way (200 rows unless --rows says).
//   With --grid detached the grid is taken off its data source before the
//   click, so that the walk runs with the window and its progress box but no
//   view following it: the difference to the attached run is the grid's share.
//
//   bench_window [--part rewrite|open|all] [--forced-writes off|on|both]
//                [--runs N] [--rows N] [--server] [--latency MS]
//                [--grid attached|detached]
#include "app/TApplication.h"
#include "app/TForm1.h"
#include "bench/BenchCommon.h"
#include "tests/support/RawClient.h"
#include "bench/RawWalk.h"
#include "grid/TDBGrid.h"
#include "ibclient/ibdataset/TIBDataSet.h"
#include "ibclient/sql/TIBDatabase.h"
#include "tests/support/TBoxAnswers.h"

#include <QLineEdit>
#include <QPushButton>

#include <cstdio>
#include <exception>
#include <stdexcept>


namespace {

// Window rewrite / raw loop: the record set's walk plus what the grid, the
// progress box and the events cost around it, as measured.
constexpr double kRewriteGoal = 1.25;

struct TOptions : Bench::TCommonOptions {
    int runs = 0;
    int rows = 0; // 0: 100,000 on the embedded engine, 10,000 through the server, 200 with a delay
    bool gridAttached = true;
};

// The raw loop: the walk, then the select executed again and a screenful of
// rows fetched, as the window's reopening does.
int RawRewrite(const QString& path, int screenRows, Bench::TSamples& times)
{
    return RawWalk::TimedRawWalk(path, times, [screenRows](RawStatement& select) {
        select.CloseCursor();
        select.Open();
        for (int i = 0; i < screenRows && select.Fetch(); ++i) {
        }
    });
}

void PartRewrite(const TOptions& o, bool fw)
{
    const int runs = o.runs > 0 ? o.runs : (fw ? 1 : 5);
    const int rows = o.rows > 0 ? o.rows : (!o.server ? 100000 : o.latency.count() > 0 ? 200 : 10000);
    RawWalk::TWalkSite site(o.server, o.latency);
    Bench::TSamples rawTimes(site.Link()), oursTimes(site.Link());
    double paintsPerSecond = 0;
    int changed = 0;
    RawWalk::ForEachRun(site, rows, fw, runs, false, [&](int run, const RawWalk::TRunCopies& copies) {
        int screenRows = 0;
        auto ours = [&] {
            TForm1 form;
            form.show();
            form.Edit1->setText(copies.ours);
            form.SpeedButton2->click();
            QApplication::processEvents();
            if (!form.IBDataSet1->Active())
                throw std::runtime_error("the window did not open " + copies.ours.toStdString());
            screenRows = form.DBGrid1->VisibleRowCount();
            if (!o.gridAttached)
                form.DBGrid1->SetDataSource(nullptr);
            const int paintsBefore = form.DBGrid1->PaintCount();
            // Yes to the confirmation, Enter to the notice at the end; the
            // progress box of a long walk is left to run.
            TBoxAnswers answers;
            const double start = Bench::NowMs();
            oursTimes.Start();
            form.Button2->click();
            oursTimes.Stop();
            const double seconds = (Bench::NowMs() - start) / 1000;
            paintsPerSecond = (form.DBGrid1->PaintCount() - paintsBefore) / seconds;
        };
        int rawChanged = 0;
        auto raw = [&] { rawChanged = RawRewrite(copies.raw, screenRows > 0 ? screenRows : 12, rawTimes); };
        RawWalk::InTurns(run, {ours, raw});
        changed = rawChanged;
    });
    const QString heading = QStringLiteral("rewrite through the window over %1 rows, %2 changed; grid %3, offscreen")
                                .arg(rows)
                                .arg(changed)
                                .arg(o.gridAttached ? QStringLiteral("attached") : QStringLiteral("detached"));
    Bench::TWalkReport report(heading, o.server, fw, runs, changed);
    report.route = site.Route();
    report.rawName = QStringLiteral("raw loop (walk, then the select again)");
    report.oursName = QStringLiteral("window: Sostituisti stringa, Yes");
    report.ratioHeader = QStringLiteral("ratio");
    report.goal = kRewriteGoal;
    report.extra = {{QStringLiteral("cpu ratio"), QStringLiteral("1.000"),
                     Bench::Ratio(oursTimes.CpuMedian() / rawTimes.CpuMedian())},
                    {QStringLiteral("paints/s"), QString(), QString::number(paintsPerSecond, 'f', 1)}};
    Bench::PrintWalkReport(report, rawTimes, oursTimes);
    Bench::PrintWalkRates({{QStringLiteral("window"), &oursTimes}, {QStringLiteral("raw"), &rawTimes, false}},
                          changed);
}

// "Apri Database" until the grid has painted the rows it shows.
double OpenMs(TForm1& form, const QString& path)
{
    form.Edit1->setText(path);
    const int paints = form.DBGrid1->PaintCount();
    const double start = Bench::NowMs();
    form.SpeedButton2->click();
    while (form.DBGrid1->PaintCount() == paints)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return Bench::NowMs() - start;
}

void PartOpen(const TOptions& o, bool fw)
{
    const int runs = o.runs > 0 ? o.runs : 7;
    std::printf("\n\"Apri Database\" until the grid has painted its first rows; embedded engine,\n"
                "   forced writes %s, median of %d openings (the first opening of each file shown apart)\n",
                Bench::OnOff(fw), runs);
    Bench::Table table({QStringLiteral("rows"), QStringLiteral("first opening ms"), QStringLiteral("median ms"),
                        QStringLiteral("ratio to 1,000 rows")});
    double small = 0;
    for (int rows : {1000, 1000000}) {
        const QString path = Bench::ImmaginiDatabase(rows, fw);
        TForm1 form;
        form.show();
        QApplication::processEvents();
        const double first = OpenMs(form, path);
        std::vector<double> times;
        for (int run = 0; run < runs; ++run)
            times.push_back(OpenMs(form, path));
        const double median = Bench::Median(times);
        if (rows == 1000)
            small = median;
        table.AddRow({QString::number(rows), Bench::Ms(first), Bench::Ms(median), Bench::Ratio(median / small)});
        form.IBDatabase1->SetConnected(false);
    }
    table.Print();
}

TOptions ParseOptions(const QStringList& args)
{
    TOptions o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (Bench::TakeCommonOption(args, i, o))
            continue;
        const QString& a = args[i];
        if (a == QLatin1String("--runs") && i + 1 < args.size()) {
            o.runs = args[++i].toInt();
        } else if (a == QLatin1String("--rows") && i + 1 < args.size()) {
            o.rows = args[++i].toInt();
        } else if (a == QLatin1String("--grid") && i + 1 < args.size()
                   && (args[i + 1] == QLatin1String("attached") || args[i + 1] == QLatin1String("detached"))) {
            o.gridAttached = args[++i] == QLatin1String("attached");
        } else {
            throw std::runtime_error("usage: bench_window [--part rewrite|open|all] [--forced-writes off|on|both] "
                                     "[--runs N] [--rows N] [--server] [--latency MS] "
                                     "[--grid attached|detached]");
        }
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    try {
        const TOptions o = ParseOptions(application.arguments());
        for (bool fw : o.forcedWrites) {
            if (o.part == QLatin1String("all") || o.part == QLatin1String("rewrite"))
                PartRewrite(o, fw);
            if (o.part == QLatin1String("all") || o.part == QLatin1String("open"))
                PartOpen(o, fw);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_window: %s\n", e.what());
        return 1;
    }
    return 0;
}
