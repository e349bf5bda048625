/*
 * Maps each parameter of a write statement to the select column its value comes from. One entry is
 * kept per statement, along with the prepare counts of both statements it was worked out at. An
 * entry is recomputed when either count has changed. Writes and Describe both go through Of, so
 * they see the same mapping.
 */
#include "ibclient/ibdataset/TIBParamSources.h"

#include "ibclient/sql/TIBSQL.h"
#include "ibclient/sql/TIBXSQLDA.h"
#include "ibclient/sql/TIBXSQLVAR.h"

#include <QStringList>

#include <algorithm>

const std::vector<TIBParamSources::TParamSource>& TIBParamSources::Of(TIBSQL* Select, TIBSQL* Statement)
{
    auto known = std::find_if(FStatements.begin(), FStatements.end(),
                              [Statement](const TStatementParams& p) { return p.Statement == Statement; });
    if (known == FStatements.end()) {
        // Counts of -1 mark a new entry as not yet worked out.
        FStatements.push_back({Statement, -1, -1, {}});
        known = FStatements.end() - 1;
    }
    if (known->PrepareCount != Statement->PrepareCount() || known->SelectPrepareCount != Select->PrepareCount()) {
        known->Sources.clear();
        TIBXSQLDA* params = Statement->Params();
        for (int i = 0; i < params->Count(); ++i) {
            const QString name = params->Vars(i)->Name();
            const bool oldPrefix = name.startsWith(QLatin1String("OLD_"));
            int column = -1;
            // mid(4) drops the four-character prefix. OLD_PRICE with a PRICE column gives that
            // column, with Old set; NEW_PRICE gives it with Old clear. OLD_X with no X column
            // looks up OLD_X itself, with Old clear.
            if (oldPrefix || name.startsWith(QLatin1String("NEW_")))
                column = Select->ColumnIndex(name.mid(4));
            const bool old = oldPrefix && column >= 0;
            // A real column named OLD_x or NEW_x, when x is none.
            if (column < 0)
                column = Select->ColumnIndex(name);
            known->Sources.push_back({column, old});
        }
        known->PrepareCount = Statement->PrepareCount();
        known->SelectPrepareCount = Select->PrepareCount();
    }
    return known->Sources;
}

bool TIBParamSources::Writes(TIBSQL* Select, TIBSQL* Statement, int Column)
{
    const std::vector<TParamSource>& sources = Of(Select, Statement);
    // Only a parameter that takes the row's new value counts as writing the column.
    return std::any_of(sources.begin(), sources.end(),
                       [Column](const TParamSource& from) { return !from.Old && from.Column == Column; });
}

QString TIBParamSources::Describe(TIBSQL* Select, TIBSQL* Statement, bool OldValues)
{
    const std::vector<TParamSource>& sources = Of(Select, Statement);
    TIBXSQLDA* params = Statement->Params();
    QStringList parts;
    for (int i = 0; i < params->Count(); ++i) {
        // sources has one entry per parameter in the same order. The description uses the select
        // column's name, not the parameter's name.
        const TParamSource& from = sources[static_cast<std::size_t>(i)];
        if (from.Column < 0 || from.Old != OldValues)
            continue;
        TIBXSQLVAR* param = params->Vars(i);
        parts.append(Select->Fields(from.Column)->Name() + QStringLiteral(" = ")
                     + (param->IsNull() ? QStringLiteral("null") : param->AsString()));
    }
    return parts.join(QStringLiteral(", "));
}
