// TRewriteCommand: one rewrite of image paths, from the operator's yes to the
// record set opened again. It holds what the rewrite works on (the record set
// over IMMAGINI, its path column and its transaction), the walk that applies
// the rule row by row, the count of rows the progress box shows, and when
// the walk's rows are committed. The window keeps the controls, the boxes and
// the wiring; everything a rewrite decides is here.
//
// What is committed, and when:
// - While the walk runs, a posted row is committed as the policy says; the
//   window's policy commits each at once, so that a row once written
//   outlives anything after it.
// - When the operator stops the walk, it stops after a row it has posted;
//   every row posted so far is committed before the record set is reopened.
// - When a row fails (locked by another program, a path too long for the
//   column, a lost connection), every row posted before it is committed; the
//   failed row stays pending in edit state and is never committed by the
//   walk (the next walk drops it).
// - When the program is ending during the walk, the rows posted so far are
//   committed and the record set is left as it is: the window, destroyed
//   next, closes it and detaches.
// Outside a walk every post (an operator's edit in the grid) is committed at
// once, whatever the policy.
#pragma once

#include "app/TRewriteWalk.h"

#include <QString>

#include <QtGlobal>

#include <memory>

class Exception;
class TDataSet;
class TIBDataSet;
class TIBSQL;
class TIBTransaction;

class TRewriteCommand {
public:
    // When the walk's posted rows are committed: after every RowsPerCommit
    // rows, and at the walk's end however it ends. Only one row per commit
    // lets a rewrite through a server write many rows per call (the server
    // commits each of them on its own).
    struct TCommitPolicy {
        int RowsPerCommit = 1;
    };

    // How a run ended.
    struct TOutcome {
        bool Stopped = false;   // the operator stopped the walk
        bool Ending = false;    // the program is ending: nothing more to show
        qint64 Rewritten = 0;   // rows whose new path was written
    };

    TRewriteCommand(TIBDataSet& Images, TIBTransaction& Transaction, QString PathField,
                    TCommitPolicy Policy);
    ~TRewriteCommand();
    TRewriteCommand(const TRewriteCommand&) = delete;
    TRewriteCommand& operator=(const TRewriteCommand&) = delete;

    const TCommitPolicy& Policy() const { return FPolicy; }

    // Walks the open record set with the rule, reporting every finished row
    // to RowDone (which answers whether to stop), commits as described
    // above and opens the record set again. A failed row ends the run with
    // its error, after the rows before it are committed.
    TOutcome Run(const TRewriteWalk::TRule& NewPath, const TRewriteWalk::TRowDone& RowDone);

    // The rows the rewrite walks over, as the database counts them now.
    qint64 CountRows();

    // The record set's after-post event: commits the post as the policy
    // says during a walk, at once otherwise.
    void RowPosted();
    // The record set's post-error event.
    void PostFailed(TDataSet& DataSet, const Exception& Error);

private:
    // Commits the rows posted and not yet committed, if any.
    void CommitPosted();

    TIBDataSet& FImages;
    TIBTransaction& FTransaction;
    const TCommitPolicy FPolicy;
    TRewriteWalk FWalk;
    std::unique_ptr<TIBSQL> FCountSQL;
    bool FWalking = false;
    // Rows posted during the walk since its last commit.
    int FUncommitted = 0;
};
