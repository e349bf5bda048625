// TIBColumnTargets: which select column each result column of another
// statement (the refresh statement, a write that gives the row back) fills:
// the select column of the same name, or none. Worked out once per prepare
// of the statement and of the select, so that loading a row given back costs
// no name lookups.
#pragma once

#include <vector>

class TIBSQL;

class TIBColumnTargets {
public:
    // One entry per result column of Statement: the select column it fills (-1: none).
    const std::vector<int>& Of(TIBSQL* Select, TIBSQL* Statement);

private:
    struct TStatementTargets {
        TIBSQL* Statement;
        int PrepareCount;
        int SelectPrepareCount;
        std::vector<int> Targets;
    };
    std::vector<TStatementTargets> FStatements;
};
