/*
 * Describes modal boxes by caption and text, and builds the expected boxes from the program's own
 * strings and error formatting. The comparison lets an expected box give only the start of its
 * text, so a test can match the confirmation or an error by its beginning.
 */
#include "tests/support/TShownBox.h"

#include "app/TApplication.h"
#include "app/TForm1.h"
#include "ibclient/binding/EIBError.h"

#include <QLabel>
#include <QMessageBox>

TShownBox TShownBox::Of(QWidget* box)
{
    // A toolkit message box gives its main text.
    if (auto* messageBox = qobject_cast<QMessageBox*>(box))
        return {box->windowTitle(), messageBox->text()};
    // The program's own form carries its text in a label named "Message".
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("Message")))
        return {box->windowTitle(), label->text()};
    // Any other modal widget counts by its caption alone, with empty text.
    return {box->windowTitle(), QString()};
}

bool TShownBox::operator==(const TShownBox& other) const
{
    if (caption != other.caption)
        return false;
    // If either side is marked Beginning, the other side's text only needs to start with it. For
    // example, Confirmation() matches a shown box that adds more lines below the question.
    if (match == TText::Beginning)
        return other.text.startsWith(text);
    if (other.match == TText::Beginning)
        return text.startsWith(other.text);
    return text == other.text;
}

TShownBox TShownBox::Confirmation()
{
    return {QStringLiteral("Information"), QLatin1String(TForm1::kConfirmation), TText::Beginning};
}

TShownBox TShownBox::Finished()
{
    return {ApplicationTitle(), QLatin1String(TForm1::kFinished)};
}

TShownBox TShownBox::Stopped(qint64 Rewritten)
{
    return {ApplicationTitle(), TForm1::StoppedNotice(Rewritten)};
}

TShownBox TShownBox::Error(const QString& Text)
{
    return {ApplicationTitle(), Text};
}

TShownBox TShownBox::Refusal(TWrite Write, TOtherUser Other, int AutoId)
{
    // The refusal is built from the same client error the grid raises, then formatted as the error
    // display formats it.
    const EIBClientError refusal =
        ClientError(Other == TOtherUser::Changed ? ceRowChangedMeanwhile : ceRowDeletedMeanwhile,
                    {QStringLiteral("AUTOID = %1").arg(AutoId),
                     Write == TWrite::Update ? QStringLiteral("updated") : QStringLiteral("deleted")});
    return Error(ExceptionBoxText(refusal));
}

bool TShownBox::IsStopped() const
{
    // Only the first lines of the two texts are compared, so this works with any count given in
    // the later lines.
    const TShownBox none = Stopped(0);
    return caption == none.caption && text.section(u'\n', 0, 0) == none.text.section(u'\n', 0, 0);
}

bool TShownBox::IsErrorStartingWith(const QString& Start) const
{
    return caption == ApplicationTitle() && text.startsWith(Start);
}

void PrintTo(const TShownBox& box, std::ostream* os)
{
    *os << "[" << box.caption.toStdString() << "] " << box.text.toStdString()
        << (box.match == TShownBox::TText::Beginning ? "..." : "");
}
