// TIBParamSources: where each parameter of a record set's write statements
// takes its value from. A parameter named after a select column takes that
// column of the row being written; OLD_name takes the column as the row was
// before its edit, NEW_name the column as it is now; any other parameter
// keeps what the caller gave it. Worked out once per prepare of the
// statement and of the select, since the names do not change meanwhile.
#pragma once

#include <QString>

#include <vector>

class TIBSQL;

class TIBParamSources {
public:
    // Which select column a parameter takes its value from (-1: none), and
    // whether from the row's old values.
    struct TParamSource {
        int Column;
        bool Old;
    };

    // One entry per parameter of Statement, over the columns of Select.
    const std::vector<TParamSource>& Of(TIBSQL* Select, TIBSQL* Statement);
    // Whether Statement writes Column of Select with the row's new value.
    bool Writes(TIBSQL* Select, TIBSQL* Statement, int Column);
    // "NAME = value, ..." of Statement's parameters as bound, the OLD_ ones
    // or the others: the row it looked for; empty when none has a column.
    QString Describe(TIBSQL* Select, TIBSQL* Statement, bool OldValues);

private:
    struct TStatementParams {
        TIBSQL* Statement;
        int PrepareCount;
        int SelectPrepareCount;
        std::vector<TParamSource> Sources;
    };
    std::vector<TStatementParams> FStatements;
};
