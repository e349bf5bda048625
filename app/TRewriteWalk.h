// TRewriteWalk: the walk of a path rewrite over an open record set. From the
// first row to the last it reads the path column, asks the rule for the new
// path, and edits, assigns and posts every row the rule changes; the record
// set's after-post event commits each one before the next row is read.
//
// The database is shared, so a row may have changed or gone since the record
// set read it. A post that matches no row re-reads the row; the walk then
// applies the rule to the stored path (rewriting it only when it still
// matches) and skips a row another user deleted. Neither stops the walk.
// Any other failure (a row locked by another program, a path too long for
// the column) ends the walk there with the row left pending in edit state;
// the next walk drops that pending path rather than posting it, since it
// was worked out from a copy of the row that may be stale by then. A save of
// that pending path from elsewhere (the grid, when the operator leaves the
// row) that is refused because another program changed the row drops it
// too: unlike what the operator typed, it was never meant for the values
// now stored.
//
// Through a server every changed row would wait for the network twice. There
// the walk hands the rows the rule changes to a TIBBatchWriter, which writes
// many in one call, each still committed on its own before the next; a row
// the call could not write (changed or deleted meanwhile, locked) is written
// on its own as above, and the walk goes on after it. The rows are looked
// at, decided and reported in the same order either way.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

class Exception;
class TDataSet;
class TField;
class TIBBatchWriter;

class TRewriteWalk {
public:
    // The new path for a path, or nothing to leave the row alone.
    using TRule = std::function<std::optional<QString>(const QString& Path)>;
    // One row finished (Rewritten: its new path was posted); answers whether
    // the walk is to stop there.
    using TRowDone = std::function<bool(bool Rewritten)>;

    explicit TRewriteWalk(QString PathField) : FPathField(std::move(PathField)) {}

    // Whether the walk may hand rows to a TIBBatchWriter (yes by default):
    // a walk whose rows are to be committed together has every row posted.
    void SetBatches(bool Allowed) { FBatches = Allowed; }

    // Walks DataSet (open) with the rule; answers whether RowDone stopped it.
    bool Run(TDataSet& DataSet, const TRule& NewPath, const TRowDone& RowDone);
    // To be called when a post of DataSet failed with Error (its post-error
    // event): a refused save of the path a failed walk left pending gives
    // that path up, and the row shows what is stored.
    void PostFailed(TDataSet& DataSet, const Exception& Error);

    // How often one row is read again and written before a row that keeps
    // changing under the walk stops it.
    static constexpr int kMaxAttempts = 5;

private:
    // Rows looked at before the walk reports them, at most, when none is
    // written: a stop is heard within a few milliseconds of rows.
    static constexpr std::size_t kLookedPerCall = 256;

    enum class TOutcome { Left, Rewritten, Gone };
    TOutcome RewriteRow(TDataSet& DataSet, TField& Path, const TRule& NewPath);
    // Whether the cursor already stands on the row to look at next, after a
    // row at RecNo with Outcome.
    static bool NextAfter(TDataSet& DataSet, TOutcome Outcome, int RecNo);
    bool RunInBatches(TDataSet& DataSet, TField& Path, const TRule& NewPath, const TRowDone& RowDone,
                      TIBBatchWriter& Batch);
    // Drops the path a failed walk left pending, when it is still pending.
    void DropLeftover(TDataSet& DataSet);
    // Whether DataSet stands in edit state on the row a failed walk left,
    // with the path the walk assigned.
    bool OnLeftover(TDataSet& DataSet) const;

    QString FPathField;
    bool FBatches = true;
    // The row a failed walk left in edit state, and the path it assigned.
    struct TLeftover {
        int RecNo;
        QString Path;
    };
    std::optional<TLeftover> FLeftover;
};
