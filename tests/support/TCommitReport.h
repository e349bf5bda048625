// For the helper processes that a test watches from outside: writes
// "committed N" on standard output, flushed at once, before each update of a
// rewrite (and each select), N being the rows committed so far; so the test
// knows how far the walk had got when it stopped the process.
#pragma once

#include "ibclient/binding/IGDSLibrary.h"

#include <cstdio>
#include <cstring>

class TCommitReport : public TClientCallObserver {
public:
    TCommitReport() { SetClientCallObserver(this); }
    ~TCommitReport() override { SetClientCallObserver(nullptr); }
    TCommitReport(const TCommitReport&) = delete;
    TCommitReport& operator=(const TCommitReport&) = delete;

    bool BeforeCall(const char* name, ISC_STATUS*) override
    {
        if (std::strcmp(name, "isc_commit_retaining") == 0) {
            ++FCommits;
        } else if (std::strcmp(name, "isc_dsql_execute2") == 0) {
            std::printf("committed %d\n", FCommits);
            std::fflush(stdout);
        }
        return false;
    }

private:
    int FCommits = 0;
};
