#include "app/TRewriteCommand.h"

#include "app/ImageStatements.h"
#include "app/TApplication.h"
#include "ibclient/ibdataset/TIBDataSet.h"
#include "ibclient/sql/TIBSQL.h"
#include "ibclient/sql/TIBTransaction.h"
#include "ibclient/sql/TIBXSQLVAR.h"

#include <utility>

TRewriteCommand::TRewriteCommand(TIBDataSet& Images, TIBTransaction& Transaction, QString PathField,
                                 TCommitPolicy Policy)
    : FImages(Images), FTransaction(Transaction), FPolicy(Policy), FWalk(std::move(PathField))
{
    // The server's own per-row commits of a call of many rows are the
    // every-row policy; any other policy has the record set post each row.
    FWalk.SetBatches(FPolicy.RowsPerCommit == 1);
}

TRewriteCommand::~TRewriteCommand() = default;

TRewriteCommand::TOutcome TRewriteCommand::Run(const TRewriteWalk::TRule& NewPath,
                                               const TRewriteWalk::TRowDone& RowDone)
{
    TOutcome outcome;
    FWalking = true;
    FUncommitted = 0;
    try {
        outcome.Stopped = FWalk.Run(FImages, NewPath, [&](bool Rewritten) {
            if (Rewritten)
                ++outcome.Rewritten;
            return RowDone(Rewritten);
        });
    } catch (...) {
        FWalking = false;
        // The failure is what the operator is told; a commit failing on
        // top of it (the connection is gone) has nothing to add.
        try {
            CommitPosted();
        } catch (...) {
        }
        throw;
    }
    FWalking = false;
    CommitPosted();
    outcome.Ending = ApplicationTerminated();
    if (!outcome.Ending) {
        FImages.SetActive(false);
        FImages.SetActive(true);
    }
    return outcome;
}

void TRewriteCommand::RowPosted()
{
    if (FWalking && ++FUncommitted < FPolicy.RowsPerCommit)
        return;
    FUncommitted = 0;
    FTransaction.CommitRetaining();
}

void TRewriteCommand::CommitPosted()
{
    if (FUncommitted == 0)
        return;
    FUncommitted = 0;
    FTransaction.CommitRetaining();
}

void TRewriteCommand::PostFailed(TDataSet& DataSet, const Exception& Error)
{
    FWalk.PostFailed(DataSet, Error);
}

qint64 TRewriteCommand::CountRows()
{
    if (!FCountSQL) {
        FCountSQL = std::make_unique<TIBSQL>(nullptr);
        FCountSQL->SetName(QStringLiteral("IBSQLCount"));
        FCountSQL->SetSQL(ImageStatements::kCount);
    }
    FCountSQL->SetDatabase(FImages.Database());
    FCountSQL->SetTransaction(&FTransaction);
    FCountSQL->ExecQuery();
    const qint64 count = FCountSQL->Fields(0)->AsInt64();
    FCountSQL->Close();
    return count;
}
