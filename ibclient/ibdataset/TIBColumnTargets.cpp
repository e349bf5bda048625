/*
 * Maps each result column of a statement to the select column of the same name. Each statement
 * gets one cached entry. The entry's list is rebuilt only when the statement's prepare count or
 * the select's prepare count differs from the counts stored with it.
 */
#include "ibclient/ibdataset/TIBColumnTargets.h"

#include "ibclient/sql/TIBSQL.h"
#include "ibclient/sql/TIBXSQLVAR.h"

#include <algorithm>

const std::vector<int>& TIBColumnTargets::Of(TIBSQL* Select, TIBSQL* Statement)
{
    auto known = std::find_if(FStatements.begin(), FStatements.end(),
                              [Statement](const TStatementTargets& t) { return t.Statement == Statement; });
    if (known == FStatements.end()) {
        // A new entry starts with counts of -1 and no targets, and is compared below like any
        // other.
        FStatements.push_back({Statement, -1, -1, {}});
        known = FStatements.end() - 1;
    }
    // Either statement being prepared again can change its columns, so a change in either count
    // rebuilds the whole list.
    if (known->PrepareCount != Statement->PrepareCount() || known->SelectPrepareCount != Select->PrepareCount()) {
        known->Targets.clear();
        for (int i = 0; i < Statement->FieldCount(); ++i)
            known->Targets.push_back(Select->ColumnIndex(Statement->Fields(i)->Name()));
        known->PrepareCount = Statement->PrepareCount();
        known->SelectPrepareCount = Select->PrepareCount();
    }
    return known->Targets;
}
