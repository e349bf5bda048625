/*
 * Builds the window's default rewrite and applies a rule to stored paths, one path or a list, in
 * order.
 */
#include "tests/support/TRewriteRule.h"

#include "app/TPrefixRewrite.h"

TRewriteRule TRewriteRule::Defaults()
{
    return {QStringLiteral("+\\immagini\\"), QStringLiteral(":immagini:")};
}

QString TRewriteRule::Applied(const QString& Path) const
{
    // The prefix test decides. A path that passes then loses every occurrence of search, including
    // any later in the path.
    return Path.startsWith(search) ? TPrefixRewrite::ReplaceAll(Path, search, replacement) : Path;
}

QStringList TRewriteRule::Applied(const QStringList& Paths) const
{
    QStringList after;
    after.reserve(Paths.size());
    for (const QString& path : Paths)
        after.append(Applied(path));
    return after;
}
