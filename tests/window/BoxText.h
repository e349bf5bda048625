// The text of a box the program shows, whichever kind it is: the toolkit's
// own message box or the program's message form.
#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QWidget>

inline QString BoxText(QWidget* box)
{
    if (auto* messageBox = qobject_cast<QMessageBox*>(box))
        return messageBox->text();
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("Message")))
        return label->text();
    return QString();
}
