#include "app/TRewriteWalk.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/dataset/TDataSet.h"
#include "ibclient/dataset/TField.h"
#include "ibclient/ibdataset/TIBBatchWriter.h"
#include "ibclient/ibdataset/TIBCustomDataSet.h"

#include <utility>
#include <vector>

bool TRewriteWalk::Run(TDataSet& DataSet, const TRule& NewPath, const TRowDone& RowDone)
{
    DropLeftover(DataSet);
    // Moving first also settles a pending edit: posted when changed, cancelled otherwise.
    DataSet.First();
    TField& path = *DataSet.FieldByName(FPathField);
    std::unique_ptr<TIBBatchWriter> batch;
    auto* records = FBatches ? dynamic_cast<TIBCustomDataSet*>(&DataSet) : nullptr;
    if (records)
        batch = TIBBatchWriter::For(*records, path);
    if (batch)
        return RunInBatches(DataSet, path, NewPath, RowDone, *batch);
    while (!DataSet.Eof()) {
        const int recNo = DataSet.RecNo();
        const TOutcome outcome = RewriteRow(DataSet, path, NewPath);
        if (RowDone(outcome == TOutcome::Rewritten))
            return true;
        if (!NextAfter(DataSet, outcome, recNo))
            DataSet.Next();
    }
    return false;
}

bool TRewriteWalk::NextAfter(TDataSet& DataSet, TOutcome Outcome, int RecNo)
{
    // A row that left the record set took the cursor on to the row after
    // it, which is still to be looked at; or back to the one before, when
    // it was the last.
    return Outcome == TOutcome::Gone && !DataSet.Eof() && DataSet.RecNo() > RecNo;
}

bool TRewriteWalk::RunInBatches(TDataSet& DataSet, TField& Path, const TRule& NewPath, const TRowDone& RowDone,
                                TIBBatchWriter& Batch)
{
    // The rows looked at since the last call, in the walk's order, and
    // whether each went into the call. They are reported once the call has
    // said how far it got, so that a row is reported once whatever happens.
    struct TLooked {
        int RecNo;
        bool Queued;
    };
    std::vector<TLooked> looked;
    bool stop = false;
    // Writes the queued rows; reports the rows up to the first one the call
    // did not write, and answers that row's place (0 when all were written).
    auto flush = [&]() -> int {
        const int written = Batch.Flush();
        int queued = 0;
        int back = 0;
        std::size_t reported = looked.size();
        for (std::size_t i = 0; i < looked.size() && back == 0; ++i) {
            if (looked[i].Queued && queued++ == written) {
                back = looked[i].RecNo;
                reported = i;
            }
        }
        for (std::size_t i = 0; i < reported; ++i)
            stop = RowDone(looked[i].Queued) || stop;
        looked.clear();
        return back;
    };
    // A row the call did not write is written on its own, as the row walk
    // writes every row: changed meanwhile, it is read again and the rule
    // decides anew; gone, it is skipped; locked, the walk stops there.
    auto writeAlone = [&](int back) {
        while (DataSet.RecNo() != back && !DataSet.Bof())
            DataSet.Prior();
        const TOutcome outcome = RewriteRow(DataSet, Path, NewPath);
        stop = RowDone(outcome == TOutcome::Rewritten) || stop;
        if (!NextAfter(DataSet, outcome, back))
            DataSet.Next();
    };
    for (;;) {
        if (stop)
            return true;
        if (DataSet.Eof()) {
            if (looked.empty())
                return false;
            if (const int back = flush())
                writeAlone(back);
            continue;
        }
        const int recNo = DataSet.RecNo();
        const std::optional<QString> rewritten = NewPath(Path.AsString());
        if (!rewritten || Batch.Add(*rewritten)) {
            looked.push_back({recNo, rewritten.has_value()});
            // A long stretch of rows the rule leaves alone is reported as it
            // goes, so that the progress and a stop are heard.
            if (Batch.Full() || looked.size() >= kLookedPerCall) {
                if (const int back = flush()) {
                    writeAlone(back);
                    continue;
                }
            }
            DataSet.Next();
            continue;
        }
        // A row for the record set's own post; the queued rows go first.
        if (const int back = flush()) {
            writeAlone(back);
            continue;
        }
        if (stop)
            return true;
        const TOutcome outcome = RewriteRow(DataSet, Path, NewPath);
        stop = RowDone(outcome == TOutcome::Rewritten);
        if (!NextAfter(DataSet, outcome, recNo))
            DataSet.Next();
    }
}

TRewriteWalk::TOutcome TRewriteWalk::RewriteRow(TDataSet& DataSet, TField& Path, const TRule& NewPath)
{
    std::optional<QString> rewritten = NewPath(Path.AsString());
    for (int attempt = 1; rewritten; ++attempt) {
        DataSet.Edit();
        Path.SetAsString(*rewritten);
        try {
            DataSet.Post();
            return TOutcome::Rewritten;
        } catch (const EIBClientError& e) {
            if (e.SQLCode() == ceRowDeletedMeanwhile)
                return TOutcome::Gone; // the record set has dropped the row
            if (e.SQLCode() != ceRowChangedMeanwhile || attempt == kMaxAttempts) {
                FLeftover = TLeftover{DataSet.RecNo(), *rewritten};
                throw;
            }
        } catch (...) {
            FLeftover = TLeftover{DataSet.RecNo(), *rewritten};
            throw;
        }
        // The row now holds what the database holds: the rule decides again.
        DataSet.Cancel();
        rewritten = NewPath(Path.AsString());
    }
    return TOutcome::Left;
}

bool TRewriteWalk::OnLeftover(TDataSet& DataSet) const
{
    return FLeftover && DataSet.State() == dsEdit && DataSet.RecNo() == FLeftover->RecNo
           && DataSet.FieldByName(FPathField)->AsString() == FLeftover->Path;
}

void TRewriteWalk::DropLeftover(TDataSet& DataSet)
{
    if (OnLeftover(DataSet))
        DataSet.Cancel();
    FLeftover.reset();
}

void TRewriteWalk::PostFailed(TDataSet& DataSet, const Exception& Error)
{
    const auto* refusal = dynamic_cast<const EIBClientError*>(&Error);
    if (!refusal || refusal->SQLCode() != ceRowChangedMeanwhile || !OnLeftover(DataSet))
        return;
    // The refusal has brought the row up to date; giving the edit up leaves
    // it showing what is stored, the path included.
    FLeftover.reset();
    DataSet.Cancel();
}
