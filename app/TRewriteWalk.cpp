#include "app/TRewriteWalk.h"

#include "ibclient/binding/EIBError.h"
#include "ibclient/dataset/TDataSet.h"
#include "ibclient/dataset/TField.h"

#include <utility>

bool TRewriteWalk::Run(TDataSet& DataSet, const TRule& NewPath, const TRowDone& RowDone)
{
    DropLeftover(DataSet);
    // Moving first also settles a pending edit: posted when changed, cancelled otherwise.
    DataSet.First();
    TField& path = *DataSet.FieldByName(FPathField);
    while (!DataSet.Eof()) {
        const int recNo = DataSet.RecNo();
        const TOutcome outcome = RewriteRow(DataSet, path, NewPath);
        if (RowDone(outcome == TOutcome::Rewritten))
            return true;
        // A row that left the record set took the cursor on to the row after
        // it, which is still to be looked at; or back to the one before,
        // when it was the last.
        if (outcome == TOutcome::Gone && !DataSet.Eof() && DataSet.RecNo() > recNo)
            continue;
        DataSet.Next();
    }
    return false;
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
