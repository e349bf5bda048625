// TRewriteRule: one rewrite as the operator asks for it, the search text
// and its replacement, and what it makes of a stored path. Tests that set
// the window's boxes, start the helper process or work out the paths a
// rewrite leaves take them from here.
#pragma once

#include <QString>
#include <QStringList>

struct TRewriteRule {
    QString search;
    QString replacement;

    // The texts the window's boxes hold when it starts.
    static TRewriteRule Defaults();

    // A path after the rewrite: a path that begins with the search text
    // (code unit for code unit) has every occurrence replaced; any other
    // path ("<null>" for null) is left as it is.
    QString Applied(const QString& Path) const;
    QStringList Applied(const QStringList& Paths) const;
};
