// TPrefixRewrite: the rule of "Sostituisti stringa". A path that begins with
// the search text is rewritten with every occurrence of that text replaced,
// also further along the path; other paths are left alone.
//
// The two halves differ on purpose: whether a path begins with the search
// text is the locale's comparison of its first characters, while the
// replacement finds the text by exact code units. A path whose beginning
// compares equal only under the locale's rules therefore matches and comes
// back unchanged (it is still written).
#pragma once

#include <QString>

#include <optional>

class TPrefixRewrite {
public:
    TPrefixRewrite(QString Search, QString Replacement)
        : FSearch(std::move(Search)), FReplacement(std::move(Replacement))
    {
    }

    // The new path, or nothing when Path does not begin with the search text.
    std::optional<QString> NewPath(const QString& Path) const;

    // Whether Path begins with Search by the locale's comparison of its
    // first Search.size() characters (an empty Search always passes).
    static bool StartsWithLocaleAware(const QString& Path, const QString& Search);
    // The text of a path with every occurrence of Search replaced, scanning
    // from the left by exact code units; an empty Search finds nothing.
    static QString ReplaceAll(const QString& Path, const QString& Search, const QString& Replacement);

private:
    QString FSearch;
    QString FReplacement;
};
