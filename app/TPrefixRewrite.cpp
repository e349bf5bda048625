#include "app/TPrefixRewrite.h"

std::optional<QString> TPrefixRewrite::NewPath(const QString& Path) const
{
    if (!StartsWithLocaleAware(Path, FSearch))
        return std::nullopt;
    return ReplaceAll(Path, FSearch, FReplacement);
}

bool TPrefixRewrite::StartsWithLocaleAware(const QString& Path, const QString& Search)
{
    const QStringView prefix = QStringView(Path).left(Search.size());
    // The same characters compare equal under every locale's rules; only
    // other texts need the locale's comparison.
    return prefix == Search || QString::localeAwareCompare(prefix, Search) == 0;
}

QString TPrefixRewrite::ReplaceAll(const QString& Path, const QString& Search, const QString& Replacement)
{
    // An empty text would be found between every two characters.
    if (Search.isEmpty())
        return Path;
    QString result = Path;
    return result.replace(Search, Replacement, Qt::CaseSensitive);
}
