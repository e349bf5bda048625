/*
 * Lower-cases ASCII letters only, then strips the prefix: "ISC_DPB_user_name" and "user_name" both
 * become "user_name".
 */
#include "ibclient/sql/TIBParamNames.h"

QString TIBParamNames::Normalized(const QString& Written, QLatin1String Prefix)
{
    QString name = Written;
    for (QChar& c : name)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    if (name.startsWith(Prefix))
        name.remove(0, Prefix.size());
    return name;
}
